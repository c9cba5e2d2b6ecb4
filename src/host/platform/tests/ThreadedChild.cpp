// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in game for the scheduling tests: runs with three threads (the main one and two that
// wait), writes "ready" once they all exist, and ends when its standard input closes.
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

#include <unistd.h>

int main()
{
    std::promise<void> done;
    std::shared_future<void> finished = done.get_future().share();
    std::vector<std::thread> threads;
    std::vector<std::promise<void>> started(2);
    for (auto& promise : started) {
        threads.emplace_back([&promise, finished] {
            promise.set_value();
            finished.wait();
        });
    }
    for (auto& promise : started)
        promise.get_future().wait();
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char buffer[64];
    while (::read(0, buffer, sizeof(buffer)) > 0) {
    }
    done.set_value();
    for (auto& thread : threads)
        thread.join();
    return 0;
}
