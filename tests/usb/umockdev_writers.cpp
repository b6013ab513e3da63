/*
 * Emulates USB writers as usbdevfs device nodes inside a umockdev testbed, and gives that testbed
 * a private temporary folder that is removed when the program ends, even by a signal. Each
 * UmockdevWriterPort attaches an ioctl handler to its node and only then adds the device from a
 * udev-style text record. It then answers the host's usbdevfs ioctls: bulk OUT URBs are handed to
 * the EmulatedWriter when submitted, and bulk IN URBs are filled from the writer's replies when
 * the host reaps. URBs are kept per client under mutex_ and hold references until reaped,
 * discarded, dropped with their client or released by the destructor. After unplug() pending URBs
 * end with -ESHUTDOWN and can still be reaped; then ENODEV.
 */
#include "umockdev_writers.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <linux/usbdevice_fs.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// ---------------------------------------------------------------- the testbed's folder

namespace {

// nftw callback: std::remove deletes a file or an empty folder, and returning 0 keeps the walk
// going even when a removal fails.
int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    // Depth first: a folder comes after its contents.
    std::remove(path);
    return 0;
}

void removeTree(const char* path)
{
    // FTW_DEPTH gives contents before their folder, FTW_PHYS removes a symbolic link itself
    // instead of walking into its target, and 16 caps the descriptors the walk keeps open.
    nftw(path, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// A process that removes `path` once the program has ended, however it ended:
// it waits for the end of a pipe whose write end only the program holds (not
// across exec, so programs it starts do not keep the folder). Called before
// main(), while there is one thread.
void startWatcher(const char* path)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    const pid_t pid = fork();
    // The parent keeps only the write end; if fork failed it closes that too, and no watcher runs.
    if (pid != 0) {
        close(fds[0]);
        if (pid < 0)
            close(fds[1]);
        return;
    }
    // Out of the program's process group, so that a Ctrl-C or a kill of the
    // group ends the program but not the watcher; holding none of its files,
    // so that nobody waits for output from it.
    setpgid(0, 0);
    // Ignoring these keeps the watcher alive when the terminal closes or Ctrl-C reaches it.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd)
        dup2(null, fd);
    // Moves the pipe's read end to descriptor 3 so that closing everything from 4 upwards keeps
    // it.
    if (fds[0] != 3)
        dup2(fds[0], 3);
    // This also closes the inherited write end; if the watcher kept it, the read below would never
    // see the end of the pipe.
    if (close_range(4, ~0U, 0) != 0)
        for (int fd = 4; fd < 1024; ++fd)
            close(fd);
    for (;;) {
        char byte;
        // read returns 0 only once every write end is closed; EINTR retries, any other error also
        // ends the wait.
        const ssize_t n = read(3, &byte, 1);
        if (n == 0 || (n < 0 && errno != EINTR))
            break;
    }
    removeTree(path);
    // _exit keeps fork's copies of the parent's static destructors and stdio buffers from running
    // or being flushed a second time.
    _exit(0);
}

// Makes a unique folder, starts its watcher and points TMPDIR at it, so temporary folders GLib
// makes afterwards land inside and go with it.
class PrivateTmpDir {
public:
    PrivateTmpDir()
    {
        // mkdtemp replaces the Xs in place, so the name must be a writable array, not a literal.
        char path[] = "/tmp/kesto-umd-XXXXXX";
        if (!mkdtemp(path)) {
            std::fprintf(stderr, "cannot make a folder for the umockdev testbed: %s\n", std::strerror(errno));
            // On failure path_ stays empty: no watcher, TMPDIR unchanged, and path() returns an
            // empty string.
            return;
        }
        path_ = path;
        startWatcher(path);
        setenv("TMPDIR", path, 1);
    }

    ~PrivateTmpDir()
    {
        // Removal at a normal exit; the watcher's later walk then finds nothing, which is
        // harmless.
        if (!path_.empty())
            removeTree(path_.c_str());
    }

    // Not copyable, so exactly one object owns and removes the folder.
    PrivateTmpDir(const PrivateTmpDir&) = delete;
    PrivateTmpDir& operator=(const PrivateTmpDir&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Before main(), hence before anything asks GLib for the temporary folder.
[[maybe_unused]] const std::string& madeBeforeMain = testbedTmpDir();

} // namespace

const std::string& testbedTmpDir()
{
    // Made once on first call; the namespace-scope call above forces that first call during static
    // initialisation.
    static const PrivateTmpDir dir;
    return dir.path();
}

// ---------------------------------------------------------------- emulated writers

namespace {

// Reported to the host: transfers of any size, and reaping allowed after a disconnect, which
// unplug() relies on.
constexpr unsigned kCapabilities = USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;

// Two uppercase digits per byte, no separators: {0x12, 0x01} gives "1201".
std::string hex(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    char digits[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        text += digits;
    }
    return text;
}

void setInt(UMockdevIoctlData* data, std::size_t offset, int value)
{
    // Writes sizeof(int) bytes at `offset` into the client's copy of the struct.
    umockdev_ioctl_data_update(data, offset, reinterpret_cast<guint8*>(&value), sizeof value);
}

} // namespace

#ifndef KESTO_UMOCKDEV_REMOVE_SENDS_UEVENT
#error "the build says whether this umockdev sends a removal's uevent itself"
#endif

void removeFromTestbed(UMockdevTestbed* testbed, const std::string& sysPath)
{
#if !KESTO_UMOCKDEV_REMOVE_SENDS_UEVENT
    // Sent before the removal so the event goes out while the device is still in the testbed.
    umockdev_testbed_uevent(testbed, sysPath.c_str(), "remove");
#endif
    umockdev_testbed_remove_device(testbed, sysPath.c_str());
}

UmockdevWriterPort::UmockdevWriterPort(UMockdevTestbed* testbed, UsbPortSetup setup,
    std::shared_ptr<EmulatedWriter> writer)
    : testbed_(testbed)
    , setup_(setup)
    , writer_(std::move(writer))
{
    char node[64];
    // Bus 1, address 20 gives /dev/bus/usb/001/020 and
    // /sys/devices/pci0000:00/0000:00:14.0/usb1/1-20, the "1-<address>" port name.
    std::snprintf(node, sizeof node, "bus/usb/%03d/%03d", setup_.bus, setup_.address);
    devNode_ = std::string("/dev/") + node;
    char path[128];
    std::snprintf(path, sizeof path, "/devices/pci0000:00/0000:00:14.0/usb%d/%d-%d", setup_.bus, setup_.bus,
        setup_.address);
    sysPath_ = std::string("/sys") + path;

    // The device node's ioctl socket lies in the testbed's folder.
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    const std::string socketPath = std::string(root) + "/ioctl" + devNode_;
    g_free(root);
    // >= because sun_path must also hold the terminating NUL.
    if (socketPath.size() >= sizeof(sockaddr_un::sun_path))
        throw std::runtime_error("the testbed's folder is too deep for a unix socket: " + socketPath);

    // The handler must be in place before the device appears.
    handler_ = umockdev_ioctl_base_new();
    // Each callback gets `this` as its user data; the destructor disconnects by that data.
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&UmockdevWriterPort::onIoctl), this);
    g_signal_connect(handler_, "handle-read", G_CALLBACK(&UmockdevWriterPort::onRead), this);
    g_signal_connect(handler_, "client-vanished", G_CALLBACK(&UmockdevWriterPort::onVanished), this);
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_, devNode_.c_str(), handler_, &error)) {
        // The message is copied before g_clear_error frees it.
        const std::string why = error ? error->message : "attach_ioctl failed";
        g_clear_error(&error);
        throw std::runtime_error(why);
    }

    const std::string desc = hex(descriptors());
    // The descriptors are 50 bytes, 100 hex digits, written twice, so the record fits well within
    // 4096 bytes.
    char text[4096];
    // P is the sysfs path, N the node with its contents in hex, E properties, A attributes and H a
    // binary attribute in hex; PRODUCT's %x drops leading zeros, so 0x0018 appears as "18".
    std::snprintf(text, sizeof text,
        "P: %s\n"
        "N: %s=%s\n"
        "E: SUBSYSTEM=usb\n"
        "E: DEVTYPE=usb_device\n"
        "E: DEVNAME=%s\n"
        "E: BUSNUM=%03d\n"
        "E: DEVNUM=%03d\n"
        "E: PRODUCT=%x/%x/100\n"
        "A: idVendor=%04x\n"
        "A: idProduct=%04x\n"
        "A: busnum=%d\n"
        "A: devnum=%d\n"
        "A: speed=480\n"
        "A: bConfigurationValue=1\n"
        "A: bNumConfigurations=1\n"
        "H: descriptors=%s\n",
        path, node, desc.c_str(), devNode_.c_str(), setup_.bus, setup_.address, setup_.vendor, setup_.product,
        setup_.vendor, setup_.product, setup_.bus, setup_.address, desc.c_str());
    if (!umockdev_testbed_add_from_string(testbed_, text, &error)) {
        const std::string why = error ? error->message : "add_from_string failed";
        g_clear_error(&error);
        throw std::runtime_error(why);
    }
}

