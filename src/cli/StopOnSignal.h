#pragma once
// Ctrl-C (or a SIGTERM) while writers work: they stop after their current
// transfer, and the results say which ones did not finish. A second one
// ends the program at once.
//
// With a second stop (Auto Save): the first signal runs `stop`, the second
// `stopAgain`, and only a third one ends the program at once.
//
// Made and destroyed on the thread whose event loop runs the operation: the
// signal handler only writes a byte into a pipe, and `stop` runs there.

#include <QSocketNotifier>

#include <atomic>
#include <functional>
#include <memory>

class StopOnSignal {
public:
    explicit StopOnSignal(std::function<void()> stop, std::function<void()> stopAgain = {});
    ~StopOnSignal();
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;

private:
    static void onSignal(int);

    static inline std::atomic<int> writeEnd_{-1};
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> stop_;
    std::function<void()> stopAgain_;
    int signals_ = 0;
};
