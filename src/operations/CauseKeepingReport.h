#pragma once
// One writer's report that keeps why it failed: the first line its operation
// logs in the error colour, with the USB library's name of the error where a
// transfer had just failed. A failed writer's finish hands it on through
// writerFailed (its finish line is an error line, so there always is one).
// Both the runner's workers and the station's workers wrap their report in it,
// so a writer's cause reads the same however it was written.

#include <string>

#include "operations/OperationReport.h"
#include "transport/UsbTransport.h"

class CauseKeepingReport : public OperationReport {
public:
    CauseKeepingReport(OperationReport& forward, int dev, const UsbTransport& transport)
        : forward_(forward), dev_(dev), transport_(transport)
    {
    }

    void writerStatus(int dev, const std::string& text) override { forward_.writerStatus(dev, text); }
    void logLine(Rgb color, const std::string& text) override;
    void writerIdentified(int dev, const std::string& identification) override
    {
        forward_.writerIdentified(dev, identification);
    }
    void writerWaitProgress(int dev, int elapsedSeconds, int limitSeconds) override
    {
        forward_.writerWaitProgress(dev, elapsedSeconds, limitSeconds);
    }
    void writerFailed(int dev, const std::string& cause) override { forward_.writerFailed(dev, cause); }
    void writerDone(Operation operation, int dev, OperationStatus status) override;
    void operationDone(Operation operation, const ControlsBack& controls) override
    {
        forward_.operationDone(operation, controls);
    }

private:
    OperationReport& forward_;
    const int dev_;
    const UsbTransport& transport_;
    std::string cause_;
};
