// The current-platform back end against a fake WinUSB-style layer: member
// walk, pipe scan, failures in the middle of opening, close rules, time-outs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "recording.h"
#include "usb/WinUsbTransport.h"

namespace {

// Names the open step at which a fake member fails; None lets every step succeed.
enum class FailAt { None, CreateFile, Initialize, Speed, Settings };

struct FakeMember {
    std::vector<std::pair<WinUsbPipeType, std::uint8_t>> pipes{
        {WinUsbPipeType::Bulk, 0x01}, {WinUsbPipeType::Bulk, 0x82}};
    FailAt failAt = FailAt::None;
    bool permissionDenied = false;
    bool refuseClose = false;
};

// Shared by the test and the fake layer: calls records each layer call in order, openFiles and
// openInterfaces count live handles to catch leaks, and transferOk and transferBytes script every
// read and write.
struct FakeState {
    std::vector<FakeMember> members;
    std::vector<std::string> calls;
    int openFiles = 0;
    int openInterfaces = 0;
    bool transferOk = true;
    std::int32_t transferBytes = 0;
};

class FakeLayer : public WinUsbLayer {
public:
    explicit FakeLayer(FakeState& s) : s_(s) {}

    // A non-null dummy pointer with a do-nothing deleter, so the shared pointer never frees it.
    DeviceSetPtr getClassDevs() override { return std::shared_ptr<DeviceSet>(reinterpret_cast<DeviceSet*>(1), [](DeviceSet*) {}); }
    int memberCount(const DeviceSet&) override { return static_cast<int>(s_.members.size()); }
    bool interfacePath(const DeviceSet&, int k, std::string& path) override
    {
        // Past the last member there is no path.
        if (k >= static_cast<int>(s_.members.size()))
            return false;
        path = "usb:1-" + std::to_string(k + 1);
        return true;
    }
    File* createFile(const std::string& path, bool& permissionDenied) override
    {
        // substr(6) drops the six characters of "usb:1-", so "usb:1-2" gives 2 and member 1.
        const int k = std::stoi(path.substr(6)) - 1;
        s_.calls.push_back("open " + std::to_string(k));
        const FakeMember& m = s_.members[static_cast<std::size_t>(k)];
        permissionDenied = m.permissionDenied;
        // A permission-denied member also fails, but sets the flag first so the back end can tell
        // the two failures apart.
        if (m.failAt == FailAt::CreateFile || m.permissionDenied)
            return nullptr;
        ++s_.openFiles;
        // The handle carries k + 1 so member 0 is non-null; index() undoes this.
        return reinterpret_cast<File*>(std::intptr_t(k + 1));
    }
    bool closeFile(File* f) override
    {
        s_.calls.push_back("closefile " + std::to_string(index(f)));
        // Counted down even when the close is refused, so openFiles falls on every call, not only
        // on successes.
        --s_.openFiles;
        return !member(f).refuseClose;
    }
    Interface* initialize(File* f) override
    {
        if (member(f).failAt == FailAt::Initialize)
            return nullptr;
        ++s_.openInterfaces;
        // The interface reuses the file's encoded value, so index() and member() work on either.
        return reinterpret_cast<Interface*>(f);
    }
    void free(Interface* i) override
    {
        s_.calls.push_back("free " + std::to_string(index(i)));
        --s_.openInterfaces;
    }
    bool queryDeviceSpeed(Interface* i, std::uint8_t& speed) override
    {
        speed = 3;
        return member(i).failAt != FailAt::Speed;
    }
    bool queryInterfaceSettings(Interface* i, int& count) override
    {
        // The pipe count is set even when the query fails.
        count = static_cast<int>(member(i).pipes.size());
        return member(i).failAt != FailAt::Settings;
    }
    void queryPipe(Interface* i, int j, WinUsbPipeType& type, std::uint8_t& id) override
    {
        type = member(i).pipes[static_cast<std::size_t>(j)].first;
        id = member(i).pipes[static_cast<std::size_t>(j)].second;
    }
    void flushPipe(Interface* i, std::uint8_t id) override
    {
        s_.calls.push_back("flush " + std::to_string(index(i)) + " " + std::to_string(id));
    }
    void setPipeTimeout(Interface*, std::uint8_t id, std::uint32_t ms) override
    {
        s_.calls.push_back("timeout " + std::to_string(id) + " " + std::to_string(ms));
    }
    bool writePipe(Interface*, std::uint8_t id, const std::uint8_t*, std::int32_t, std::int32_t& n) override
    {
        s_.calls.push_back("write " + std::to_string(id));
        // Only the scripted count and result come back; the buffer is left untouched.
        n = s_.transferBytes;
        return s_.transferOk;
    }
    bool readPipe(Interface*, std::uint8_t id, std::uint8_t*, std::int32_t, std::int32_t& n) override
    {
        s_.calls.push_back("read " + std::to_string(id));
        n = s_.transferBytes;
        return s_.transferOk;
    }
    UsbDeviceIdentity identity(File* f) override
    {
        UsbDeviceIdentity id;
        id.busNumber = 1;
        // Address is index + 10, so member 1 reports 11 and a test sees which file the identity
        // came from.
        id.deviceAddress = index(f) + 10;
        return id;
    }

private:
    template <class H> static int index(H* h) { return static_cast<int>(reinterpret_cast<std::intptr_t>(h)) - 1; }
    template <class H> FakeMember& member(H* h) { return s_.members[static_cast<std::size_t>(index(h))]; }
    FakeState& s_;
};

struct WinUsbFixture : testing::Test {
    FakeState state;
    DeviceTable table;
    RecordingBoxes boxes;
    RecordingLog log;
    std::vector<void*> registered;

