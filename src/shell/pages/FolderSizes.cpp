// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/pages/FolderSizes.h"

#include <filesystem>
#include <system_error>

namespace Veyra::Zentrix::Client::Pages {

namespace fs = std::filesystem;

// Measures a folder by walking it on a separate thread and lets callers share that walk through
// one shared future. Measure decides under the mutex whether the last walk still serves, then
// waits outside the lock, so other callers can join the same walk meanwhile. Only the latest path
// is remembered: asking for another path replaces it.
FolderSizes::FolderSizes(Clock now)
    : now_(now ? std::move(now) : Clock([] { return std::chrono::steady_clock::now(); }))
{
}

std::optional<std::uint64_t> FolderSizes::Walk(const std::string& path)
{
    if (path.empty()) {
        return 0;
    }
    std::error_code error;
    const fs::file_status root = fs::symlink_status(path, error);
    // A missing folder counts as 0 bytes, while another error, such as a refused access, gives
    // none.
    if (error || root.type() == fs::file_type::not_found) {
        return error && error != std::errc::no_such_file_or_directory ? std::nullopt : std::optional<std::uint64_t>(0);
    }
    if (root.type() != fs::file_type::directory) {
        return 0;
    }
    std::uint64_t total = 0;
    fs::recursive_directory_iterator it(path, fs::directory_options::none, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (error) {
            return std::nullopt;
        }
        if (status.type() == fs::file_type::regular) {
            const std::uintmax_t size = it->file_size(error);
            if (error) {
                return std::nullopt;
            }
            total += size;
        }
    }
    // A failed increment turns the iterator into the end iterator, so the loop ends as if
    // finished; without this check a partial sum would be returned.
    if (error) {
        return std::nullopt;
    }
    return total;
}

std::optional<std::uint64_t> FolderSizes::Measure(const std::string& path)
{
    std::shared_future<std::optional<std::uint64_t>> task;
    {
        std::lock_guard lock(mutex_);
        const auto now = now_();
        bool reuse = false;
        if (lastPath_ == path && task_.valid()) {
            // A zero wait only polls. The get() below therefore runs on a finished task and cannot
            // block while the mutex is held.
            const bool running = task_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
            reuse = running || (task_.get().has_value() && now - started_ < MaxAge);
        }
        if (!reuse) {
            lastPath_ = path;
            started_ = now;
            ++walks_;
            task_ = std::async(std::launch::async, [path] { return Walk(path); }).share();
        }
        task = task_;
    }
    return task.get();
}

int FolderSizes::WalksForTesting() const
{
    std::lock_guard lock(mutex_);
    return walks_;
}

} // namespace Veyra::Zentrix::Client::Pages
