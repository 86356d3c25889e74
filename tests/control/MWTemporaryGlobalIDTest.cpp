// MWTemporaryGlobalIDTest.cpp - temporary identifiers and globally unique bytes.
#include "control/MWControl.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Bytes = std::array<uint8_t, MWTemporaryGlobalID::UniqueBytesLength>;

Bytes uniqueBytes() {
    Bytes b{};
    MWTemporaryGlobalID::assignGloballyUniqueBytes(b);
    return b;
}

TEST(MWTemporaryGlobalIDTest, EqualOnlyToItself) {
    auto a = MWTemporaryGlobalID::temporaryGlobalID();
    auto b = MWTemporaryGlobalID::temporaryGlobalID();
    EXPECT_TRUE(a->isTemporary());
    EXPECT_TRUE(a->isEqual(a));
    EXPECT_FALSE(a->isEqual(b));
    EXPECT_FALSE(a->isEqual(MWKeyGlobalID::globalIDWithEntityName(BXStr("E"), nullptr, 0)));
    auto byName = BXClassFromString("MWTemporaryGlobalID")->alloc();
    // A call by selector hands its answer back as an object, so the truth value is compared with a
    // boxed number.
    EXPECT_TRUE(byName->performSelector(BXSelectorFromString("isTemporary"))->isEqual(BXNumber::numberWithBool(true)));
    EXPECT_EQ(a->description()->length(), std::string("<MWTemporaryGlobalID >").size() + 24);
}

TEST(MWTemporaryGlobalIDTest, BytesNeverRepeatAcrossThreads) {
    constexpr int Threads = 4;
    constexpr int PerThread = 20000;
    // The inner lists all exist before a thread starts and each thread appends only to its own, so
    // no lock is needed.
    std::vector<std::vector<Bytes>> produced(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&produced, t] {
            for (int i = 0; i < PerThread; ++i) produced[t].push_back(uniqueBytes());
        });
    for (auto& t : threads) t.join();
    std::set<Bytes> seen;
    for (const auto& list : produced) seen.insert(list.begin(), list.end());
    // A set drops equal entries, so one repeat among the 4 * 20000 = 80000 values would leave
    // fewer.
    EXPECT_EQ(seen.size(), size_t(Threads) * PerThread);
}

// A forked child inherits the generator's state; its bytes must still differ from the parent's.
TEST(MWTemporaryGlobalIDTest, ForkedChildrenDoNotRepeatTheParentsBytes) {
    constexpr int Count = 2000;
    uniqueBytes();  // the parent's state exists before the fork
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        for (int i = 0; i < Count; ++i) {
            Bytes b = uniqueBytes();
            // _exit ends the child without running the exit handlers or flushing the buffers
            // copied from the parent; status 2 marks a failed or short write.
            if (write(pipeEnds[1], b.data(), b.size()) != static_cast<ssize_t>(b.size())) _exit(2);
        }
        _exit(0);
    }
    // The reader sees the end of the data only when every writing end is closed, so keeping this
    // one open would leave the loop below waiting forever.
    close(pipeEnds[1]);
    std::set<Bytes> seen;
    for (int i = 0; i < Count; ++i) seen.insert(uniqueBytes());
    Bytes b;
    int fromChild = 0;
    while (read(pipeEnds[0], b.data(), b.size()) == static_cast<ssize_t>(b.size())) {
        ++fromChild;
        seen.insert(b);
    }
    close(pipeEnds[0]);
    int status = 0;
    // Waited for only after the pipe is drained, since a child blocked on a full pipe could not
    // end.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(fromChild, Count);
    EXPECT_EQ(seen.size(), size_t(2 * Count));
}

}  // namespace