    void SetUp() override
    {
        // Turns each refused close into a box naming its entry, as the close tests expect.
        table.setCloseFailureHandler([this](int index) {
            boxes.information("No.<" + std::to_string(index) + "> USB Device Close Error!");
        });
    }
    // Each back end gets a new fake layer over the same state and table; the default time-out is
    // the one the pipe-scan test expects as 6000.
    std::unique_ptr<WinUsbTransport> backend(int timeoutMs = kTransferTimeoutMs)
    {
        return std::make_unique<WinUsbTransport>(
            TransportServices{table, boxes, log, [this](void* h) { registered.push_back(h); }},
            std::make_unique<FakeLayer>(state), timeoutMs);
    }
};

TEST_F(WinUsbFixture, TwoWritersAreOpenedFlushedAndRegisteredWithPathsOnStandardOutput)
{
    state.members.resize(2);
    auto b = backend();
    // The back end prints each path to standard output, so the output is captured to compare it.
    testing::internal::CaptureStdout();
    EXPECT_EQ(b->OpenAllDevices(), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Attempting to open usb:1-1\nAttempting to open usb:1-2\n");
    EXPECT_EQ(table.deviceCount, 2);
    EXPECT_EQ(registered.size(), 2u);
    // The table keeps the path of the last member opened.
    EXPECT_EQ(table.devicePath, "usb:1-2");
    EXPECT_EQ(table.device(1)->identity().deviceAddress, 11);
    // Per member: open, then flush IN pipe 130 (0x82) before OUT pipe 1.
    const std::vector<std::string> expected{"open 0", "flush 0 130", "flush 0 1", "open 1", "flush 1 130", "flush 1 1"};
    EXPECT_EQ(state.calls, expected) << "IN pipe flushed before OUT";
    EXPECT_TRUE(log.lines().empty()) << "path diagnostics never reach the log";
}

TEST_F(WinUsbFixture, NoWriterFailsWithCountZero)
{
    auto b = backend();
    // Set beforehand to show the walk resets the count even when it finds nothing.
    table.deviceCount = 3;
    EXPECT_EQ(b->OpenAllDevices(), 0);
    EXPECT_EQ(table.deviceCount, 0);
}

TEST_F(WinUsbFixture, PipeScanFindsInByBitSevenAndStopsAtOtherTypes)
{
    using P = WinUsbPipeType;
    const struct {
        const char* name;
        std::vector<std::pair<P, std::uint8_t>> pipes;
        int in, out;
    } cases[] = {
        {"IN listed first", {{P::Bulk, 0x81}, {P::Bulk, 0x02}}, 0x81, 0x02},
        {"interrupt between", {{P::Bulk, 0x03}, {P::Interrupt, 0x84}, {P::Bulk, 0x85}}, 0x85, 0x03},
        {"isochronous ends the scan", {{P::Bulk, 0x01}, {P::Isochronous, 0x83}, {P::Bulk, 0x82}}, 0, 0x01},
    };
    // State and back end are rebuilt per case; in "interrupt between", bulk 0x03 is OUT, interrupt
    // 0x84 is skipped and bulk 0x85 is IN; in the isochronous case the scan stops before 0x82, so
    // IN stays 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state = FakeState{};
        state.members.resize(1);
        state.members[0].pipes = c.pipes;
        auto b = backend();
        testing::internal::CaptureStdout();
        ASSERT_EQ(b->OpenAllDevices(), 1);
        // Discarded; only the call record matters here.
        testing::internal::GetCapturedStdout();
        std::uint8_t buffer[4]{};
        b->ReadDevice(0, buffer, 4);
        b->WriteDevice(0, buffer, 4);
        // The last four calls show a time-out set on each pipe right before its transfer.
        const std::vector<std::string> tail(state.calls.end() - 4, state.calls.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"timeout " + std::to_string(c.in) + " 6000",
                            "read " + std::to_string(c.in), "timeout " + std::to_string(c.out) + " 6000",
                            "write " + std::to_string(c.out)}));
        // The table outlives each case, so entry 0 is closed; otherwise the next walk would stop
        // at an occupied entry.
        b->CloseDevice(0);
    }
}