int UmockdevWriterPort::freshAddress()
{
    static std::mutex mutex;
    static int next = 20;
    std::lock_guard lock(mutex);
    // Hands out 20 to 127 and then starts again at 20, so after 108 calls addresses repeat; the
    // mutex gives concurrent callers distinct values.
    const int address = next;
    next = next >= 127 ? 20 : next + 1;
    return address;
}

UmockdevWriterPort::~UmockdevWriterPort()
{
    // Harmless if already unplugged; pending URBs are ended before the handler goes away.
    unplug();
    umockdev_testbed_detach_ioctl(testbed_, devNode_.c_str(), nullptr);
    // No request is being answered once the handler is detached.
    g_signal_handlers_disconnect_by_data(handler_, this);
    g_object_unref(handler_);
    std::lock_guard lock(mutex_);
    // Releases the references of URBs never reaped by a client that is still connected.
    for (auto& [client, urbs] : urbs_)
        for (Urb& urb : urbs)
            release(urb);
    urbs_.clear();
}

void UmockdevWriterPort::unplug()
{
    {
        std::lock_guard lock(mutex_);
        // A second unplug does nothing.
        if (!plugged_)
            return;
        plugged_ = false;
        // The kernel ends what is in flight; the host reaps it, then ENODEV.
        for (auto& [client, urbs] : urbs_) {
            for (Urb& urb : urbs) {
                // Results already set are kept; a later reap returns each of these URBs, then
                // ENODEV.
                if (!urb.done) {
                    urb.done = true;
                    urb.status = -ESHUTDOWN;
                    urb.actualLength = 0;
                }
            }
        }
    }
    if (writer_)
        writer_->unplug();
    removeFromTestbed(testbed_, sysPath_);
    // The testbed keeps the device node of a removed device; libusb 0.1 lists
    // the node folder, so the node goes too.
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    // Removes the node file under the root folder; a failure is ignored.
    std::remove((std::string(root) + devNode_).c_str());
    g_free(root);
}

