/*
 * Opens writers through a WinUsbLayer and installs them in the shared device table. openMember is
 * the one path to a device: it looks the members up afresh, opens the k-th path, initializes the
 * interface, reads speed and pipe ids, and returns a WinUsbDevice holding the file and interface.
 * OpenAllDevices opens members from 0 upward through the base class's walk, and OpenDeviceAt
 * reopens one writer by its path into a given slot. Devices refer to the layer, so the destructor
 * closes every slot first.
 */
#include "usb/WinUsbTransport.h"

#include <cstdio>
#include <cstring>

#include "usb/UsbPermissionHint.h"

namespace {

class WinUsbDevice : public OpenedDevice {
public:
    WinUsbDevice(WinUsbLayer& layer, WinUsbLayer::File* file, WinUsbLayer::Interface* iface, int timeoutMs)
        : layer_(layer), file_(file), iface_(iface), timeoutMs_(timeoutMs)
    {
    }

    // Endpoint addresses from queryPipe; each is 0 until found, and again after close.
    std::uint8_t deviceSpeed = 0;
    std::uint8_t bulkInPipe = 0;
    std::uint8_t bulkOutPipe = 0;
    std::uint8_t interruptPipe = 0;

    std::int32_t write(const std::uint8_t* data, std::int32_t length) override
    {
        if (!iface_)
            return 0;
        // Set before every transfer: the layer may have been told otherwise since.
        layer_.setPipeTimeout(iface_, bulkOutPipe, static_cast<std::uint32_t>(timeoutMs_));
        std::int32_t n = 0;
        // A failed transfer gives 0 even when part of the data moved.
        return layer_.writePipe(iface_, bulkOutPipe, data, length, n) ? n : 0;
    }

    std::int32_t read(std::uint8_t* buffer, std::int32_t length) override
    {
        if (!iface_)
            return 0;
        layer_.setPipeTimeout(iface_, bulkInPipe, static_cast<std::uint32_t>(timeoutMs_));
        std::int32_t n = 0;
        return layer_.readPipe(iface_, bulkInPipe, buffer, length, n) ? n : 0;
    }

    // Frees the interface before the file it uses. A second call finds both null and returns true.
    bool close() override
    {
        if (iface_) {
            layer_.free(iface_);
            iface_ = nullptr;
            deviceSpeed = bulkInPipe = bulkOutPipe = interruptPipe = 0;
        }
        if (!file_)
            return true;
        const bool ok = layer_.closeFile(file_);
        file_ = nullptr;
        return ok;
    }

    // Null once the device is closed.
    void* notificationHandle() const override { return file_; }
    UsbDeviceIdentity identity() const override { return identity_; }
    std::string lastTransferError() const override { return iface_ ? layer_.pipeError(iface_) : std::string(); }

    WinUsbLayer::Interface* interface() const { return iface_; }
    UsbDeviceIdentity identity_;

private:
    WinUsbLayer& layer_;
    WinUsbLayer::File* file_;
    WinUsbLayer::Interface* iface_;
    int timeoutMs_;
};

} // namespace

WinUsbTransport::WinUsbTransport(TransportServices services, std::unique_ptr<WinUsbLayer> layer, int timeoutMs)
    : TransportBackend(std::move(services))
    , layer_(layer ? std::move(layer) : makeLibUsb1WinUsbLayer())
    , timeoutMs_(timeoutMs)
{
}

WinUsbTransport::~WinUsbTransport()
{
    // Opened devices refer to the layer; they must be gone before it is.
    for (int i = 0; i < kMaxDevices; ++i)
        services_.table.close(i);
}

std::unique_ptr<OpenedDevice> WinUsbTransport::openMember(int k)
{
    // A fresh lookup for every member, so a writer replugged meanwhile is found.
    const auto set = layer_->getClassDevs();
    if (!set)
        return nullptr;
    std::string path;
    if (!layer_->interfacePath(*set, k, path))
        return nullptr;
    char devicePath[260];
    // Paths longer than the buffer are cut to 259 characters, and devicePath keeps the cut text,
    // which OpenDeviceAt compares with the location. It is set before the open, so it names the
    // last path tried even on failure.
    std::snprintf(devicePath, sizeof devicePath, "%s", path.c_str());
    services_.table.devicePath = devicePath;
    std::printf("Attempting to open %s\n", devicePath);
    std::fflush(stdout);

    bool permissionDenied = false;
    WinUsbLayer::File* file = layer_->createFile(devicePath, permissionDenied);
    if (!file) {
        std::printf("FAILED to open %s\n", devicePath);
        std::fflush(stdout);
        if (permissionDenied)
            logUsbPermissionHint(services_.log, devicePath);
        return nullptr;
    }
    WinUsbLayer::Interface* iface = layer_->initialize(file);
    if (!iface) {
        layer_->closeFile(file);
        return nullptr;
    }
    auto device = std::make_unique<WinUsbDevice>(*layer_, file, iface, timeoutMs_);
    device->identity_ = layer_->identity(file);
    // The interface path names the bus and port chain.
    if (device->identity_.location.empty())
        device->identity_.location = path;
    int endpoints = 0;
    if (!layer_->queryDeviceSpeed(iface, device->deviceSpeed) || !layer_->queryInterfaceSettings(iface, endpoints)) {
        // The interface handle goes too: nothing would release it later.
        device->close();
        return nullptr;
    }
    // Example: bulk 0x01 and bulk 0x82 give out pipe 0x01 and in pipe 0x82, bit 7 marking IN. The
    // first control or isochronous endpoint ends the scan; control is also queryPipe's default for
    // a bad index.
    for (int j = 0; j < endpoints; ++j) {
        WinUsbPipeType type = WinUsbPipeType::Control;
        std::uint8_t id = 0;
        layer_->queryPipe(iface, j, type, id);
        if (type == WinUsbPipeType::Bulk) {
            if (id & 0x80)
                device->bulkInPipe = id;
            else
                device->bulkOutPipe = id;
        } else if (type == WinUsbPipeType::Interrupt) {
            device->interruptPipe = id;
        } else {
            break;
        }
    }
    layer_->flushPipe(iface, device->bulkInPipe);
    layer_->flushPipe(iface, device->bulkOutPipe);
    return device;
}

std::int32_t WinUsbTransport::OpenAllDevices()
{
    // A failed lookup counts as 0 writers. Each openMember looks the members up again, so member k
    // may differ from the set this count came from.
    int found = 0;
    if (const auto set = layer_->getClassDevs())
        found = layer_->memberCount(*set);
    return openWalkStoppingAtFirstFailure(found, [this](int k) { return openMember(k); });
}

// Returns 1 only when the writer at location is opened and installed. A bad or occupied slot, no
// matching path, or a failed open gives 0. Only the first member with that path is tried.
std::int32_t WinUsbTransport::OpenDeviceAt(std::int32_t index, const std::string& location)
{
    DeviceTable& table = services_.table;
    if (index < 0 || index >= kMaxDevices || table.isOpen(index))
        return 0;
    const auto set = layer_->getClassDevs();
    if (!set)
        return 0;
    const int found = layer_->memberCount(*set);
    for (int k = 0; k < found; ++k) {
        std::string path;
        if (!layer_->interfacePath(*set, k, path) || path != location)
            continue;
        auto device = openMember(k);
        // The members may have changed since the walk: only that writer counts.
        if (device && table.devicePath != location) {
            device->close();
            return 0;
        }
        return device && table.install(index, std::move(device)) ? 1 : 0;
    }
    return 0;
}
