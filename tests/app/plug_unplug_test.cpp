// Writers plugged in and out while the main window runs, on the emulated bus
// and its notifier.

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

#include "EmulatedNotifier.h"
#include "EmulatedTransport.h"
#include "widgets/ContactList.h"
#include "app/MainWindow.h"
#include "widgets/MessageLogPane.h"
#include "pages/CTab_ConfigSave.h"
#include "pages/CTab_KestoFormat.h"
#include "pane_contents.h"
#include "recording.h"
#include "test_support.h"
#include "held_operation.h"
#include "window_rig.h"

using namespace std::chrono_literals;

namespace {

constexpr Rgb kBlue = rgb(0, 128, 255);
constexpr Rgb kDarkBlue = rgb(0, 0, 139);
constexpr Rgb kRed = rgb(199, 21, 133);
const QString kMark = QString::fromUtf8("\xE2\x98\x9E"); // the code page's A2 D1

// One log paragraph reduced to what the tests compare: the text of all its runs joined, and only
// the first run's colour, so a line with the right words in another colour still fails equality.
struct Line {
    QString text;
    Rgb color;
    bool operator==(const Line&) const = default;
};

// Lets gtest print a Line in failure messages; the colour goes out in hex and the stream is put
// back to decimal, so later numbers in the same message print normally.
std::ostream& operator<<(std::ostream& os, const Line& line)
{
    return os << "{\"" << line.text.toStdString() << "\", " << std::hex << line.color << std::dec << "}";
}

// Builds on WindowRig; it remembers how many log lines existed once start-up ended, so the tests
// can look only at what a plug, unplug or event wrote afterwards.
class PlugUnplugTest : public WindowRig {
protected:
    // Returns a fresh emulated writer already in the given contact mode; nothing here puts it on
    // the bus.
    std::shared_ptr<EmulatedWriter> writer(ContactMode mode = ContactMode::Normal)
    {
        auto w = std::make_shared<EmulatedWriter>();
        w->setContactMode(mode);
        return w;
    }

    // The setUp callback gets the emulated notifier before the window starts, so a test can make
    // registrations fail or notifications unavailable; startLines is taken after start, which
    // leaves the settings line and the first contact lines out of newLines().
    void start(const std::function<void(EmulatedNotifier&)>& setUp = {})
    {
        WindowRig::start(environmentWithNotifier(setUp));
        startLines = int(lines().size());
    }

