// BXLogTest.cpp - the shape of log lines, standard error as the default, whole lines from threads.
#include "plinth/BXLog.h"
#include "plinth/BXProcessInfo.h"
#include "plinth/Plinth.h"

#include "CapturedLog.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Checks the log by two routes: a CapturedLog that gathers finished lines in `lines`, and the real
// standard error pointed at a file for a while. expectedPrefix builds the "name[pid] " part from
// the running process, so the expectations hold whatever the test binary is called. The thread
// test counts and matches whole lines instead, since their order is not fixed.
std::string expectedPrefix() {
    BXProcessInfo* process = BXProcessInfo::processInfo();
    return BXFormat("%@[%d] ", process->processName(), process->processIdentifier());
}

TEST(BXLogTest, WritesOneLineWithTimeProcessAndMessage) {
    CapturedLog log;
    // The trailing newline is dropped from the captured line, while the leading space stays.
    BXLog(" === Begin Internal Transaction\n");
    BXLog("evaluate %@ with %d bindings", BXStr("SELECT 1"), 2);
    BXLogMessage("100% literal, never a format\n\n");
    ASSERT_EQ(log.lines.size(), 3u);
    // Group 1 takes all that follows the milliseconds, so prefix and message are compared as plain
    // text.
    std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (.*))");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(log.lines[0], match, shape)) << log.lines[0];
    EXPECT_EQ(match[1].str(), expectedPrefix() + " === Begin Internal Transaction");
    EXPECT_TRUE(log.lines[1].ends_with(expectedPrefix() + "evaluate SELECT 1 with 2 bindings"));
    EXPECT_TRUE(log.lines[2].ends_with("] 100% literal, never a format"));
}

TEST(BXLogTest, GoesToStandardErrorWithoutAHandler) {
    TemporaryDirectory temporary;
    std::string file = temporary / "stderr.txt";
    // Keeps the old standard error open so that it can be put back before the file is read.
    int saved = ::dup(STDERR_FILENO);
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
    BXLog("to the process log");
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(text.str().ends_with(expectedPrefix() + "to the process log\n")) << text.str();
}

TEST(BXLogTest, LinesFromThreadsStayWhole) {
    CapturedLog log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) BXLog("thread %d line %d", t, i);
        });
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(log.lines.size(), 800u);
    // Four threads of 200 lines give 800; a line cut or mixed with another fails the full match.
    std::regex whole(R"(.*\] thread \d line \d+)");
    for (const std::string& line : log.lines) ASSERT_TRUE(std::regex_match(line, whole)) << line;
}

}  // namespace
