/*
 * Carries the operations every back end shares. Transfers and closing go straight to the device
 * table, and bindTransport wraps a back end into a UsbTransport of lambdas.
 * openWalkStoppingAtFirstFailure fills entries in order, logs surplus writers and registers each
 * opened one for removal notices.
 */
#include "transport/TransportBackend.h"

#include <cstdio>
#include <string>

#include "core/MessageBoxes.h"
#include "core/MessageLog.h"

namespace {

std::string boxText(const char* format, int index)
{
    char text[128];
    std::snprintf(text, sizeof text, format, index);
    return text;
}

} // namespace

UsbTransport bindTransport(TransportBackend& backend)
{
    UsbTransport t;
    // Each lambda holds the back end by reference and calls through its virtual functions, so a
    // subclass's overrides are what the table reaches.
    t.OpenAllDevices = [&backend] { return backend.OpenAllDevices(); };
    t.CloseDevice = [&backend](std::int32_t i) { backend.CloseDevice(i); };
    t.WriteDevice = [&backend](std::int32_t i, const std::uint8_t* d, std::int32_t n) {
        return backend.WriteDevice(i, d, n);
    };
    t.ReadDevice = [&backend](std::int32_t i, std::uint8_t* b, std::int32_t n) {
        return backend.ReadDevice(i, b, n);
    };
    t.TransferError = [&backend](std::int32_t i) { return backend.table().transferError(i); };
    return t;
}

BackendKind backendForOsVersion(std::int32_t osVersionCode)
{
    // Codes 1998 to 2000 inclusive give LibUsb: 1999 selects LibUsb, while 1997 or 2001 selects
    // WinUsb.
    return osVersionCode >= 1998 && osVersionCode <= 2000 ? BackendKind::LibUsb : BackendKind::WinUsb;
}

TransportBackend::TransportBackend(TransportServices services)
    : services_(std::move(services))
{
}

std::int32_t TransportBackend::OpenDeviceAt(std::int32_t, const std::string&)
{
    // Failure by default, for back ends whose canOpenOne stays false.
    return 0;
}

void TransportBackend::CloseDevice(std::int32_t index)
{
    services_.table.close(index);
}

std::int32_t TransportBackend::WriteDevice(std::int32_t index, const std::uint8_t* data, std::int32_t length)
{
    return services_.table.write(index, data, length);
}

std::int32_t TransportBackend::ReadDevice(std::int32_t index, std::uint8_t* buffer, std::int32_t length)
{
    return services_.table.read(index, buffer, length);
}

void TransportBackend::noteWritersFound(int found)
{
    services_.table.writersFound = found;
    const int surplus = found > kMaxDevices ? found - kMaxDevices : 0;
    // Example: 13 found logs 3 once; 13 again is silent; 12 logs 2. Dropping to 10 or fewer resets
    // the count to 0, so a later 13 logs again.
    if (surplus > 0 && surplus != lastSurplus_) {
        services_.log.LogColored(kLogErrorColor,
            "Maximum Contact Devices are 10! %d more writer(s) connected and not used.\r\n", surplus);
    }
    lastSurplus_ = surplus;
}

void TransportBackend::registerOpened(int index)
{
    if (!services_.registerDeviceInfo)
        return;
    if (auto device = services_.table.device(index))
        services_.registerDeviceInfo(device->notificationHandle());
}

std::int32_t TransportBackend::openWalkStoppingAtFirstFailure(int found, const OpenMember& open)
{
    noteWritersFound(found);
    DeviceTable& table = services_.table;
    int opened = 0;
    // Example: 4 found and writer 2 fails to open, so entries 0 and 1 stay open, deviceCount is 2
    // and the result is 1. If writer 0 fails, the result is 0 and deviceCount is 0.
    for (int k = 0; k < found && k < kMaxDevices; ++k) {
        if (table.isOpen(k)) {
            services_.boxes.information(boxText("USB Device Number <%d> is not INVALID_HANDLE_VALUE", k));
            break;
        }
        auto device = open(k);
        if (!device || !table.install(k, std::move(device)))
            break;
        registerOpened(k);
        ++opened;
    }
    table.deviceCount = opened;
    return opened > 0 ? 1 : 0;
}