int UmockdevWriterPort::configurationSet() const
{
    // Read under mutex_ because the ioctl callbacks change these values while holding it.
    std::lock_guard lock(mutex_);
    return configuration_;
}

int UmockdevWriterPort::interfacesClaimed() const
{
    std::lock_guard lock(mutex_);
    return claimed_;
}

int UmockdevWriterPort::timesClaimed() const
{
    std::lock_guard lock(mutex_);
    return claims_;
}

std::set<unsigned long> UmockdevWriterPort::unknownRequests() const
{
    std::lock_guard lock(mutex_);
    return unknown_;
}

std::vector<std::uint8_t> UmockdevWriterPort::descriptors() const
{
    // Descriptors are little-endian: vendor 0x2F1A gives vl 0x1A, vh 0x2F.
    const std::uint8_t vl = std::uint8_t(setup_.vendor & 0xFF), vh = std::uint8_t(setup_.vendor >> 8);
    const std::uint8_t pl = std::uint8_t(setup_.product & 0xFF), ph = std::uint8_t(setup_.product >> 8);
    std::vector<std::uint8_t> d = {
        // device: USB 2.0, 64-byte control endpoint, one configuration
        0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40, vl, vh, pl, ph, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
        // configuration 1: one interface, bus powered
        0x09, 0x02, 0x20, 0x00, 0x01, 0x01, 0x00, 0x80, 0x32,
        // interface 0: two bulk endpoints, vendor class
        0x09, 0x04, 0x00, 0x00, 0x02, 0xFF, 0x00, 0x00, 0x00,
    };
    // Endpoint 0x01 OUT and 0x82 IN, both bulk (0x02) with 512-byte packets (0x00, 0x02).
    const std::vector<std::uint8_t> out = { 0x07, 0x05, 0x01, 0x02, 0x00, 0x02, 0x00 };
    const std::vector<std::uint8_t> in = { 0x07, 0x05, 0x82, 0x02, 0x00, 0x02, 0x00 };
    const auto& first = setup_.inEndpointFirst ? in : out;
    const auto& second = setup_.inEndpointFirst ? out : in;
    d.insert(d.end(), first.begin(), first.end());
    d.insert(d.end(), second.begin(), second.end());
    return d;
}

// ---------------------------------------------------------------- requests

