/*
 * Turns SIGINT and SIGTERM into calls on the thread that made the object. The handler only writes
 * one byte into a pipe. A socket notifier on the read end counts the signals and runs `stop`, then
 * `stopAgain`. After the last call it expects, the notifier is disabled and the default handlers
 * return, so the next signal ends the program. The static `writeEnd_` is the only state the
 * handler and the object share.
 */
#include "cli/StopOnSignal.h"

#include <csignal>
#include <unistd.h>

StopOnSignal::StopOnSignal(std::function<void()> stop, std::function<void()> stopAgain)
    : stop_(std::move(stop)), stopAgain_(std::move(stopAgain))
{
    // Without a pipe no handler is installed, so `writeEnd_` stays -1 and the signals keep their
    // default action.
    if (::pipe(pipe_) != 0)
        return;
    writeEnd_ = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char byte;
        [[maybe_unused]] const auto n = ::read(pipe_[0], &byte, 1);
        ++signals_;
        const bool last = !stopAgain_ || signals_ >= 2;
        if (last) {
            // The next signal ends the program at once.
            notifier_->setEnabled(false);
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
        }
        if (signals_ == 1)
            stop_();
        else
            stopAgain_();
    });
    std::signal(SIGINT, &StopOnSignal::onSignal);
    std::signal(SIGTERM, &StopOnSignal::onSignal);
}

StopOnSignal::~StopOnSignal()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // Cleared before the pipe closes, so a signal arriving now writes into no closed descriptor.
    writeEnd_ = -1;
    notifier_.reset();
    if (pipe_[0] >= 0) {
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
}

void StopOnSignal::onSignal(int)
{
    if (const int fd = writeEnd_; fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto n = ::write(fd, &byte, 1);
    }
}
