/*
 * EmulatedBus keeps its writers in bus order under mutex_ and its observers under observerMutex_.
 * Every call that reads or changes the list first drops writers that unplugged themselves. It then
 * tells the observers after releasing mutex_, so an observer may call back into the bus's writer
 * list. EmulatedTransport opens bus writers into device table entries as EmulatedDevice objects.
 * Each transfer on such a device is forwarded to the writer and then calls noticeSelfUnplugged, so
 * a writer that left during the transfer is taken off the bus and announced at that point.
 */
#include "EmulatedTransport.h"

#include <algorithm>

namespace {

// One opened emulated writer. It keeps the writer alive while a transfer on a
// closed entry is still running; an unplugged writer simply fails transfers.
class EmulatedDevice : public OpenedDevice {
public:
    EmulatedDevice(const EmulatedBus& bus, std::shared_ptr<EmulatedWriter> writer, std::chrono::milliseconds timeout)
        : bus_(bus)
        , writer_(std::move(writer))
        , timeout_(timeout)
    {
    }

    // Returns the length accepted, or 0 with transferError_ set; timeout_ is not used here.
    std::int32_t write(const std::uint8_t* data, std::int32_t length) override
    {
        // Emulated writers take requests at once; the time-out only bounds reads.
        const std::int32_t n = writer_->hostWrite(data, length, &transferError_);
        noticeUnplug();
        return n;
    }

    std::int32_t read(std::uint8_t* buffer, std::int32_t length) override
    {
        // Blocks up to timeout_ for a reply that is ready.
        const std::int32_t n = writer_->hostRead(buffer, length, timeout_, &transferError_);
        noticeUnplug();
        return n;
    }

    // Does nothing to the writer; writer_ keeps the writer alive until this object is destroyed.
    bool close() override { return true; }

    // The writer's address is also the handle EmulatedNotifier compares against when it routes a
    // removal.
    void* notificationHandle() const override { return writer_.get(); }
    std::string lastTransferError() const override { return transferError_ ? transferError_ : ""; }

    UsbDeviceIdentity identity() const override
    {
        // Only location is filled; the other identity fields keep their defaults.
        UsbDeviceIdentity id;
        id.location = writer_->location();
        return id;
    }

private:
    // A writer that unplugged itself during the transfer leaves the bus now,
    // so that its removal is announced as a real one would be.
    void noticeUnplug() const
    {
        if (!writer_->plugged())
            bus_.noticeSelfUnplugged();
    }

    const EmulatedBus& bus_;
    std::shared_ptr<EmulatedWriter> writer_;
    std::chrono::milliseconds timeout_;
    const char* transferError_ = nullptr; // the thread transferring on it only
};

} // namespace

int EmulatedBus::addObserver(Observer observer)
{
    std::lock_guard lock(observerMutex_);
    // Ids start at 1 and only increase, so removing one observer never affects another observer's
    // id.
    const int id = nextObserver_++;
    observers_.emplace(id, std::move(observer));
    return id;
}

void EmulatedBus::removeObserver(int id)
{
    std::lock_guard lock(observerMutex_);
    observers_.erase(id);
}

void EmulatedBus::tell(Change change, const WriterList& writers) const
{
    // Returns early without taking the lock when there is nothing to announce.
    if (writers.empty())
        return;
    // Held while the observers run, so that removeObserver waits for them.
    std::lock_guard lock(observerMutex_);
    // Each writer is given to every observer in id order before the next writer. Because
    // observerMutex_ is held, an observer must not call addObserver or removeObserver.
    for (const auto& writer : writers) {
        for (const auto& [id, observer] : observers_)
            observer(change, writer);
    }
}

EmulatedBus::WriterList EmulatedBus::dropUnplugged() const
{
    WriterList gone;
    // erase_if keeps the survivors in order, and gone lists the departed writers in bus order.
    std::erase_if(writers_, [&gone](const auto& w) {
        if (w->plugged())
            return false;
        gone.push_back(w);
        return true;
    });
    return gone;
}