    // Walks the log document paragraph by paragraph; an empty paragraph is skipped, so blank lines
    // never appear in the result.
    std::vector<Line> lines() const
    {
        std::vector<Line> out;
        for (const auto& runs : testsupport::linesOf(*window->messageLog()->document())) {
            if (runs.empty())
                continue;
            QString text;
            for (const auto& run : runs)
                text += run.text;
            out.push_back({text, runs.front().color});
        }
        return out;
    }
    // The lines written since start-up.
    std::vector<Line> newLines() const
    {
        const auto all = lines();
        // The start index is clamped to the current size: with startLines 5 and only 3 lines, the
        // slice starts at the end and comes back empty instead of running past it.
        return {all.begin() + std::min<std::size_t>(std::size_t(startLines), all.size()), all.end()};
    }
    // Lets queued notifications arrive.
    void settle(int ms = 100)
    {
        // The predicate is never true, so waitUntil always lasts the full time (100 ms by default)
        // and its result is dropped.
        testsupport::waitUntil([] { return false; }, ms);
    }
    // The writer handle of each notification record, in list order; the tests compare these with
    // EmulatedWriter addresses, so list order can be checked against plug order.
    std::vector<void*> listedHandles() const
    {
        std::vector<void*> handles;
        for (const NotificationRecord& r : window->session().notificationList)
            handles.push_back(r.handle);
        return handles;
    }
    // After removals the records must stay numbered 0, 1, 2… with no gap, and listedCount must
    // equal the number of records.
    void expectPositionsDense() const
    {
        for (std::size_t i = 0; i < window->session().notificationList.size(); ++i)
            EXPECT_EQ(window->session().notificationList[i].position, std::int32_t(i));
        EXPECT_EQ(window->session().listedCount, std::int32_t(window->session().notificationList.size()));
    }
    // The start-up's first line: the rig's folders hold no settings file.
    static Line noSettings() { return {QStringLiteral("Settings file: none (defaults)"), kBlue}; }
    // The contact line for writer n, counted from 1: OK in blue, Unknown in red.
    static Line ok(int n) { return {QStringLiteral("VREN Kesto Device No.%1 Contact - OK!").arg(n), kBlue}; }
    static Line unknown(int n) { return {QStringLiteral("VREN Kesto Device No.%1 Contact - Unknown!").arg(n), kRed}; }
    // Order is ignored: true if a line with the same text and colour appears anywhere.
    static bool has(const std::vector<Line>& lines, const Line& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The line that closes a relisting in the log.
    static Line relisted() { return {QStringLiteral("\t") + kMark + QStringLiteral(" USB Devices are relisted."), kDarkBlue}; }

    // Tests that reset this to the current line count make newLines() start at that point instead.
    int startLines = 0;
};

TEST_F(PlugUnplugTest, StartUpRegistersEveryListedWriterForItsRemoval)
{
    // The IspDown writer is still listed and registered; the list keeps plug order, a before b.
    auto a = plug();
    auto b = plug(ContactMode::IspDown);
    start();
    EXPECT_EQ(window->session().listedCount, 2);
    EXPECT_EQ(listedHandles(), (std::vector<void*>{a.get(), b.get()}));
    expectPositionsDense();
    for (const NotificationRecord& r : window->session().notificationList)
        EXPECT_NE(r.notificationHandle, nullptr);
    EXPECT_EQ(notifier->registrationCount(), 3) << "two writers and the writer class";
    EXPECT_EQ(window->session().relistInProgress, 0);
}

TEST_F(PlugUnplugTest, RelistingAgainRebuildsTheListInsteadOfAddingToIt)
{
    auto a = plug();
    auto b = plug();
    start();
    // Had the first registrations been kept, the count would pass 3 (two writers plus the writer
    // class).
    relist();
    EXPECT_EQ(window->session().listedCount, 2);
    EXPECT_EQ(listedHandles(), (std::vector<void*>{a.get(), b.get()}));
    EXPECT_EQ(notifier->registrationCount(), 3) << "the first registrations were given back";
}

TEST_F(PlugUnplugTest, SecondWriterPluggedInIsListedWithTheLogOfItsArrival)
{
    auto first = plug();
    start();
    auto second = plug(ContactMode::JtagDown);
    // The arrival reaches the window as a queued notification, so the test waits for the second
    // row instead of checking at once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return list().GetRowCount() == 2; }));

    EXPECT_EQ(column(ContactList::ColumnNumber), (QStringList{"1", "2"}));
    EXPECT_EQ(column(ContactList::ColumnStatus), (QStringList{"VREN Kesto Contact-OK!", "Kesto Contact - JTAG"}));
    EXPECT_EQ(window->session().listedCount, 2);
    EXPECT_EQ(listedHandles(), (std::vector<void*>{first.get(), second.get()}));
    expectPositionsDense();
    EXPECT_EQ(notifier->registrationCount(), 3) << "the registrations of the first listing were given back";

    // The relisting's contact lines come before "USB Device Connected!", and the udev details
    // follow the relisted line; the devnode ends with the new writer's address printed as %p.
    const std::vector<Line> expected{
        ok(1), ok(2),
        {QStringLiteral("USB Device Connected!"), kDarkBlue},
        relisted(),
        {QStringLiteral("udev action = add"), kBlue},
        {QStringLiteral("device type = 0x00000005"), kBlue},
        {QStringLiteral("udev devnode = emulated/%1").arg(QString::asprintf("%p", static_cast<void*>(second.get()))), kDarkBlue},
        {QStringLiteral("udev vendor:product = 2f1a:0018"), kDarkBlue},
    };
    EXPECT_EQ(newLines(), expected);
    // No device slot is left open by the relisting's contact checks.
    for (int i = 0; i < kMaxDevices; ++i)
        EXPECT_FALSE(window->deviceTable().isOpen(i));
}

// Three writers in three modes; one is unplugged. The rows that remain keep
// bus order, renumbered from 1.
struct RemovalCase {
    const char* name;
    int writers;
    int unplugged;
    QStringList remainingStatus;
};

class PlugUnplugRemovalTest : public PlugUnplugTest, public testing::WithParamInterface<RemovalCase> {};

TEST_P(PlugUnplugRemovalTest, UnpluggedWriterLeavesTheListAndTheRestMoveUp)
{
    const RemovalCase& c = GetParam();
    // The writer at index i takes modes[i], so remainingStatus is the status text of the survivors
    // in bus order; in MiddleOfThree the JTAG writer goes, leaving the OK and ISP texts.
    const ContactMode modes[] = {ContactMode::Normal, ContactMode::JtagDown, ContactMode::IspDown};
    std::vector<std::shared_ptr<EmulatedWriter>> writers;
    for (int i = 0; i < c.writers; ++i)
        writers.push_back(plug(modes[i]));
    start();
    ASSERT_EQ(window->session().listedCount, c.writers);

    bus.unplug(writers[std::size_t(c.unplugged)]);
    // Wait for the count to drop first, then settle so the rows and log catch up with it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->session().listedCount == c.writers - 1; }));
    settle();

    EXPECT_EQ(column(ContactList::ColumnStatus), c.remainingStatus);
    QStringList numbers;
    // The survivors are numbered 1 to writers-1; for TheOnlyOne the loop runs zero times and the
    // column must be empty.
    for (int i = 1; i < c.writers; ++i)
        numbers << QString::number(i);
    EXPECT_EQ(column(ContactList::ColumnNumber), numbers);
    // Mirrors the unplug, so the expected handles keep the survivors' bus order.
    writers.erase(writers.begin() + c.unplugged);
    std::vector<void*> handles;
    for (const auto& w : writers)
        handles.push_back(w.get());
    EXPECT_EQ(listedHandles(), handles);
    expectPositionsDense();
    if (c.writers == 1) {
        EXPECT_EQ(list().GetEmptyText(), QStringLiteral("No USB Devices Connected\nMaximum Contact Devices are 10"));
    }

    // The removed writer is named by its 1-based position (SecondOfTwo logs "No.2 is removed"),
    // then the survivors' contact lines renumbered from 1, then the relisted line.
    std::vector<Line> expected{
        {QStringLiteral("USB Device Unconnected!"), kDarkBlue},
        {QStringLiteral("\t") + kMark + QStringLiteral(" USB Device No.%1 is removed.").arg(c.unplugged + 1), kDarkBlue},
    };
    for (int i = 1; i < c.writers; ++i)
        expected.push_back(ok(i));
    expected.push_back(relisted());
    EXPECT_EQ(newLines(), expected);
}

// The name function turns each case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(Cases, PlugUnplugRemovalTest,
    testing::Values(
        RemovalCase{"FirstOfTwo", 2, 0, {"Kesto Contact - JTAG"}},
        RemovalCase{"SecondOfTwo", 2, 1, {"VREN Kesto Contact-OK!"}},
        RemovalCase{"MiddleOfThree", 3, 1, {"VREN Kesto Contact-OK!", "Kesto Contact - ISP"}},
        RemovalCase{"TheOnlyOne", 1, 0, {}}),
    [](const testing::TestParamInfo<RemovalCase>& info) { return info.param.name; });

TEST_F(PlugUnplugTest, SilentWriterAfterARemovalShowsTheUnknownTextWithoutBlanks)
{
    auto a = plug();
    auto b = plug();
    start();
    WriterFaults silent;
    silent.noAnswer = true;
    // b stops answering only after start-up listed it as OK; once a is gone, b becomes row 0 and
    // its new contact check gets no reply.
    b->setFaults(silent);
    bus.unplug(a);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->session().listedCount == 1 && list().GetRowCount() == 1; }));
    EXPECT_EQ(list().StatusText(0), "Contact-Unknown!");
    // Whatever the row's text, the log never claims contact with it.
    EXPECT_TRUE(has(newLines(), unknown(1)));
    EXPECT_FALSE(has(newLines(), ok(1)));

    // After an arrival the same writer shows the text with blanks.
    const int before = int(lines().size());
    plug();
    ASSERT_TRUE(testsupport::waitUntil([&] { return list().GetRowCount() == 2; }));
    // The same silent writer: without blanks after a removal's relisting, with blanks after an
    // arrival's.
    EXPECT_EQ(list().StatusText(0), "Contact - Unknown!");
    const auto all = lines();
    // Clamped the same way as newLines().
    const std::vector<Line> arrival(all.begin() + std::min<std::size_t>(std::size_t(before), all.size()), all.end());
    EXPECT_TRUE(has(arrival, unknown(1)));
    EXPECT_TRUE(has(arrival, ok(2)));
    EXPECT_FALSE(has(arrival, ok(1)));
}