gboolean UmockdevWriterPort::onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    auto* port = static_cast<UmockdevWriterPort*>(self);
    std::lock_guard lock(port->mutex_);
    // handle() completes the client on every path, so TRUE marks the request as answered.
    port->handle(client);
    return TRUE;
}

// A read of the node gives the descriptors, as usbdevfs does.
gboolean UmockdevWriterPort::onRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    auto* port = static_cast<UmockdevWriterPort*>(self);
    std::lock_guard lock(port->mutex_);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    const std::vector<std::uint8_t> all = port->descriptors();
    // Offsets are kept per client, like a file position: 50 bytes read 32 at a time give 32, 18,
    // then 0 for end of file.
    std::size_t& offset = port->readOffsets_[client];
    const std::size_t wanted = arg->data_len > 0 ? std::size_t(arg->data_len) : 0;
    const std::size_t n = offset < all.size() ? std::min(wanted, all.size() - offset) : 0;
    if (n > 0)
        umockdev_ioctl_data_update(arg, 0, const_cast<guint8*>(all.data() + offset), gint(n));
    offset += n;
    umockdev_ioctl_client_complete(client, glong(n), 0);
    return TRUE;
}

void UmockdevWriterPort::onVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    auto* port = static_cast<UmockdevWriterPort*>(self);
    std::lock_guard lock(port->mutex_);
    // The host closed the node: its URBs' references are dropped and its read position forgotten.
    if (auto it = port->urbs_.find(client); it != port->urbs_.end()) {
        for (Urb& urb : it->second)
            release(urb);
        port->urbs_.erase(it);
    }
    port->readOffsets_.erase(client);
}

void UmockdevWriterPort::handle(UMockdevIoctlClient* client)
{
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // Read once per process, on the first request.
    static const bool trace = std::getenv("KESTO_UMOCKDEV_TRACE") != nullptr;
    if (trace)
        std::fprintf(stderr, "umockdev %s: request 0x%lx\n", devNode_.c_str(), request);
    auto answer = [client](long result, int error) { umockdev_ioctl_client_complete(client, result, error); };

    // Completed transfers can still be reaped after a removal.
    if (!plugged_ && request != USBDEVFS_REAPURB && request != USBDEVFS_REAPURBNDELAY)
        return answer(-1, ENODEV);

    switch (request) {
    case USBDEVFS_SUBMITURB:
        return submit(client, arg);
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
        return reap(client, arg);
    case USBDEVFS_DISCARDURB:
        return discard(client, arg);
    case USBDEVFS_SETCONFIGURATION: {
        // Reads the host's unsigned; configuration_ keeps even a rejected value, because only
        // configuration 1 exists.
        UMockdevIoctlData* value = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned), nullptr);
        if (!value)
            return answer(-1, EFAULT);
        configuration_ = int(*reinterpret_cast<unsigned*>(value->data));
        return answer(configuration_ == 1 ? 0 : -1, configuration_ == 1 ? 0 : EINVAL);
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_DISCONNECT_CLAIM:
        // claimed_ counts claims held now, claims_ all claims ever: claim, release, claim gives 1
        // and 2.
        ++claimed_;
        ++claims_;
        // Taking the interface starts a new session with the writer, as the
        // pipe flush does on the other platform.
        if (writer_)
            writer_->hostOpen();
        return answer(0, 0);
    case USBDEVFS_RELEASEINTERFACE:
        --claimed_;
        return answer(0, 0);
    case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData* value = umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), nullptr);
        if (!value)
            return answer(-1, EFAULT);
        std::uint32_t caps = kCapabilities;
        umockdev_ioctl_data_update(value, 0, reinterpret_cast<guint8*>(&caps), sizeof caps);
        return answer(0, 0);
    }
    case USBDEVFS_CONNECTINFO: {
        UMockdevIoctlData* value = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_connectinfo), nullptr);
        if (!value)
            return answer(-1, EFAULT);
        usbdevfs_connectinfo info{};
        info.devnum = unsigned(setup_.address);
        // 0 means the device is not low speed.
        info.slow = 0;
        umockdev_ioctl_data_update(value, 0, reinterpret_cast<guint8*>(&info), sizeof info);
        return answer(0, 0);
    }
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESETEP:
        // Clearing a halt or resetting an endpoint succeeds without doing anything.
        return answer(0, 0);
    case USBDEVFS_GETDRIVER:
    case USBDEVFS_IOCTL:
        // No kernel driver is bound, and there is no hub behind this device.
        return answer(-1, ENODATA);
    default:
        // Kept so a test can see what the host asked that is not emulated; ENOTTY means the ioctl
        // is not supported.
        unknown_.insert(request);
        return answer(-1, ENOTTY);
    }
}

