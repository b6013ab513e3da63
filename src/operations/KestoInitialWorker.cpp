#include "operations/KestoInitialWorker.h"

#include <algorithm>

#include "core/MessageLog.h"

using namespace kestoinit;

namespace {

// The writer's own verdict on a format that it could not carry out.
struct FailedInitial {
    std::uint8_t status;
    const char* what;
};

constexpr FailedInitial kFailedInitials[] = {
    {RS_ERROR, "FileSystemMount Error!"},
    {RS_FAILED, "FileSystemInitial Error!"},
};

} // namespace

OperationStatus Kesto_FileSystemInitial(WorkerContext& context, const Clock& clock)
{
    const int dev = context.dev;
    KestoProtocol& protocol = context.protocol;

    context.report.writerStatus(dev, "Initializing~~");
    if (const OperationStatus s = protocol.fsInitialRequest(dev); s != OS_SUCCESS)
        return s;
    const Clock::TimePoint requested = clock.now();

    // How far the wait has come, in whole seconds since the request, shown
    // beside the status text; taken away however the wait ends.
    auto secondsWaited = [&] {
        return int(std::chrono::duration_cast<std::chrono::seconds>(clock.now() - requested).count());
    };
    auto showProgress = [&](std::chrono::seconds limit) {
        context.report.writerWaitProgress(dev, std::min(secondsWaited(), int(limit.count())), int(limit.count()));
    };
    struct ProgressGone {
        OperationReport& report;
        int dev;
        ~ProgressGone() { report.writerWaitProgress(dev, 0, 0); }
    } progressGone{context.report, dev};

    // Writer 0 is read from the start; the others are left alone while they
    // format, which the format needs most of. The quiet phase sleeps a
    // second at a time, to show how far it is.
    const bool firstWriter = dev == 0;
    if (!firstWriter) {
        const Clock::TimePoint quietEnd = requested + kQuietPhase;
        while (clock.now() < quietEnd) {
            showProgress(kQuietPhase);
            const Clock::TimePoint nextSecond = requested + std::chrono::seconds(secondsWaited() + 1);
            if (!clock.sleepUntil(std::min(nextSecond, quietEnd), context.stopToken))
                return OS_READ_USB_ERROR;
        }
    }

    context.report.writerStatus(dev, "Waiting~~");
    context.log.LogText("\t +  Dev%02d: FileSystem Initializing Continue!\r\n", dev + 1);

    const std::chrono::seconds replyLimit = firstWriter ? kFirstWriterReplyLimit : kReplyLimit;
    const Clock::TimePoint limit = requested + replyLimit;
    showProgress(replyLimit);
    Clock::TimePoint readStarted = clock.now();
    // Asked after every read that brought nothing; each read itself waits up
    // to the transport's time-out.
    auto keepWaiting = [&] {
        if (context.stopToken.stop_requested() || clock.now() > limit)
            return false;
        if (!clock.sleepUntil(readStarted + kReadSpacing, context.stopToken))
            return false;
        readStarted = clock.now();
        showProgress(replyLimit);
        return true;
    };
    const OperationStatus status = protocol.fsInitialAwaitReply(dev, keepWaiting);
    if (status == OS_READ_USB_ERROR)
        return status;

    const kesto::StatusReply reply = protocol.lastReply(dev);
    for (const FailedInitial& failed : kFailedInitials) {
        if (reply.hasStatus && reply.status == failed.status) {
            context.log.LogColored(kLogErrorColor, "\t +  Dev%02d: %s\r\n", dev + 1, failed.what);
            return OS_COMM_ERROR;
        }
    }
    // A reply too short to carry a status byte does not confirm the format.
    if (status != OS_SUCCESS)
        return status;

    context.report.writerStatus(dev, "Initial Complete!");
    context.log.LogText("\t +  Dev%02d: FileSystem Initial Complete!\r\n", dev + 1);
    return OS_SUCCESS;
}

OperationMiddle KestoInitialWorker(const Clock& clock)
{
    return [&clock](WorkerContext& context) { return Kesto_FileSystemInitial(context, clock); };
}