TEST_F(PlugUnplugTest, ArrivalOfAnyDeviceTypeRelistsEverything)
{
    auto a = plug();
    start();
    const void* before = window->session().notificationList.at(0).notificationHandle;
    // Emptying the wire log makes requests() count only what the event brings.
    a->clearWireLog();

    DeviceEvent event;
    event.eventCode = kDeviceArrival;
    event.deviceType = kDeviceTypeHandle;
    // The event is delivered straight to OnDeviceChange rather than through the notifier; a
    // handle-type arrival must still relist.
    window->OnDeviceChange(event);
    ASSERT_TRUE(waitIdle());

    EXPECT_EQ(a->requests().size(), 1u) << "a fresh contact check";
    EXPECT_EQ(window->session().listedCount, 1);
    EXPECT_NE(window->session().notificationList.at(0).notificationHandle, before) << "registered anew";
    const auto added = newLines();
    ASSERT_GE(added.size(), 4u);
    EXPECT_EQ(added[1].text, QStringLiteral("USB Device Connected!"));
    // The hand-built event expects an empty udev action, and its device type logged as eight hex
    // digits.
    EXPECT_EQ(added[3].text, QStringLiteral("udev action = "));
    EXPECT_EQ(added[4].text, QStringLiteral("device type = 0x00000006"));
}

