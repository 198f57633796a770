// File times, as binding, the analysis and the header cache keep them: one signed 64-bit
// count of nanoseconds since 1970-01-01 00:00 UTC, 0 meaning that there is no file.
//
// Nanoseconds are the finest unit any file system here records (POSIX stat gives them,
// Windows FILETIME has 100 ns steps), so two writes within one second still compare as
// different times. 64 bits of them reach about 292 years either side of 1970, from 1677 to
// 2262, which holds every file time in use; conversions from coarser sources clamp to that
// range rather than wrap. Comparisons stay single integer comparisons.
#pragma once

#include <cstdint>

/// Nanoseconds since 1970-01-01 00:00 UTC; 0 means no file.
using TimeStamp = int64_t;

constexpr TimeStamp kNanosPerSecond = 1000000000;

/// The time `seconds` + `nanos` (0 to 999,999,999) after 1970, clamped to the range a
/// TimeStamp holds.
constexpr TimeStamp timestamp_from_seconds(int64_t seconds, int64_t nanos = 0)
{
    // One second short of the full range, so that adding the nanoseconds cannot overflow.
    constexpr int64_t limit = INT64_MAX / kNanosPerSecond - 1;
    if (seconds > limit)
        return INT64_MAX;
    if (seconds < -limit)
        return -INT64_MAX;
    return seconds * kNanosPerSecond + nanos;
}

/// The whole second `t` falls in, rounded down (also before 1970): what a clock or a file
/// system with one-second resolution shows for the same moment.
constexpr int64_t timestamp_seconds(TimeStamp t)
{
    int64_t s = t / kNanosPerSecond;
    return (t % kNanosPerSecond < 0) ? s - 1 : s;
}
