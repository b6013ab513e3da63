/*
 * Turns uevents from a libudev monitor into device events on the Qt event loop. The constructor
 * filters the monitor to USB devices and watches its socket; if any step fails, monitor_ stays
 * null and every registration returns null. Registrations are keyed by rising tokens that serve as
 * notification handles. readEvents drains the monitor through collectEvents, which makes one event
 * per matching registration, and delivers only those events whose token is still registered.
 */
#include "usb/UdevDeviceNotifier.h"

#include <QSocketNotifier>

#include <libudev.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string text(const char* value)
{
    return value ? std::string(value) : std::string();
}

// "007" gives 7; null, empty and negative values, and values with trailing text such as "12x",
// give -1.
int number(const char* value)
{
    if (!value || !*value)
        return -1;
    char* end = nullptr;
    const long n = std::strtol(value, &end, 10);
    return (end && *end == '\0' && n >= 0) ? int(n) : -1;
}

// Vendor and product id of a USB device event. The PRODUCT property
// ("2f1a/18/100") also comes with "remove", when the attributes are gone.
bool vendorProduct(udev_device* device, unsigned& vendor, unsigned& product)
{
    // "2f1a/18/100" gives vendor 0x2f1a and product 0x18. The attributes are read only when the
    // property is absent or malformed.
    if (const char* p = udev_device_get_property_value(device, "PRODUCT")) {
        if (std::sscanf(p, "%x/%x/", &vendor, &product) == 2)
            return true;
    }
    const char* v = udev_device_get_sysattr_value(device, "idVendor");
    const char* d = udev_device_get_sysattr_value(device, "idProduct");
    return v && d && std::sscanf(v, "%x", &vendor) == 1 && std::sscanf(d, "%x", &product) == 1;
}

} // namespace

UdevDeviceNotifier::UdevDeviceNotifier(QObject* parent)
    : QObject(parent)
{
    udev_ = udev_new();
    if (!udev_)
        return;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    // A monitor that cannot be filtered or enabled is dropped, while udev_ is kept until
    // destruction.
    if (monitor_ && (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", "usb_device") < 0
                     || udev_monitor_enable_receiving(monitor_) < 0)) {
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
    }
    if (!monitor_)
        return;
    socketNotifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read, this);
    connect(socketNotifier_, &QSocketNotifier::activated, this, &UdevDeviceNotifier::readEvents);
}

UdevDeviceNotifier::~UdevDeviceNotifier()
{
    // The notifier goes before the monitor whose socket it watches.
    delete socketNotifier_;
    if (monitor_)
        udev_monitor_unref(monitor_);
    if (udev_)
        udev_unref(udev_);
}

void* UdevDeviceNotifier::addRegistration(Registration registration)
{
    // Tokens start at 1 and only rise, so no handle is null and none is reused.
    const std::uintptr_t token = nextToken_++;
    registrations_.emplace(token, std::move(registration));
    return reinterpret_cast<void*>(token);
}

void* UdevDeviceNotifier::registerWriterClass()
{
    if (!monitor_)
        return nullptr;
    return addRegistration({true, nullptr, {}});
}

void* UdevDeviceNotifier::registerHandle(void* handle, const UsbDeviceIdentity& identity)
{
    if (!monitor_ || !handle || !identity.known())
        return nullptr;
    return addRegistration({false, handle, identity});
}

void UdevDeviceNotifier::unregister(void* notification)
{
    registrations_.erase(reinterpret_cast<std::uintptr_t>(notification));
}

void UdevDeviceNotifier::collectEvents(udev_device* device, std::vector<DeviceEvent>& events) const
{
    // The kernel-side filter is only a hint; some sources of uevents ignore it.
    if (text(udev_device_get_subsystem(device)) != "usb" || text(udev_device_get_devtype(device)) != "usb_device")
        return;

    const std::string action = text(udev_device_get_action(device));
    unsigned vendor = 0, product = 0;
    const bool haveIds = vendorProduct(device, vendor, product);
    char ids[16] = "";
    if (haveIds)
        std::snprintf(ids, sizeof ids, "%04x:%04x", vendor & 0xFFFFu, product & 0xFFFFu);
    std::string node = text(udev_device_get_devnode(device));
    // Without a device node, a relative DEVNAME such as "bus/usb/001/007" becomes
    // "/dev/bus/usb/001/007".
    if (node.empty()) {
        const std::string name = text(udev_device_get_property_value(device, "DEVNAME"));
        node = name.empty() || name[0] == '/' ? name : "/dev/" + name;
    }

    UsbDeviceIdentity identity;
    identity.busNumber = number(udev_device_get_property_value(device, "BUSNUM"));
    identity.deviceAddress = number(udev_device_get_property_value(device, "DEVNUM"));
    identity.sysPath = text(udev_device_get_syspath(device));

    const bool writer = haveIds && vendor == kWriterVendorId && product == kWriterProductId;
    // The kernel names a USB device after its bus and port chain ("1-2.3"),
    // as the back end's interface paths do: the arrival says which writer came.
    const std::string sysName = text(udev_device_get_sysname(device));
    const std::string location = sysName.empty() ? std::string() : "usb:" + sysName;
    // One uevent can match several registrations. An "add" of a writer reaches every class
    // registration, and a "remove" reaches each handle registration of the same device; other
    // actions give no events.
    for (const auto& [token, registration] : registrations_) {
        DeviceEvent event;
        if (action == "add" && writer && registration.writerClass) {
            event.eventCode = kDeviceArrival;
            event.deviceType = kDeviceTypeInterface;
        } else if (action == "remove" && !registration.writerClass && registration.identity.sameDevice(identity)) {
            event.eventCode = kDeviceRemoveComplete;
            event.deviceType = kDeviceTypeHandle;
        } else {
            continue;
        }
        event.notificationHandle = reinterpret_cast<void*>(token);
        event.action = action;
        event.deviceNode = node;
        event.vendorProduct = ids;
        event.location = location;
        events.push_back(std::move(event));
    }
}

void UdevDeviceNotifier::readEvents()
{
    if (!monitor_)
        return;
    // Every waiting uevent is collected before any is delivered; the loop ends when the monitor
    // returns null.
    std::vector<DeviceEvent> events;
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        collectEvents(device, events);
        udev_device_unref(device);
    }
    // Handling one event may end registrations that later ones name.
    for (const DeviceEvent& event : events) {
        if (registrations_.count(reinterpret_cast<std::uintptr_t>(event.notificationHandle)))
            deliver(event);
    }
}
