/*
 * Keeps the first error-coloured log line as the writer's cause, with the transport's transfer
 * error text appended when it gives one, and forwards every call to the wrapped report.
 */
#include "operations/CauseKeepingReport.h"

#include "operations/FinishOperation.h"

void CauseKeepingReport::logLine(Rgb color, const std::string& text)
{
    if (color == kLogErrorColor && cause_.empty()) {
        cause_ = causeOfLogLine(text);
        const std::string usb = transport_.TransferError ? transport_.TransferError(dev_) : std::string();
        if (!usb.empty())
            cause_ += (cause_.empty() ? "" : ": ") + usb;
    }
    forward_.logLine(color, text);
}

void CauseKeepingReport::writerDone(Operation operation, int dev, OperationStatus status)
{
    // writerFailed goes before writerDone, so the forwarded report has the cause before it marks
    // the writer done.
    if (status != OS_EXIT_OK)
        forward_.writerFailed(dev, cause_.empty() ? finishStatusText(operation, status) : cause_);
    forward_.writerDone(operation, dev, status);
}