TEST_F(PlugUnplugTest, RemovalsThatNameNoListedWriterAreIgnored)
{
    auto a = plug();
    auto b = plug();
    start([](EmulatedNotifier&) {});
    // A copy taken before any event, so the first record's notification handle can be compared
    // after each case.
    const auto records = window->session().notificationList;
    a->clearWireLog();
    b->clearWireLog();

    struct Case {
        const char* name;
        std::uint32_t code, type;
        void* notification;
    };
    // Each case leaves something unmatched: a handle no record holds, a null handle, the interface
    // type instead of the handle type, or another event code.
    const Case cases[] = {
        {"unknown handle", kDeviceRemoveComplete, kDeviceTypeHandle, reinterpret_cast<void*>(0xDEAD)},
        {"null handle", kDeviceRemoveComplete, kDeviceTypeHandle, nullptr},
        {"interface removal of a listed handle", kDeviceRemoveComplete, kDeviceTypeInterface, records[0].notificationHandle},
        {"other event code", 0x8001, kDeviceTypeHandle, records[0].notificationHandle},
    };
    // All cases run on the same window, so each also checks that the cases before it left nothing
    // behind.
    for (const Case& c : cases) {
        DeviceEvent event;
        event.eventCode = c.code;
        event.deviceType = c.type;
        event.notificationHandle = c.notification;
        window->OnDeviceChange(event);
        EXPECT_EQ(window->session().listedCount, 2) << c.name;
        EXPECT_EQ(window->session().notificationList.size(), 2u) << c.name;
        EXPECT_EQ(window->session().notificationList[0].notificationHandle, records[0].notificationHandle) << c.name;
        EXPECT_TRUE(newLines().empty()) << c.name;
        EXPECT_TRUE(a->requests().empty() && b->requests().empty()) << c.name << ": no writer was touched";
        EXPECT_EQ(list().GetRowCount(), 2) << c.name;
    }
}

