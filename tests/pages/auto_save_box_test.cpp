// The "Auto Save on plug-in" box of the configuration page: the page's own
// checks before the mode starts (with Config Save's boxes), a refusal leaves
// the box unticked and the controls as they were, and the label beside the
// box names the job and counts the writers.

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EmulatedNotifier.h"
#include "EmulatedTransport.h"
#include "config/SettingsFile.h"
#include "config_file_sample.h"
#include "core/MessageBoxes.h"
#include "operations/ConfigSaveWorker.h"
#include "operations/WriterSession.h"
#include "pages/CTab_ConfigSave.h"
#include "pages/PageHost.h"
#include "recording.h"
#include "test_support.h"
#include "widgets/CXListCtrl.h"

namespace {

// Discards every report; the host hands it out, but no page operation runs in these tests.
class NoReport : public OperationReport {
public:
    void writerStatus(int, const std::string&) override {}
    void logLine(Rgb, const std::string&) override {}
    void writerDone(Operation, int, OperationStatus) override {}
    void operationDone(Operation, const ControlsBack&) override {}
};

// A writer list view that shows nothing, needed only to build the session.
class NoList : public WriterListView {
public:
    void showWriters(const std::vector<WriterRecord>&) override {}
    void showWriter(int, const WriterRecord&) override {}
};

// The page's host: the log, the boxes and a session on the emulated bus.
class Host : public PageHost {
public:
    // Builds the session on the emulated bus and relists at once, waiting until it is idle.
    // Without a notifier the session gets no plug events, which the auto save refuses.
    explicit Host(bool withNotifier)
    {
        writers.setBackend([this](TransportServices services) -> std::unique_ptr<TransportBackend> {
            return std::make_unique<EmulatedTransport>(std::move(services), bus, std::chrono::milliseconds(100));
        });
        if (withNotifier)
            writers.setNotifier(std::make_unique<EmulatedNotifier>(bus));
        writers.RelistWriters();
        EXPECT_TRUE(testsupport::waitUntil([&] { return !writers.busy(); }));
        if (withNotifier) {
            // Registering the writer class is only expected to succeed when a notifier was
            // installed.
            EXPECT_TRUE(writers.registerWriterClass());
        }
    }
    MessageLog& log() override { return logged; }
    MessageBoxes& boxes() override { return shown; }
    WriterSession& session() override { return writers; }

protected:
    // The box never starts a page operation; station mode has its own workers.
    OperationControls* controlsOf(Operation) override { return nullptr; }
    // reportFor always returns the discarding report.
    OperationReport& reportFor(Operation, const std::string&) override { return unused; }

public:

    EmulatedBus bus;
    RecordingLog logged;
    RecordingBoxes shown;
    NoList list;
    NoReport unused;
    // Members are built in declaration order, so the session must come after the log, boxes and
    // list whose references it takes. It is also destroyed first, before the bus its backend uses.
    WriterSession writers{logged, shown, list};
};

// The controls that must be locked while auto save is on and unlocked after. The erase combo is
// checked separately.
std::vector<QWidget*> editingControls(const CTab_ConfigSave& page)
{
    return {page.targetList(), page.speedSlider(), page.buzzerCombo(),    page.chipCombo(),
            page.fatVerifyCombo(), page.configLoadButton(), page.configSaveButton()};
}

TEST(AutoSaveBox, RefusedByThePagesChecksOrTheSessionLeavesItUnticked)
{
    struct Case {
        const char* name;
        std::function<void(CTab_ConfigSave&)> fill;
        bool notifier;
        // Matched with find, so a case may give only a part of the box's text.
        std::string box; // shown text, or a part of it
    };
    const Case cases[] = {
        {"empty list", [](CTab_ConfigSave&) {}, true, "File for configuration setting does not exist!"},
        {"no enabled row", [](CTab_ConfigSave& p) { p.AddTargetRow(0, 0, "a.bin", kTargetInFlash, 0); }, true,
         "Enabled File does not exist!"},
        {"shared start sector",
         [](CTab_ConfigSave& p) {
             p.AddTargetRow(1, 8, "a.bin", kTargetInFlash, 0);
             p.AddTargetRow(1, 8, "b.bin", kTargetInFlash, 0);
             p.RebuildTargetList();
         },
         true, "Same Sector No. exist!"},
        {"no device notifications", configfile::fillSamplePage, false, "needs device notifications"},
        {"a station port list with a typing error",
         [](CTab_ConfigSave& p) {
             // "usb1-3" lacks the colon, so the station list is refused even though the page
             // itself is valid.
             p.LoadPreviousSettings(SettingsFile::fromText("[Station]\nPorts=usb:1-2, usb1-3\n"));
             configfile::fillSamplePage(p);
         },
         true, "\"usb1-3\" is not a USB location"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh host and page, so one case's refusal cannot affect the next.
        Host host(c.notifier);
        CTab_ConfigSave page(&host);
        c.fill(page);
        // The click ticks the box; a refusal must untick it again, show exactly one box and leave
        // the station off.
        page.autoSaveBox()->click();
        EXPECT_FALSE(page.autoSaveBox()->isChecked());
        ASSERT_EQ(host.shown.shown().size(), 1u);
        EXPECT_NE(host.shown.shown()[0].find(c.box), std::string::npos) << host.shown.shown()[0];
        EXPECT_FALSE(host.writers.stationOn());
        for (QWidget* w : editingControls(page))
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        // A refused start leaves the label empty.
        EXPECT_TRUE(page.autoSaveLabel()->text().isEmpty());
    }
}

TEST(AutoSaveBox, OnWithNoWriterThenCountsAndGivesTheControlsBack)
{
    Host host(true);
    CTab_ConfigSave page(&host);
    configfile::fillSamplePage(page);
    // initEnabled follows the inverse of autoSaveChanged: it starts true, turns false when the
    // mode comes on, and true again when it goes off.
    bool initEnabled = true;
    QObject::connect(&page, &CTab_ConfigSave::autoSaveChanged, [&](bool on) { initEnabled = !on; });

    page.autoSaveBox()->click();
    ASSERT_TRUE(page.autoSaveBox()->isChecked()) << (host.shown.shown().empty() ? "" : host.shown.shown()[0]);
    EXPECT_TRUE(host.shown.shown().empty());
    EXPECT_TRUE(host.writers.stationOn());
    EXPECT_FALSE(initEnabled) << "the Initialization page is told to wait";
    // The label names the text a Config Save of the page would send.
    const std::string sha = sentTextSha256(page.configText.linesToSend(page.targetList()->GetRowCount()));
    const QString prefix = QStringLiteral("Auto Save ") + QString::fromStdString(sha.substr(0, 12));
    EXPECT_EQ(page.autoSaveLabel()->text(), prefix + QStringLiteral(" - OK 0 / Failed 0"));
    for (QWidget* w : editingControls(page))
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(page.eraseCombo()->isEnabled());
    // The box stays enabled while every editing control is locked, since it is the only way to end
    // the mode.
    EXPECT_TRUE(page.autoSaveBox()->isEnabled()) << "the box turns the mode off";
    const auto started = host.logged.texts();
    EXPECT_NE(std::find(started.begin(), started.end(), ">> VREN Kesto Auto Save - START <<\r\n"), started.end());

    auto writer = std::make_shared<EmulatedWriter>();
    host.bus.plug(writer);
    // Plugging a writer starts a save on its own. The wait ends when the label's count reaches one
    // OK.
    ASSERT_TRUE(testsupport::waitUntil([&] { return page.autoSaveLabel()->text().endsWith(QStringLiteral("OK 1 / Failed 0")); }));
    // The writer now holds the very text the page would send as its config.ini.
    EXPECT_EQ(writer->file("config.ini"), page.configText.sentText(page.targetList()->GetRowCount()));

    page.autoSaveBox()->click();
    // Unticking turns the mode off; the wait lets any save still in progress end before the
    // checks.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !host.writers.busy(); }));
    EXPECT_FALSE(page.autoSaveBox()->isChecked());
    EXPECT_TRUE(page.autoSaveBox()->isEnabled());
    EXPECT_TRUE(initEnabled);
    for (QWidget* w : editingControls(page))
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // The label keeps the last counts after the mode is off.
    EXPECT_EQ(page.autoSaveLabel()->text(), prefix + QStringLiteral(" - OK 1 / Failed 0")) << "the last counts stay";
    const auto ended = host.logged.texts();
    EXPECT_NE(std::find(ended.begin(), ended.end(), "Auto Save: OK 1 / Failed 0\r\n"), ended.end());
}

// A list of station ports: the label counts the skipped writers too, its
// tooltip names the ports, and a writer on another port is left alone.
TEST(AutoSaveBox, WithStationPortsTheLabelCountsSkippedWritersAndNamesThePorts)
{
    Host host(true);
    CTab_ConfigSave page(&host);
    // With a station port list the label gains a Skipped count and a tooltip naming the ports.
    page.LoadPreviousSettings(SettingsFile::fromText("[Station]\nPorts=usb:1-2\n"));
    configfile::fillSamplePage(page);
    page.autoSaveBox()->click();
    ASSERT_TRUE(page.autoSaveBox()->isChecked()) << (host.shown.shown().empty() ? "" : host.shown.shown()[0]);
    EXPECT_TRUE(page.autoSaveLabel()->text().endsWith(QStringLiteral(" - OK 0 / Failed 0 / Skipped 0")))
        << page.autoSaveLabel()->text().toStdString();
    EXPECT_EQ(page.autoSaveLabel()->toolTip(), QStringLiteral("Station ports: usb:1-2"));

    auto other = std::make_shared<EmulatedWriter>();
    // usb:1-1 is not in the list, so this writer is counted as skipped and is never given the
    // page's text.
    other->setLocation("usb:1-1");
    host.bus.plug(other);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return page.autoSaveLabel()->text().endsWith(QStringLiteral("OK 0 / Failed 0 / Skipped 1")); }));
    EXPECT_NE(other->file("config.ini"), page.configText.sentText(page.targetList()->GetRowCount()));
    // The mode is turned off and allowed to go idle before the host and page are destroyed.
    page.autoSaveBox()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !host.writers.busy(); }));
}

} // namespace
