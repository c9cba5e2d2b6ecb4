// SPDX-License-Identifier: GPL-3.0-or-later
// The size of a storage folder for the settings page, measured by walking it: regular files are
// summed, symbolic links are neither counted nor followed (a link to a large folder elsewhere
// does not make this one large), and an entry that cannot be read fails the measurement.
//
// One object per folder button: a measurement of the same path that is still running, or that
// succeeded less than 30 s ago, is shared instead of walking the folder again. Any thread; the
// walk runs on a thread of its own and Measure blocks until it ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>

namespace Veyra::Zentrix::Client::Pages {

class FolderSizes
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds MaxAge{30};

    explicit FolderSizes(Clock now = {});

    // The folder's size in bytes; 0 for an empty path or a folder that does not exist; none when
    // it cannot be measured.
    std::optional<std::uint64_t> Measure(const std::string& path);

    // How many walks were started (tests count the reuse).
    int WalksForTesting() const;

    // The walk itself, without sharing.
    static std::optional<std::uint64_t> Walk(const std::string& path);

private:
    Clock now_;
    mutable std::mutex mutex_;
    std::string lastPath_;
    std::shared_future<std::optional<std::uint64_t>> task_;
    std::chrono::steady_clock::time_point started_{};
    int walks_ = 0;
};

} // namespace Veyra::Zentrix::Client::Pages
