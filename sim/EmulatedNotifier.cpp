/*
 * Turns changes on an emulated bus into DeviceEvents for registrations kept in a map keyed by
 * token. The bus observer posts each change through a Poster, so busChanged runs on this
 * notifier's thread. Tokens come from an increasing counter and are handed out as opaque pointers.
 * An arrival goes to every writer-class registration; a removal goes only to handle registrations
 * whose handle is the writer's address.
 */
#include "EmulatedNotifier.h"

#include <cstdio>
#include <vector>

EmulatedNotifier::EmulatedNotifier(EmulatedBus& bus, QObject* parent)
    : QObject(parent)
    , bus_(bus)
{
    // Bus changes may happen on any thread; registrations live on ours. The
    // hand-over goes through a Poster, which thread checkers can follow.
    poster_ = std::make_unique<Poster>();
    observer_ = bus_.addObserver([this](EmulatedBus::Change change, const std::shared_ptr<EmulatedWriter>& writer) {
        poster_->post([this, change, writer] { busChanged(change, writer); });
    });
}

EmulatedNotifier::~EmulatedNotifier()
{
    bus_.removeObserver(observer_);
}

void* EmulatedNotifier::add(Registration registration)
{
    // Tokens start at nextToken_'s nonzero initial value and only increase, so none is null (null
    // means failure) and none is reused. The pointer is only an id and is never dereferenced.
    const std::uintptr_t token = nextToken_++;
    registrations_.emplace(token, registration);
    return reinterpret_cast<void*>(token);
}

void* EmulatedNotifier::registerWriterClass()
{
    return available_ ? add({true, nullptr}) : nullptr;
}

void* EmulatedNotifier::registerHandle(void* handle, const UsbDeviceIdentity&)
{
    if (!available_ || handleRegistrationFails_ || !handle)
        return nullptr;
    return add({false, handle});
}

void EmulatedNotifier::unregister(void* notification)
{
    registrations_.erase(reinterpret_cast<std::uintptr_t>(notification));
}

void EmulatedNotifier::busChanged(EmulatedBus::Change change, const std::shared_ptr<EmulatedWriter>& writer)
{
    const bool arrival = change == EmulatedBus::Change::Plugged;
    char node[32];
    // The node text is built from the writer's address, so the arrival and the removal of one
    // writer carry the same node.
    std::snprintf(node, sizeof node, "emulated/%p", static_cast<void*>(writer.get()));
    std::vector<DeviceEvent> events;
    // All events are gathered before any is delivered, because a handler may unregister while
    // handling one.
    for (const auto& [token, registration] : registrations_) {
        // Arrivals skip handle registrations. Removals skip class registrations and any handle
        // other than this writer's address.
        if (arrival ? !registration.writerClass : registration.handle != writer.get())
            continue;
        DeviceEvent event;
        event.eventCode = arrival ? kDeviceArrival : kDeviceRemoveComplete;
        event.deviceType = arrival ? kDeviceTypeInterface : kDeviceTypeHandle;
        event.notificationHandle = reinterpret_cast<void*>(token);
        event.action = arrival ? "add" : "remove";
        event.deviceNode = node;
        event.vendorProduct = "2f1a:0018";
        event.location = writer->location();
        events.push_back(std::move(event));
    }
    for (const DeviceEvent& event : events) {
        // Skips tokens that an earlier delivery in this loop unregistered.
        if (registrations_.count(reinterpret_cast<std::uintptr_t>(event.notificationHandle)))
            deliver(event);
    }
}
