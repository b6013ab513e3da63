/*
 * Keeps, for each device index, a mutex-guarded shared reference to an opened device and the
 * reason its last transfer moved nothing. Transfers take their own reference through acquire, so
 * closing an entry mid-transfer releases the device only when that transfer drops it.
 */
#include "transport/DeviceTable.h"

#include <algorithm>

DeviceTable::DeviceTable()
    : onCloseFailure_(std::make_shared<std::function<void(int)>>())
{
}

DeviceTable::~DeviceTable()
{
    for (int i = 0; i < kMaxDevices; ++i)
        close(i);
}

void DeviceTable::setCloseFailureHandler(std::function<void(int index)> handler)
{
    *onCloseFailure_ = std::move(handler);
}

bool DeviceTable::isOpen(int index) const
{
    if (index < 0 || index >= kMaxDevices)
        return false;
    std::lock_guard lock(entries_[index].mutex);
    return entries_[index].device != nullptr;
}

bool DeviceTable::install(int index, std::unique_ptr<OpenedDevice> device)
{
    if (!device)
        return false;
    // Whoever drops the last reference (the table on close, or a transfer
    // that was still running then) releases the platform handles.
    auto handler = onCloseFailure_;
    // Built before the checks below: on every false return `shared` is dropped, so the refused
    // device is closed through this same deleter and a refused close is reported with this index.
    std::shared_ptr<OpenedDevice> shared(device.release(), [index, handler](OpenedDevice* d) {
        if (!d->close() && *handler)
            (*handler)(index);
        delete d;
    });
    if (index < 0 || index >= kMaxDevices)
        return false;
    std::lock_guard lock(entries_[index].mutex);
    if (entries_[index].device)
        return false;
    entries_[index].device = std::move(shared);
    entries_[index].transferError.clear();
    return true;
}

void DeviceTable::close(int index)
{
    if (index < 0 || index >= kMaxDevices)
        return;
    std::shared_ptr<OpenedDevice> released;
    {
        std::lock_guard lock(entries_[index].mutex);
        released.swap(entries_[index].device);
    }
    // `released` goes out of scope outside the lock: a slow close never holds
    // up a transfer that is just looking the entry up.
}

std::shared_ptr<OpenedDevice> DeviceTable::acquire(int index) const
{
    if (index < 0 || index >= kMaxDevices)
        return nullptr;
    std::lock_guard lock(entries_[index].mutex);
    return entries_[index].device;
}

std::shared_ptr<OpenedDevice> DeviceTable::device(int index) const
{
    return acquire(index);
}

std::int32_t DeviceTable::write(int index, const std::uint8_t* data, std::int32_t length)
{
    // Invalid arguments return 0 without touching transferError, so it keeps the previous
    // transfer's reason.
    if (length <= 0 || !data)
        return 0;
    auto device = acquire(index);
    if (!device) {
        noteTransfer(index, 0, nullptr);
        return 0;
    }
    // A negative device result counts as nothing moved: -1 gives 0.
    const std::int32_t n = std::max(device->write(data, length), 0);
    noteTransfer(index, n, device.get());
    // The relaxed flag skips the trace mutex when no trace is set. trace() is still checked for
    // null because setTrace may clear it in between.
    if (tracing_.load(std::memory_order_relaxed)) {
        if (auto t = trace())
            t->out(index, data, length, n);
    }
    return n;
}

std::int32_t DeviceTable::read(int index, std::uint8_t* buffer, std::int32_t length)
{
    if (length <= 0 || !buffer)
        return 0;
    auto device = acquire(index);
    if (!device) {
        noteTransfer(index, 0, nullptr);
        return 0;
    }
    // Also capped at length: a device that reports 70 for a 64-byte read yields 64, so the trace
    // never reads past the buffer.
    const std::int32_t n = std::clamp(device->read(buffer, length), 0, length);
    noteTransfer(index, n, device.get());
    if (tracing_.load(std::memory_order_relaxed)) {
        if (auto t = trace())
            t->in(index, buffer, n);
    }
    return n;
}

void DeviceTable::noteTransfer(int index, std::int32_t moved, const OpenedDevice* device)
{
    if (index < 0 || index >= kMaxDevices)
        return;
    std::string why;
    // Example: 5 bytes moved leaves `why` empty, which clears the entry's reason; 0 moved with a
    // device that gives no words stores "nothing transferred".
    if (!device)
        why = kNotOpen;
    else if (moved <= 0)
        why = device->lastTransferError();
    if (moved <= 0 && why.empty())
        why = "nothing transferred";
    std::lock_guard lock(entries_[index].mutex);
    entries_[index].transferError = std::move(why);
}

std::string DeviceTable::transferError(int index) const
{
    if (index < 0 || index >= kMaxDevices)
        return {};
    std::lock_guard lock(entries_[index].mutex);
    return entries_[index].transferError;
}

void DeviceTable::setTrace(std::shared_ptr<WireTrace> trace)
{
    std::lock_guard lock(traceMutex_);
    trace_ = std::move(trace);
    tracing_ = trace_ != nullptr;
}

std::shared_ptr<WireTrace> DeviceTable::trace() const
{
    std::lock_guard lock(traceMutex_);
    return trace_;
}
