// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/common/AbruptEnd.h"

#include <atomic>
#include <map>
#include <mutex>

namespace Veyra::Common {

namespace {

struct Steps {
    std::mutex Lock;
    std::map<int, std::function<void()>> Added;
    int Next = 1;
    std::atomic<bool> Ran{false};
};

// Never destroyed: the end may come from inside the exit of the process.
Steps& State()
{
    static Steps* steps = new Steps;
    return *steps;
}

} // namespace

int AbruptEnd::Add(std::function<void()> step)
{
    Steps& state = State();
    std::lock_guard lock(state.Lock);
    const int id = state.Next++;
    state.Added.emplace(id, std::move(step));
    return id;
}

void AbruptEnd::Remove(int id)
{
    Steps& state = State();
    std::lock_guard lock(state.Lock);
    state.Added.erase(id);
}

void AbruptEnd::Run() noexcept
{
    Steps& state = State();
    if (state.Ran.exchange(true)) {
        return;
    }
    std::map<int, std::function<void()>> steps;
    {
        std::lock_guard lock(state.Lock);
        steps.swap(state.Added);
    }
    for (auto& [id, step] : steps) {
        try {
            if (step) {
                step();
            }
        } catch (...) {
            // The next step still runs.
        }
    }
}

} // namespace Veyra::Common