void UmockdevWriterPort::submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg)
{
    UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    if (!urbData) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    const auto* urb = reinterpret_cast<const usbdevfs_urb*>(urbData->data);
    Urb record;
    record.in = (urb->endpoint & 0x80) != 0;
    if (urb->buffer_length > 0) {
        // The data buffer is resolved through the pointer field inside the URB, at its offset in
        // the struct.
        record.buffer = umockdev_ioctl_data_resolve(urbData, offsetof(usbdevfs_urb, buffer),
            std::size_t(urb->buffer_length), nullptr);
        if (!record.buffer) {
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return;
        }
        // The references keep both objects alive until reap() writes the status and hands back the
        // URB's address.
        g_object_ref(record.buffer);
    }
    record.urb = urbData;
    g_object_ref(record.urb);

    if (urb->type != USBDEVFS_URB_TYPE_BULK) {
        // The writer only speaks on its bulk pipes.
        record.done = true;
        // Ends at once like a stalled pipe; it is still queued so the host reaps it.
        record.status = -EPIPE;
    } else if (!record.in && writer_ && record.buffer) {
        // A write the writer does not take stays in flight until the host
        // gives up on it, as a NAKed transfer does.
        const int taken = writer_->hostWrite(record.buffer->data, record.buffer->data_len);
        if (taken > 0) {
            record.done = true;
            record.actualLength = taken;
        }
    }
    urbs_[client].push_back(record);
    // Submission always succeeds; results come only through a reap.
    umockdev_ioctl_client_complete(client, 0, 0);
}

bool UmockdevWriterPort::finishOne(UrbList& urbs, Urb& finished)
{
    // Goes in submit order; the first finished URB is returned, so a done OUT ahead of a pending
    // IN comes back without reading from the writer.
    for (auto it = urbs.begin(); it != urbs.end(); ++it) {
        if (!it->done && it->in && writer_ && it->buffer) {
            std::vector<std::uint8_t> reply(std::size_t(it->buffer->data_len));
            // A zero timeout never waits; with no reply yet, the IN URB stays pending.
            const int n = writer_->hostRead(reply.data(), int(reply.size()), std::chrono::milliseconds(0));
            if (n > 0) {
                umockdev_ioctl_data_update(it->buffer, 0, reply.data(), n);
                it->done = true;
                it->actualLength = n;
            }
        }
        if (it->done) {
            finished = *it;
            urbs.erase(it);
            return true;
        }
    }
    return false;
}

void UmockdevWriterPort::reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg)
{
    // Creates an empty list for a client seen for the first time.
    UrbList& urbs = urbs_[client];
    Urb finished;
    if (!finishOne(urbs, finished)) {
        // Both reap requests come here, so a blocking reap does not block either: EAGAIN while
        // plugged, ENODEV after unplug.
        umockdev_ioctl_client_complete(client, -1, plugged_ ? EAGAIN : ENODEV);
        return;
    }
    setInt(finished.urb, offsetof(usbdevfs_urb, status), finished.status);
    setInt(finished.urb, offsetof(usbdevfs_urb, actual_length), finished.actualLength);
    // The host gets back the address of its own URB.
    UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
    // set_ptr writes the host-side address of the host's URB, not this process's pointer.
    if (!slot || !umockdev_ioctl_data_set_ptr(slot, 0, finished.urb)) {
        release(finished);
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    // The record already left the list, so its references are dropped here.
    release(finished);
    umockdev_ioctl_client_complete(client, 0, 0);
}

void UmockdevWriterPort::discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg)
{
    // The argument is the URB's own address.
    const auto address = *reinterpret_cast<const gulong*>(arg->data);
    for (Urb& urb : urbs_[client]) {
        // Only a pending URB matches; an already finished or unknown one gets EINVAL.
        if (urb.urb->client_addr == address && !urb.done) {
            urb.done = true;
            // The discarded URB is then returned by a later reap with -ENOENT and no data.
            urb.status = -ENOENT;
            urb.actualLength = 0;
            umockdev_ioctl_client_complete(client, 0, 0);
            return;
        }
    }
    umockdev_ioctl_client_complete(client, -1, EINVAL);
}

void UmockdevWriterPort::release(Urb& urb)
{
    if (urb.buffer)
        g_object_unref(urb.buffer);
    if (urb.urb)
        g_object_unref(urb.urb);
    // Cleared pointers make a second release of the same record do nothing.
    urb.buffer = urb.urb = nullptr;
}