TEST_F(PlugUnplugTest, NullRegistrationOfAFailedWriterIsNotMatchedByANullRemoval)
{
    plug();
    start([](EmulatedNotifier& n) { n.setHandleRegistrationFails(true); });
    // With registration failing, the listed writer's record holds a null notification handle.
    ASSERT_EQ(window->session().notificationList.at(0).notificationHandle, nullptr);
    DeviceEvent event;
    event.eventCode = kDeviceRemoveComplete;
    event.deviceType = kDeviceTypeHandle;
    // The event's notification handle is left unset; the writer with the null record must stay
    // listed.
    window->OnDeviceChange(event);
    EXPECT_EQ(window->session().listedCount, 1);
}

TEST_F(PlugUnplugTest, FailedRegistrationIsLoggedAndTheWriterStillCounts)
{
    plug();
    plug();
    start([](EmulatedNotifier& n) { n.setHandleRegistrationFails(true); });
    EXPECT_EQ(window->session().listedCount, 2);
    EXPECT_EQ(list().GetRowCount(), 2);
    const Line failed{QStringLiteral("Failed RegisterDeviceInfo!"), kRed};
    // Each failed registration is logged in red, once per writer, before the contact lines, and
    // both writers still get their rows.
    EXPECT_EQ(lines(), (std::vector<Line>{noSettings(), failed, failed, ok(1), ok(2)}));
}

TEST_F(PlugUnplugTest, WithoutNotificationsTheLogSaysSoOnceAndWritersAreListed)
{
    plug();
    plug();
    start([](EmulatedNotifier& n) { n.setAvailable(false); });
    EXPECT_EQ(window->session().listedCount, 2);
    EXPECT_EQ(lines(), (std::vector<Line>{noSettings(), ok(1), ok(2),
        {QStringLiteral("USB device notifications are not available: writers plugged in or out are not noticed."), kRed}}));
    plug();
    settle();
    // Without notifications a writer plugged in later gets no row.
    EXPECT_EQ(list().GetRowCount(), 2) << "no hot-plug";
}

TEST_F(PlugUnplugTest, ChangesDuringAnOperationRelistOnceWhenItHasEnded)
{
    auto a = plug();
    auto b = plug();
    start();
    // The three operations run in turn on the same window; each pass unplugs the writer at index 0
    // and plugs a new one while index 1 is held.
    for (Operation operation : {Operation::ConfigSave, Operation::ConfigLoad, Operation::Initialization}) {
        SCOPED_TRACE(operationName(operation));
        // A real operation, held on the writer that stays (index 1) until the
        // changes have come.
        HeldOperation held;
        // Writers are reopened before the operation, and runOperation must accept writer index 1.
        ASSERT_NE(window->session().reopenWriters(), 0);
        ASSERT_TRUE(window->runOperation(operation, {1}, held.middle()));
        ASSERT_TRUE(held.waitEntered());
        settle();
        const int before = int(lines().size());
        auto c = plug();
        bus.unplug(a);
        settle();
        // Wire logs are emptied once the changes have come, so requests() afterwards counts only
        // the relisting's contact check.
        for (const auto& w : {b, c})
            w->clearWireLog();
        EXPECT_EQ(int(lines().size()), before) << "nothing happens while the operation runs";
        EXPECT_EQ(list().GetRowCount(), 2);

        // Called while the held operation still runs: the waiting relisting must not start.
        window->operationFinished();
        EXPECT_EQ(list().GetRowCount(), 2) << "still running: the change keeps waiting";

        held.release();
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(column(ContactList::ColumnNumber), (QStringList{"1", "2"}));
        EXPECT_EQ(listedHandles(), (std::vector<void*>{b.get(), c.get()}));
        expectPositionsDense();
        EXPECT_EQ(b->requests().size(), 1u) << "one relisting, one contact check";
        EXPECT_EQ(c->requests().size(), 1u);
        // The held writer's finish lines come first, then the relisting's.
        const int finishLines = 2;
        const auto all = lines();
        ASSERT_GE(int(all.size()), before + finishLines + 6);
        const std::vector<Line> added(all.begin() + before + finishLines, all.begin() + before + finishLines + 6);
        EXPECT_EQ(added, (std::vector<Line>{
            {QStringLiteral("USB Device Unconnected!"), kDarkBlue},
            {QStringLiteral("\t") + kMark + QStringLiteral(" USB Device No.1 is removed."), kDarkBlue},
            ok(1), ok(2),
            {QStringLiteral("USB Device Connected!"), kDarkBlue},
            relisted()}));

        const int after = int(lines().size());
        // A second finish after the relisting is done finds nothing pending and writes no line.
        window->operationFinished();
        settle();
        EXPECT_EQ(int(lines().size()), after) << "nothing left to do";
        // After the relisting the list is b, c, so the next pass unplugs b and holds the newest
        // writer at index 1.
        a = b;
        b = c;
    }
}

