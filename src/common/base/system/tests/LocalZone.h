// SPDX-License-Identifier: GPL-3.0-or-later
// Test helper: runs a test under a fixed local zone (a POSIX TZ rule, so no zone database is
// needed) and restores the previous zone afterwards.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace VeyraTest {

class ScopedLocalZone
{
public:
    explicit ScopedLocalZone(const char* tz)
    {
        if (const char* old = std::getenv("TZ"))
            previous_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedLocalZone()
    {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedLocalZone(const ScopedLocalZone&) = delete;
    ScopedLocalZone& operator=(const ScopedLocalZone&) = delete;

private:
    std::optional<std::string> previous_;
};

// US Eastern: UTC-5, daylight saving UTC-4 from the second Sunday of March to the first Sunday
// of November (2 a.m. local).
inline constexpr const char* UsEastern = "EST5EDT,M3.2.0,M11.1.0";

} // namespace VeyraTest
