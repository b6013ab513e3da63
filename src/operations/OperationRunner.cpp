/*
 * Wraps the given transport in one that refuses every transfer once a stop is asked for, and runs
 * one thread per device index over it. start() joins the last run's threads, clears the stop and
 * the per-index refusal marks, and replaces the stop source. It then counts workers down, so the
 * thread that brings the count to zero runs lastDone. startOperation builds each worker's sequence
 * on top of start(): common start, optional middle and finish, then one operationDone with the
 * controls of all workers.
 */
#include "operations/OperationRunner.h"

#include <memory>
#include <string>

#include "operations/CauseKeepingReport.h"

OperationRunner::OperationRunner(const UsbTransport& transport)
    : transport_(transport)
{
    // Opening and closing pass straight through, so a stop never keeps an entry from closing.
    workerTransport_.OpenAllDevices = [this] { return transport_.OpenAllDevices(); };
    workerTransport_.CloseDevice = [this](std::int32_t index) { transport_.CloseDevice(index); };
    workerTransport_.WriteDevice = [this](std::int32_t index, const std::uint8_t* data, std::int32_t length) {
        // A refused transfer returns 0 like a failed one and marks its index, so TransferError can
        // name the stop.
        return refusedByStop(index) ? 0 : transport_.WriteDevice(index, data, length);
    };
    workerTransport_.ReadDevice = [this](std::int32_t index, std::uint8_t* buffer, std::int32_t length) {
        return refusedByStop(index) ? 0 : transport_.ReadDevice(index, buffer, length);
    };
    workerTransport_.TransferError = [this](std::int32_t index) {
        // A marked index reports "stopped" instead of the library's error; without a base
        // TransferError the text is empty.
        if (index >= 0 && index < kMaxDevices && refusedByStop_[std::size_t(index)])
            return std::string("stopped");
        return transport_.TransferError ? transport_.TransferError(index) : std::string();
    };
}

bool OperationRunner::refusedByStop(std::int32_t index)
{
    if (!stop_)
        return false;
    // An index outside 0..kMaxDevices-1 is still refused but leaves no mark.
    if (index >= 0 && index < kMaxDevices)
        refusedByStop_[std::size_t(index)] = true;
    return true;
}

OperationRunner::~OperationRunner()
{
    requestStop();
    join();
}

void OperationRunner::join()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(threadsMutex_);
        // Swapping under the lock and joining outside it means the mutex is not held while threads
        // end.
        threads.swap(threads_);
    }
    for (std::thread& t : threads) {
        if (t.joinable())
            t.join();
    }
}

bool OperationRunner::start(const std::vector<int>& devices, std::function<void(int dev)> work,
                            std::function<void()> lastDone)
{
    if (devices.empty() || running())
        return false;
    // Threads of the last run have done their work; they only have to end.
    join();
    // Cleared only after the join, so no thread of the last run still sees these values.
    stop_ = false;
    for (std::atomic<bool>& refused : refusedByStop_)
        refused = false;
    // A fresh source, because a stop_source cannot be unrequested.
    stopSource_ = std::stop_source();

    struct Shared {
        std::function<void(int)> work;
        std::function<void()> lastDone;
    };
    auto shared = std::make_shared<Shared>(Shared{std::move(work), std::move(lastDone)});
    // Set before any thread exists, so an early finisher cannot reach zero. With devices {0, 2,
    // 5}, active_ is 3 and the third to finish sees fetch_sub return 1.
    active_ = int(devices.size());
    std::lock_guard lock(threadsMutex_);
    for (int dev : devices) {
        threads_.emplace_back([this, dev, shared] {
            shared->work(dev);
            if (active_.fetch_sub(1) == 1 && shared->lastDone)
                shared->lastDone();
        });
    }
    return true;
}

bool OperationRunner::startOperation(Operation operation, const std::vector<int>& devices, OperationMiddle middle,
                                     OperationReport& report, std::function<void()> lastDone)
{
    // The controls come back once, with what every worker would give back.
    ControlsBack controls;
    for (int dev : devices)
        controls |= controlsGivenBack(operation, dev);

    // The report is captured by reference: it must stay alive until operationDone has run.
    auto work = [this, operation, middle = std::move(middle), &forward = report](int dev) {
        // The writer's own report: it keeps the first error line as the
        // writer's cause, with the USB error of that moment.
        CauseKeepingReport report(forward, dev, workerTransport_);
        ReportLog log(report);
        KestoProtocol protocol(workerTransport_, log);
        WriterIdentity identity;
        OperationStatus status = CommonStart(protocol, log, dev, identity);
        // Only a successful identification request leaves a length.
        if (identity.identification.length > 0)
            report.writerIdentified(dev, identity.identification.text());
        if (status == OS_SUCCESS && middle) {
            WorkerContext context{dev, protocol, log, report, workerTransport_, identity, stop_, stopSource_.get_token()};
            status = middle(context);
        }
        // A worker told to stop may have been cut off anywhere: it never
        // claims success (its finish says "Error!").
        if (status == OS_SUCCESS)
            status = stop_ ? OperationStatus(0) : OS_EXIT_OK;
        FinishOperation(operation, dev, status, workerTransport_, report);
    };
    auto done = [operation, controls, &report, lastDone = std::move(lastDone)] {
        report.operationDone(operation, controls);
        if (lastDone)
            lastDone();
    };
    // With no devices or while work runs, start() refuses and nothing reaches the report.
    return start(devices, std::move(work), std::move(done));
}
