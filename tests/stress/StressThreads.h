// StressThreads.h - runs work on several threads while the calling thread does something else.
#ifndef TESTS_STRESS_STRESSTHREADS_H
#define TESTS_STRESS_STRESSTHREADS_H

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

// Starts `threads` threads together, each running `work(index)` once, and repeats `meanwhile()`
// on the calling thread until all of them have finished (at least once). Answers how often
// `meanwhile` ran.
template <class Work, class Meanwhile>
long runAlongside(int threads, Work work, Meanwhile meanwhile) {
    std::atomic<int> running{threads};
    std::latch start(threads + 1);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&, i] {
            start.arrive_and_wait();
            work(i);
            running.fetch_sub(1, std::memory_order_release);
        });
    start.arrive_and_wait();
    long rounds = 0;
    do {
        meanwhile();
        ++rounds;
    } while (running.load(std::memory_order_acquire) > 0);
    for (auto& t : workers) t.join();
    return rounds;
}

// Starts `readers` threads together with the calling thread, which then runs `write()` once; each
// thread repeats `read(index)` at least `minimumRounds` times and until `write` has returned.
// Answers how often `read` ran on all threads together.
template <class Read, class Write>
long readWhileWriting(int readers, Read read, Write write, long minimumRounds = 1) {
    std::atomic<bool> written{false};
    std::atomic<long> rounds{0};
    std::latch start(readers + 1);
    std::vector<std::thread> workers;
    for (int i = 0; i < readers; ++i)
        workers.emplace_back([&, i] {
            start.arrive_and_wait();
            long round = 0;
            do {
                read(i);
                ++round;
            } while (round < minimumRounds || !written.load(std::memory_order_acquire));
            rounds.fetch_add(round, std::memory_order_relaxed);
        });
    start.arrive_and_wait();
    write();
    written.store(true, std::memory_order_release);
    for (auto& t : workers) t.join();
    return rounds.load();
}

#endif