void EmulatedBus::noticeSelfUnplugged() const
{
    WriterList gone;
    {
        // The lock covers only the list. Observers are told after it is released.
        std::lock_guard lock(mutex_);
        gone = dropUnplugged();
    }
    tell(Change::Unplugged, gone);
}

void EmulatedBus::plug(std::shared_ptr<EmulatedWriter> writer)
{
    if (!writer)
        return;
    WriterList gone;
    {
        std::lock_guard lock(mutex_);
        gone = dropUnplugged();
        // A writer already on the bus keeps its place. Clearing writer means no Plugged change is
        // announced for it.
        if (std::find(writers_.begin(), writers_.end(), writer) != writers_.end()) {
            writer = nullptr;
        } else {
            // Picks the lowest free port: with writers at usb:1-1 and usb:1-3, the new one gets
            // usb:1-2. The loop ends because only finitely many writers hold ports.
            if (writer->location().empty()) {
                // The first port of the emulated hub that no present writer holds.
                for (int port = 1;; ++port) {
                    const std::string location = "usb:1-" + std::to_string(port);
                    if (std::none_of(writers_.begin(), writers_.end(),
                                     [&](const auto& w) { return w->location() == location; })) {
                        writer->setLocation(location);
                        break;
                    }
                }
            }
            writer->plugIn();
            writers_.push_back(writer);
        }
    }
    // Writers that left by themselves are announced before the new arrival.
    tell(Change::Unplugged, gone);
    if (writer)
        tell(Change::Plugged, {writer});
}

void EmulatedBus::unplug(const std::shared_ptr<EmulatedWriter>& writer)
{
    if (!writer)
        return;
    {
        std::lock_guard lock(mutex_);
        const auto it = std::find(writers_.begin(), writers_.end(), writer);
        if (it == writers_.end())
            return;
        // Unplugging under mutex_ wakes any hostRead waiting on this writer. A writer not on the
        // bus is left untouched.
        writer->unplug();
        writers_.erase(it);
    }
    tell(Change::Unplugged, {writer});
}

std::vector<std::shared_ptr<EmulatedWriter>> EmulatedBus::writers() const
{
    WriterList gone, present;
    {
        std::lock_guard lock(mutex_);
        gone = dropUnplugged();
        // A copy is returned, so callers iterate it without holding mutex_.
        present = writers_;
    }
    tell(Change::Unplugged, gone);
    return present;
}

EmulatedTransport::EmulatedTransport(TransportServices services, EmulatedBus& bus, std::chrono::milliseconds timeout)
    : TransportBackend(std::move(services))
    , bus_(bus)
    , timeout_(timeout)
{
}

std::int32_t EmulatedTransport::OpenAllDevices()
{
    // A single snapshot is taken; the walk's index k refers to this list.
    const auto found = bus_.writers();
    return openWalkStoppingAtFirstFailure(int(found.size()), [&](int k) -> std::unique_ptr<OpenedDevice> {
        // A writer unplugged since the listing fails to open.
        if (!found[std::size_t(k)]->hostOpen())
            return nullptr;
        return std::make_unique<EmulatedDevice>(bus_, found[std::size_t(k)], timeout_);
    });
}

std::int32_t EmulatedTransport::OpenDeviceAt(std::int32_t index, const std::string& location)
{
    DeviceTable& table = services_.table;
    // Returns 0 for an index outside 0..kMaxDevices-1 or an entry already open.
    if (index < 0 || index >= kMaxDevices || table.isOpen(index))
        return 0;
    // The first writer at that location is opened. If none matches, the result is 0.
    for (const auto& writer : bus_.writers()) {
        if (writer->location() != location)
            continue;
        if (!writer->hostOpen())
            return 0;
        // hostOpen has already reset the writer's session even when install fails.
        return table.install(index, std::make_unique<EmulatedDevice>(bus_, writer, timeout_)) ? 1 : 0;
    }
    return 0;
}
