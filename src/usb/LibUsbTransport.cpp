/*
 * Opens every connected writer through the libusb 0.1 call table and installs each one in the
 * shared device table. OpenAllDevices makes two passes: the bus walk opens each matching device
 * into the slot of its discovery order, and only then is each slot configured and registered,
 * stopping at the first gap or refusal. LibUsb0Device wraps one handle, keeps its own copy of the
 * call table and the text of its last transfer error, and on close releases the interface before
 * the handle.
 */
#include "usb/LibUsbTransport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/MessageBoxes.h"
#include "usb/UsbPermissionHint.h"

namespace {

constexpr unsigned kWriterVendor = 0x2F1A;
constexpr unsigned kWriterProduct = 0x0018;
// 0x01 is OUT endpoint 1; bit 7 in 0x82 marks IN endpoint 2.
constexpr int kOutEndpoint = 0x01;
constexpr int kInEndpoint = 0x82;


class LibUsb0Device : public OpenedDevice {
public:
    LibUsb0Device(const LibUsb0Api& api, usb_dev_handle* handle, UsbDeviceIdentity identity, int timeoutMs)
        : api_(api), handle_(handle), identity_(std::move(identity)), timeoutMs_(timeoutMs)
    {
    }

    // Configuration 1, interface 0: the result of the first refusing call, or 0.
    int configure()
    {
        int r = api_.setConfiguration(handle_, 1);
        if (r < 0)
            return r;
        r = api_.claimInterface(handle_, 0);
        if (r < 0)
            return r;
        claimed_ = true;
        return 0;
    }

    // A negative error and an empty transfer both give 0; the reason is kept for
    // lastTransferError.
    std::int32_t write(const std::uint8_t* data, std::int32_t length) override
    {
        const int r = api_.bulkWrite(handle_, kOutEndpoint,
            reinterpret_cast<const char*>(data), length, timeoutMs_);
        noteResult(r);
        return r > 0 ? r : 0;
    }

    std::int32_t read(std::uint8_t* buffer, std::int32_t length) override
    {
        const int r = api_.bulkRead(handle_, kInEndpoint, reinterpret_cast<char*>(buffer), length, timeoutMs_);
        noteResult(r);
        return r > 0 ? r : 0;
    }

    std::string lastTransferError() const override { return transferError_; }

    bool close() override
    {
        // The interface is released before its handle goes.
        if (claimed_)
            api_.releaseInterface(handle_, 0);
        claimed_ = false;
        return api_.close(handle_) >= 0;
    }

    void* notificationHandle() const override { return handle_; }
    UsbDeviceIdentity identity() const override { return identity_; }

private:
    // The library's error text where it speaks of this failure, else the
    // text of the errno the call returned: the library keeps one text for
    // all threads, and a time-out leaves it as it was.
    void noteResult(int r)
    {
        // Cleared on every result, so a success erases an earlier failure. For r = -EIO the errno
        // text is strerror(EIO), and the library's text is kept only when it contains that text.
        transferError_.clear();
        if (r >= 0)
            return;
        const std::string errnoText = std::strerror(-r);
        const char* text = api_.strerror ? api_.strerror() : nullptr;
        transferError_ = text && std::strstr(text, errnoText.c_str()) ? text : errnoText;
    }

    LibUsb0Api api_;
    std::string transferError_;
    usb_dev_handle* handle_;
    UsbDeviceIdentity identity_;
    int timeoutMs_;
    bool claimed_ = false;
};

// For a bus dirname "003" and a device file "007", busNumber is 3 and location is "usb:003/007"; a
// null bus gives "usb:?/007".
UsbDeviceIdentity identityOf(const struct usb_bus* bus, const struct usb_device* dev)
{
    UsbDeviceIdentity id;
    if (bus)
        id.busNumber = std::atoi(bus->dirname);
    id.deviceAddress = dev->devnum;
    // libusb 0.1 knows no port chain: the bus and device file name.
    id.location = std::string("usb:") + (bus ? bus->dirname : "?") + "/" + dev->filename;
    return id;
}

bool isPermissionError(int negativeErrno)
{
    return negativeErrno == -EACCES || negativeErrno == -EPERM;
}

} // namespace

LibUsb0Api realLibUsb0Api()
{
    LibUsb0Api api{};
    api.init = &usb_init;
    api.findBusses = &usb_find_busses;
    api.findDevices = &usb_find_devices;
    api.getBusses = &usb_get_busses;
    api.open = &usb_open;
    api.setConfiguration = &usb_set_configuration;
    api.claimInterface = &usb_claim_interface;
    api.releaseInterface = &usb_release_interface;
    api.close = &usb_close;
    api.bulkWrite = &usb_bulk_write;
    api.bulkRead = &usb_bulk_read;
    api.strerror = &usb_strerror;
    return api;
}

LibUsbTransport::LibUsbTransport(TransportServices services, LibUsb0Api api, int timeoutMs)
    : TransportBackend(std::move(services)), api_(api), timeoutMs_(timeoutMs)
{
}

// Slot n is the n-th writer found. matches counts every writer, even those past kMaxDevices, for
// noteWritersFound. A slot that is already open makes the call return 0 before any configuring,
// and writers opened during the walk stay installed.
std::int32_t LibUsbTransport::OpenAllDevices()
{
    DeviceTable& table = services_.table;
    api_.init();
    api_.findBusses();
    api_.findDevices();

    int matches = 0;
    bool walkFailed = false;
    bool permissionReported = false;
    for (struct usb_bus* bus = api_.getBusses(); bus; bus = bus->next) {
        for (struct usb_device* dev = bus->devices; dev; dev = dev->next) {
            if (dev->descriptor.idVendor != kWriterVendor || dev->descriptor.idProduct != kWriterProduct)
                continue;
            const int n = matches++;
            if (n >= kMaxDevices)
                continue; // counted for the surplus line only
            if (table.isOpen(n)) {
                char text[64];
                std::snprintf(text, sizeof text, "USB Device Number <%d> is not NULL", n);
                services_.boxes.information(text);
                walkFailed = true;
                // Opening over the entry would lose the handle it holds.
                continue;
            }
            // Cleared so the EACCES test reads only this open. The hint is logged at most once per
            // call.
            errno = 0;
            usb_dev_handle* handle = api_.open(dev);
            if (!handle) {
                if (errno == EACCES && !permissionReported) {
                    logUsbPermissionHint(services_.log, dev->filename);
                    permissionReported = true;
                }
                continue;
            }
            table.install(n, std::make_unique<LibUsb0Device>(api_, handle, identityOf(bus, dev), timeoutMs_));
        }
    }
    noteWritersFound(matches);
    if (walkFailed)
        return 0;

    // With six writers and a kMaxDevices of 4, four slots are configured.
    table.deviceCount = matches < kMaxDevices ? matches : kMaxDevices;
    for (int i = 0; i < table.deviceCount; ++i) {
        auto device = std::dynamic_pointer_cast<LibUsb0Device>(table.device(i));
        // A writer the library could not open has no handle to configure.
        if (!device)
            return 0;
        const int r = device->configure();
        // A refusal closes only this slot; slots configured before it stay registered. A negative
        // errno of EACCES or EPERM also adds the permission hint.
        if (r < 0) {
            if (isPermissionError(r) && !permissionReported)
                logUsbPermissionHint(services_.log, ("number " + std::to_string(i)).c_str());
            table.close(i);
            return 0;
        }
        registerOpened(i);
    }
    return 1;
}