// Member 1 fails at each open step in turn: member 0 stays open and member 2 is never tried; only
// the CreateFile failure prints the FAILED line.
TEST_F(WinUsbFixture, AMemberFailingToOpenEndsTheWalkAndLeavesNothingOpen)
{
    const struct {
        FailAt at;
        const char* stdoutTail;
    } cases[] = {
        {FailAt::CreateFile, "FAILED to open usb:1-2\n"},
        {FailAt::Initialize, "Attempting to open usb:1-2\n"},
        {FailAt::Speed, "Attempting to open usb:1-2\n"},
        {FailAt::Settings, "Attempting to open usb:1-2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.at));
        state = FakeState{};
        state.members.resize(3);
        state.members[1].failAt = c.at;
        // The fixture outlives the loop, so registrations from the previous case are dropped.
        registered.clear();
        auto b = backend();
        testing::internal::CaptureStdout();
        EXPECT_EQ(b->OpenAllDevices(), 1);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.substr(out.size() - std::strlen(c.stdoutTail)), c.stdoutTail);
        EXPECT_EQ(table.deviceCount, 1);
        EXPECT_EQ(registered.size(), 1u);
        EXPECT_FALSE(table.isOpen(2)) << "members after the failure are not opened";
        EXPECT_EQ(state.openFiles, 1);
        // Member 1's file and interface are already released, so only member 0's remain.
        EXPECT_EQ(state.openInterfaces, 1) << "the failed member's interface is released at once";
        b->CloseDevice(0);
        EXPECT_EQ(state.openFiles, 0);
        EXPECT_EQ(state.openInterfaces, 0);
    }
    // A failure partway through opening shows no box.
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(WinUsbFixture, OccupiedEntryShowsItsBoxAndStops)
{
    state.members.resize(2);
    auto b = backend();
    testing::internal::CaptureStdout();
    ASSERT_EQ(b->OpenAllDevices(), 1);
    // With entry 0 still open, the next walk meets it at once, shows its box and returns 0,
    // leaving entry 1 closed.
    b->CloseDevice(1);
    EXPECT_EQ(b->OpenAllDevices(), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(boxes.shown(), std::vector<std::string>{"USB Device Number <0> is not INVALID_HANDLE_VALUE"});
    EXPECT_FALSE(table.isOpen(1));
}

TEST_F(WinUsbFixture, TransfersSetTheTimeOutEachTimeAndFailuresGiveZero)
{
    state.members.resize(1);
    auto b = backend(40);
    testing::internal::CaptureStdout();
    ASSERT_EQ(b->OpenAllDevices(), 1);
    testing::internal::GetCapturedStdout();
    std::uint8_t buffer[16]{};
    state.transferBytes = 7;
    EXPECT_EQ(b->ReadDevice(0, buffer, 16), 7) << "a short reply gives its length";
    EXPECT_EQ(b->ReadDevice(0, buffer, 16), 7);
    // 130 is the IN pipe; each of the two reads set the 40 ms time-out again.
    EXPECT_EQ(std::count(state.calls.begin(), state.calls.end(), "timeout 130 40"), 2);
    state.transferOk = false;
    EXPECT_EQ(b->ReadDevice(0, buffer, 16), 0);
    EXPECT_EQ(b->WriteDevice(0, buffer, 16), 0);
    b->CloseDevice(0);
    // A closed entry gives 0 without calling the layer.
    EXPECT_EQ(b->ReadDevice(0, buffer, 16), 0);
}

TEST_F(WinUsbFixture, CloseFreesTheInterfaceThenTheFileAndARefusalShowsItsBox)
{
    state.members.resize(2);
    state.members[1].refuseClose = true;
    auto b = backend();
    testing::internal::CaptureStdout();
    ASSERT_EQ(b->OpenAllDevices(), 1);
    testing::internal::GetCapturedStdout();
    state.calls.clear();
    // Entry 7 is open in neither table nor layer, so no call is recorded.
    b->CloseDevice(7);
    b->CloseDevice(0);
    b->CloseDevice(1);
    // The second close of entry 1 finds it already closed, so neither another call nor a second
    // box follows.
    b->CloseDevice(1);
    EXPECT_EQ(state.calls, (std::vector<std::string>{"free 0", "closefile 0", "free 1", "closefile 1"}));
    EXPECT_EQ(boxes.shown(), std::vector<std::string>{"No.<1> USB Device Close Error!"});
}

// A refused open prints both lines, returns 0 and writes one log line that mentions the udev rule.
TEST_F(WinUsbFixture, PermissionDeniedTellsHowToInstallTheUdevRule)
{
    state.members.resize(1);
    state.members[0].permissionDenied = true;
    auto b = backend();
    testing::internal::CaptureStdout();
    EXPECT_EQ(b->OpenAllDevices(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Attempting to open usb:1-1\nFAILED to open usb:1-1\n");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.texts()[0].find("udev rule"), std::string::npos);
}

} // namespace