TEST_F(PlugUnplugTest, RemovalOnlyDuringAnOperationRelistsTheRemainingWriters)
{
    auto a = plug();
    auto b = plug();
    start();
    HeldOperation held;
    ASSERT_NE(window->session().reopenWriters(), 0);
    // The held writer is index 0, so unplugging b removes writer No.2.
    ASSERT_TRUE(window->runOperation(Operation::Initialization, {0}, held.middle()));
    ASSERT_TRUE(held.waitEntered());
    bus.unplug(b);
    settle();
    // Counting from here keeps the finish and relisting lines in newLines() and drops the
    // removal's notice time.
    startLines = int(lines().size());
    held.release();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(window->session().listedCount, 1);
    // Writer 1's two finish lines, then the relisting's.
    const auto afterRun = newLines();
    ASSERT_GE(afterRun.size(), 2u);
    // The first two lines are writer 1's finish lines; with only a removal there is no "USB Device
    // Connected!" line.
    EXPECT_EQ(std::vector<Line>(afterRun.begin() + 2, afterRun.end()), (std::vector<Line>{
        {QStringLiteral("USB Device Unconnected!"), kDarkBlue},
        {QStringLiteral("\t") + kMark + QStringLiteral(" USB Device No.2 is removed."), kDarkBlue},
        ok(1), relisted()}));
}

TEST_F(PlugUnplugTest, WriterThatUnplugsItselfIsTakenOffTheList)
{
    auto a = plug();
    auto b = plug();
    WriterFaults faults;
    // The writer leaves the bus by itself right after replying, with no unplug call from the test.
    faults.unplugAfterReplies = 1; // gone right after answering its contact check
    a->setFaults(faults);
    start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->session().listedCount == 1; }));
    settle();
    EXPECT_EQ(listedHandles(), (std::vector<void*>{b.get()}));
    EXPECT_EQ(list().GetRowCount(), 1);
    // The emulated bus itself holds only b, not just the window's list.
    EXPECT_EQ(bus.writers().size(), 1u);
}

// The list shows what the session keeps: after a save during which another
// writer came, the saved writer still shows its result, the unticked one its
// box as the operator left it, and the newcomer its contact text, ticked.
TEST_F(PlugUnplugTest, RowsKeepResultsAndBoxesAcrossTheRelistingAfterASave)
{
    plug();
    plug();
    start();
    // Untick row 1, so the save's enabled writers are only row 0.
    list().ClickCellCheckBox(1, ContactList::ColumnEnable);
    ASSERT_FALSE(list().IsRowChecked(1));

    HeldOperation held;
    ASSERT_NE(window->session().reopenWriters(), 0);
    ASSERT_TRUE(window->runOperation(Operation::ConfigSave, window->session().enabledWriters(), held.middle()));
    ASSERT_TRUE(held.waitEntered());
    // The newcomer arrives while the save is held, so its relisting waits for the save to end.
    plug();
    settle();
    // Counting starts after the arrival's notice, so newLines() covers the save's end and the
    // relisting.
    startLines = int(lines().size());
    held.release();
    ASSERT_TRUE(waitIdle());

    EXPECT_EQ(column(ContactList::ColumnStatus),
              (QStringList{"Config Save - OK!", "VREN Kesto Contact-OK!", "VREN Kesto Contact-OK!"}));
    EXPECT_TRUE(list().IsRowChecked(0));
    EXPECT_FALSE(list().IsRowChecked(1)) << "the operator's box is kept";
    EXPECT_TRUE(list().IsRowChecked(2));
    const auto added = newLines();
    // Exactly one relisted line: the arrival during the save does not cause a second relisting.
    EXPECT_EQ(std::count(added.begin(), added.end(), relisted()), 1) << "one relisting";
}

} // namespace
