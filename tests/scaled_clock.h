#pragma once
// The steady clock, `scale` times faster, for test programs that run the
// real operations as a process: the 30-second quiet phase of an
// initialization passes in 30/scale seconds, and its sleeps still sleep.

#include <chrono>
#include <stop_token>

#include "core/Clock.h"

class ScaledClock : public Clock {
public:
    explicit ScaledClock(double scale) : start_(std::chrono::steady_clock::now()), scale_(scale > 0 ? scale : 1.0) {}

    TimePoint now() const override
    {
        const auto real = std::chrono::steady_clock::now() - start_;
        return start_ + std::chrono::duration_cast<Duration>(real * scale_);
    }
    bool sleepUntil(TimePoint deadline, std::stop_token stop) const override
    {
        const auto scaled = deadline - start_;
        return Clock::steady().sleepUntil(start_ + std::chrono::duration_cast<Duration>(scaled / scale_), stop);
    }

private:
    const TimePoint start_;
    const double scale_;
};
