#pragma once
// A meter of the event loop's turning, for tests that a long wait happens
// off the thread that runs the loop.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace testsupport {

// Measures how long the event loop went without turning: a timer ticks every
// 50 ms and the longest time between two ticks is kept. A loop held by work
// that should be elsewhere shows as one long gap, while a loaded machine only
// makes ticks late (counting ticks fails on a busy machine).
class LoopGapMeter {
public:
    LoopGapMeter()
    {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longestMs_ = std::max(longestMs_, sinceTick_.restart());
            ++ticks_;
        });
        sinceTick_.start();
        timer_.start();
    }
    // Up to now, the time since the last tick included.
    qint64 longestGapMs() const { return std::max(longestMs_, sinceTick_.elapsed()); }
    int ticks() const { return ticks_; }

private:
    QTimer timer_;
    QElapsedTimer sinceTick_;
    qint64 longestMs_ = 0;
    int ticks_ = 0;
};

} // namespace testsupport
