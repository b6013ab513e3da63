// Config Load and Config Save from the page, on emulated writers through the
// session and the runner with a host of the test's own: what the page shows afterwards, and the
// exact bytes every writer stores.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "config/ConfigBuilder.h"
#include "config/SettingsFile.h"
#include "pages/CTab_ConfigSave.h"
#include "widgets/CXListCtrl.h"
#include "hostile_files.h"
#include "page_rig.h"

using namespace std::chrono_literals;

namespace {

using C = CTab_ConfigSave;
// The colour that logHasColored expects on the failure lines checked below: writer errors, verify
// errors and names the list cannot hold.
constexpr Rgb kRed = rgb(199, 21, 133);

// A configuration text as a writer stores it, built the way a save builds it.
std::string configFile(std::vector<TargetFileEntry> enabled, std::vector<TargetFileEntry> disabled,
                       const std::string& chip = "SOLVAN", const std::string& crystal = "11289600",
                       const std::string& buzzer = "ON", int speed = 3)
{
    // Builds the text through BuildConfigText, the same call a save uses, so a test can seed a
    // writer with bytes a real save could have produced. Each enabled entry adds one to nandCount
    // or inFlashCount by its target. Disabled entries add to neither count but still count as rows
    // for sentText. For example, one enabled NAND entry and no disabled ones gives nandCount 1,
    // inFlashCount 0 and sentText(1).
    ConfigSource s;
    for (const TargetFileEntry& e : enabled)
        (e.target == kTargetNand ? s.nandCount : s.inFlashCount) += 1;
    // The counts are taken before the vector is moved away, because the loop above reads from it.
    s.targetEntries = std::move(enabled);
    s.disabledEntries = std::move(disabled);
    s.downloadSpeed = speed;
    s.buzzer = buzzer;
    s.chip = chip;
    s.crystal = crystal;
    s.fatVerify = "Enable";
    s.erase = "Disable";
    // A failed build is recorded as a test failure, but the text is still returned, so the caller
    // gets whatever sentText yields.
    ConfigText text;
    EXPECT_TRUE(BuildConfigText(text, s));
    return text.sentText(int(s.targetEntries.size() + s.disabledEntries.size()));
}

// One list row as the tests compare it: the two check columns as numbers and the three text
// columns as shown. The defaulted == lets whole lists be compared with EXPECT_EQ.
struct Row {
    int en;
    QString target;
    int fat;
    QString sector;
    QString name;
    bool operator==(const Row&) const = default;
};

// Fixture for load and save on the configuration page. The 200 ms default time-out keeps the waits
// short, and single tests raise it where a fault has to hold an operation.
class ConfigLoadSave : public PageRig {
protected:
    ConfigLoadSave() { timeout = 200ms; }

    CTab_ConfigSave& page() { return *configPage; }
    CXListCtrl& rows() { return *page().targetList(); }

    // Writer with these files (name -> content), in this order.
    std::shared_ptr<EmulatedWriter> writerWith(const std::vector<std::pair<std::string, std::string>>& files)
    {
        // The emulated writer's existing files are cleared, so it holds only the listed files, in
        // the listed order. Load lists rows in that order, which the expected row vectors depend
        // on.
        auto w = plug();
        w->clearFiles();
        for (const auto& [name, content] : files)
            w->setFile(name, content);
        return w;
    }

    void selectChip(const char* chip)
    {
        // findText gives -1 for a name that is not in the combo, which leaves no chip selected.
        // ApplyChipSelection is then called so the page acts on the new index.
        page().chipCombo()->setCurrentIndex(page().chipCombo()->findText(QString::fromLatin1(chip)));
        page().ApplyChipSelection();
    }

    // Returns only whether the operation started. A waitIdle that runs out is recorded as a test
    // failure without ending the test, so the state after a hang is still checked.
    bool load()
    {
        const bool started = page().OnConfigLoad();
        EXPECT_TRUE(waitIdle());
        return started;
    }
    bool save()
    {
        const bool started = page().OnConfigSave();
        EXPECT_TRUE(waitIdle());
        return started;
    }

    // Snapshot of every row in list order, for comparison with an expected vector.
    std::vector<Row> listRows()
    {
        std::vector<Row> out;
        for (int r = 0; r < rows().GetRowCount(); ++r)
            out.push_back({rows().GetCellCheck(r, C::ColEn), rows().GetCellText(r, C::ColTarget),
                           rows().GetCellCheck(r, C::ColFat), rows().GetCellText(r, C::ColSectorNo),
                           rows().GetCellText(r, C::ColFileName)});
        return out;
    }
    // A new start: no pages, no writer.
    void clearBus()
    {
        // The session is stopped before any writer is unplugged. The message boxes are cleared as
        // well, so each loop case sees only its own boxes and bus.
        stop();
        for (const auto& w : bus.writers())
            bus.unplug(w);
        boxes.clear();
    }
};

// Lets gtest print a Row readably when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << "{" << r.en << " " << r.target.toStdString() << " " << r.fat << " " << r.sector.toStdString() << " "
              << r.name.toStdString() << "}";
}

// ------------------------------------------------------------------ load

TEST_F(ConfigLoadSave, LoadFillsTheRowsFromTheNamesAndTheConfiguration)
{
    // config.ini sits between two names and enables only a.bin, as NAND with sector 100. b.bin is
    // absent from the configuration, so it should come back as a row the configuration does not
    // enable.
    writerWith({{"a.bin", "A"},
                {"config.ini", configFile({{1, "a.bin", 100, kTargetNand, 1}}, {}, "HERON", "00000000", "OFF", 7)},
                {"b.bin", "B"}});
    // This writer is plugged and checked but only the first writer's files are read.
    plug(); // a second writer is never read
    start();
    ASSERT_TRUE(load());

    // Enabled configuration rows show 2 in both check columns here. Names that the configuration
    // does not carry show 1, an empty target and sector "0". config.ini itself is never a row.
    EXPECT_EQ(listRows(), (std::vector<Row>{{2, "NAND", 2, "100", "a.bin"}, {1, "", 0, "0", "b.bin"}}));
    EXPECT_EQ(page().speedEdit()->text(), "7");
    EXPECT_EQ(page().speedSlider()->value(), 7);
    EXPECT_EQ(page().buzzerCombo()->currentText(), "OFF");
    EXPECT_EQ(page().chipCombo()->currentText(), "HERON");
    EXPECT_FALSE(page().crystalEdit()->isEnabled()) << "HERON keeps the crystal field disabled";
    EXPECT_TRUE(page().configSaveButton()->isEnabled());
    EXPECT_TRUE(page().targetList()->isEnabled());
    EXPECT_TRUE(page().speedSlider()->isEnabled());
    // Rows filled while the list was disabled keep no disabled grey.
    QColor text, background;
    // The cell's text colour must equal the palette's active text colour after the list is enabled
    // again.
    rows().GetCellColors(0, C::ColFileName, text, background);
    EXPECT_EQ(text, rows().palette().color(QPalette::Active, QPalette::Text));
    EXPECT_EQ(status(0), "Config Load - OK!");
    EXPECT_EQ(status(1), "VREN Kesto Contact-OK!") << "only writer 1 is read";
    // One request in this writer's log means that load sent it nothing after the contact check.
    EXPECT_TRUE(bus.writers()[1]->requests().size() == 1) << "writer 2 got its contact check only";
    EXPECT_TRUE(logHas(">> VREN Kesto Config Load - START <<"));
    // The running counter is back at zero after the load finishes.
    EXPECT_EQ(page().configLoadRunning, 0);
}

TEST_F(ConfigLoadSave, LoadWithoutAUsableConfigurationListsTheFilesDisabledWithDefaults)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        bool doesNotExistLine;
    };
    // Has colons, but no dashes and too few colons, so the configuration check rejects it.
    const std::string wrong = "no dashes: and: too: few: colons\r\n";
    const Case cases[] = {
        {"no config.ini", {{"a.bin", "A"}, {"b.bin", "B"}}, true},
        {"config fails the colon and dash check", {{"a.bin", "A"}, {"config.ini", wrong}, {"b.bin", "B"}}, false},
        {"config.ini is empty", {{"a.bin", "A"}, {"config.ini", ""}, {"b.bin", "B"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearBus();
        writerWith(c.files);
        start();
        // The slider is moved away from the default first, so the speed text "1" can only come
        // from the load resetting it.
        page().speedSlider()->setValue(8);
        ASSERT_TRUE(load());
        EXPECT_EQ(listRows(), (std::vector<Row>{{1, "", 0, "0", "a.bin"}, {1, "", 0, "0", "b.bin"}}));
        EXPECT_EQ(page().speedEdit()->text(), "1");
        EXPECT_EQ(page().buzzerCombo()->currentIndex(), 0);
        EXPECT_EQ(page().chipCombo()->currentIndex(), 0);
        EXPECT_EQ(page().eraseCombo()->currentIndex(), -1);
        EXPECT_EQ(page().fatVerifyCombo()->currentText(), "Enable");
        EXPECT_EQ(page().inFlashCountLabel()->text(), "0");
        // The "does not exist" line is logged only when config.ini is absent. An invalid or empty
        // file is read and rejected without that line.
        EXPECT_EQ(logHas("<configuration> file does not exist!"), c.doesNotExistLine);
        EXPECT_EQ(status(0), "Config Load - OK!");
    }
}

TEST_F(ConfigLoadSave, ABackupOfTheConfigurationCountsAsItAndIsAlsoARow)
{
    writerWith({{"a.bin", "A"},
                {"config.ini.bak", "old"},
                {"config.ini", configFile({{1, "a.bin", 8, kTargetInFlash, 0}}, {})}});
    start();
    ASSERT_TRUE(load());
    // The backup is listed as an ordinary row that the configuration does not enable, while
    // config.ini still supplies the first row.
    EXPECT_EQ(listRows(), (std::vector<Row>{{2, "InFlash", 0, "8", "a.bin"}, {1, "", 0, "0", "config.ini.bak"}}));
    EXPECT_FALSE(logHas("<configuration> file does not exist!"));
}

TEST_F(ConfigLoadSave, AChipNoRowCarriesLeavesTheChipUnselected)
{
    // Z80 is not an entry in the chip combo.
    writerWith({{"a.bin", "A"}, {"config.ini", configFile({{1, "a.bin", 8, kTargetInFlash, 0}}, {}, "Z80")}});
    start();
    ASSERT_TRUE(load());
    EXPECT_EQ(page().chipCombo()->currentIndex(), -1);
    // With no chip selected, the crystal field stays editable.
    EXPECT_TRUE(page().crystalEdit()->isEnabled()) << "neither HERON nor Other";
}

TEST_F(ConfigLoadSave, AFailedNameListLeavesTheListEmptyAndTheSettingsAsTheyWere)
{
    auto w = writerWith({{"a.bin", "A"}, {"config.ini", configFile({{1, "a.bin", 8, kTargetInFlash, 0}}, {})}});
    start();
    // A row and a speed that the failed load must not replace with a writer's values.
    page().AddTargetRow(1, 5, "old.bin", kTargetInFlash, 0);
    page().speedSlider()->setValue(6);
    // The settings are copied after the slider change, so the copy holds the state from just
    // before the load.
    const TargetSettings before = page().settings;
    WriterFaults faults;
    // Index 0 of nameListStatus is set to an error. The list is then expected empty, not partly
    // filled, and the settings are left as they were.
    faults.nameListStatus[0] = {RS_ERROR, 0}; // fails after the first name
    w->setFaults(faults);
    ASSERT_TRUE(load());
    EXPECT_EQ(rows().GetRowCount(), 0);
    EXPECT_EQ(page().settings.selectChip, before.selectChip);
    EXPECT_EQ(page().speedEdit()->text(), "6");
    EXPECT_EQ(status(0), "COMM Error!");
    // The load button is usable again after a failed load.
    EXPECT_TRUE(page().configLoadButton()->isEnabled());
}

TEST_F(ConfigLoadSave, NamesTheListCannotHoldAreReported)
{
    std::vector<std::pair<std::string, std::string>> files;
    // 103 names plus one 300-character name make 104. The list keeps f0 to f99, and the four after
    // them (f100, f101, f102 and the long name) are reported as 104 - 100 = 4.
    for (int i = 0; i < 103; ++i)
        files.push_back({"f" + std::to_string(i) + ".bin", "x"});
    files.push_back({std::string(300, 'n'), "x"});
    writerWith(files);
    start();
    ASSERT_TRUE(load());
    EXPECT_EQ(rows().GetRowCount(), 100);
    // Red: the page does not show every stored file, and the user must see it.
    EXPECT_TRUE(logHasColored(QStringLiteral("\t +  Dev01: 4 file names beyond the first 100 are not listed!"), kRed));
}

TEST_F(ConfigLoadSave, NoWriterOrNoOpenGivesTheLineAndTheBoxAndChangesNothing)
{
    // No writer is plugged at all.
    start();
    page().AddTargetRow(1, 5, "keep.bin", kTargetInFlash, 0);
    // The row becomes visible in the list only after RebuildTargetList, and the test expects it to
    // survive both refused operations.
    page().RebuildTargetList();
    EXPECT_FALSE(page().OnConfigLoad());
    EXPECT_FALSE(page().OnConfigSave());
    // One box for each refused call, in call order.
    EXPECT_EQ(boxes.shown(), (std::vector<std::string>{"Cannot Open SOLVAN USB Device!", "Cannot Open SOLVAN USB Device!"}));
    EXPECT_EQ(rows().GetRowCount(), 1);
    EXPECT_TRUE(page().configSaveButton()->isEnabled());
    EXPECT_EQ(page().configLoadRunning, 0);
    EXPECT_EQ(page().configSaveRunning, 0);
}

// ------------------------------------------------------------------ save

TEST_F(ConfigLoadSave, SaveSendsTheSameBytesToEveryCheckedWriterAndNothingToTheOthers)
{
    // Four writers, each holding a.bin.
    for (int i = 0; i < 4; ++i)
        writerWith({{"a.bin", "A"}});
    start();
    selectChip("SOLVAN");
    page().AddTargetRow(1, 8, "a.bin", kTargetInFlash, 0);
    page().AddTargetRow(1, 100, "b.bin", kTargetNand, 1);
    // A row whose enable check is 0: it counts in sentText(3) but is not among the enabled rows.
    page().AddTargetRow(0, 0, "c.bin", kTargetInFlash, 0);
    page().RebuildTargetList();
    setWriterChecked(1, false); // the operator unticks it
    setWriterChecked(2, false); // the operator unticks it
    // The wire logs are cleared so that requests() below holds only what the save sends.
    for (const auto& w : bus.writers())
        w->clearWireLog();

    ASSERT_TRUE(save());
    // The page's own text for three rows, the same ConfigText the save built.
    const std::string expected = page().configText.sentText(3);
    // Three rows: the list block's lines 0 to 6, then the settings lines 64 to 81.
    std::string byIndex;
    // The step jumps from 6 to 64 and then counts up, so the lines are 0 to 6 and 64 to 81: 7 + 18
    // = 25 lines, each ended with CRLF. The loop ends once l becomes 82.
    for (int l = 0; l <= 81; l = l == 6 ? 64 : l + 1)
        byIndex.append(page().configText.line(l)).append("\r\n");
    EXPECT_EQ(expected, byIndex);
    for (int i : {0, 3}) {
        EXPECT_EQ(bus.writers()[std::size_t(i)]->file("config.ini"), expected) << i;
        EXPECT_EQ(status(i), "Config Save - OK!");
    }
    for (int i : {1, 2}) {
        // An unchecked writer receives no request at all, not even a contact check.
        EXPECT_TRUE(bus.writers()[std::size_t(i)]->requests().empty()) << "unchecked writer " << i << " got no worker";
        EXPECT_FALSE(bus.writers()[std::size_t(i)]->file("config.ini"));
    }
    EXPECT_TRUE(logHas(">> VREN Kesto Config Save - START <<"));
    EXPECT_EQ(page().configSaveRunning, 0);
}

TEST_F(ConfigLoadSave, SaveToThreeWritersWithTheSecondUnpluggedFinishesAllThree)
{
    for (int i = 0; i < 3; ++i)
        plug();
    start();
    page().AddTargetRow(1, 8, "a.bin", kTargetInFlash, 0);
    page().RebuildTargetList();
    WriterFaults gone;
    // The fault unplugs this writer after its second reply.
    gone.unplugAfterReplies = 2; // identification and version, then gone
    bus.writers()[1]->setFaults(gone);

    ASSERT_TRUE(save());
    EXPECT_EQ(status(0), "Config Save - OK!");
    // The test accepts either USB error for the writer that disappears.
    EXPECT_TRUE(status(1) == "WriteUSB Error!" || status(1) == "ReadUSB Error!") << status(1);
    EXPECT_EQ(status(2), "Config Save - OK!");
    int finishes = 0;
    for (const QString& line : logLines())
        finishes += line.endsWith(QStringLiteral(": Finish!"));
    // Each of the three writers logs one Finish line, including the one that failed.
    EXPECT_EQ(finishes, 3);
}

TEST_F(ConfigLoadSave, WriterErrorStatusesOfTheSaveGiveTheirLines)
{
    struct Case {
        const char* name;
        std::function<void(WriterFaults&)> fault;
        const char* line;
    };
    // One fault at each stage of the write: the write request, the third configuration line (index
    // 2) and the end command. Each is reported in red with its own line.
    const Case cases[] = {
        {"request", [](WriterFaults& f) { f.commandStatus[CMD_CONFIG_WRITE] = {RS_FAILED, 0}; },
         "\t +  Dev01: Kesto_ConfigSave Error(0x6)!"},
        {"line", [](WriterFaults& f) { f.configLineStatus[2] = {RS_ERROR, 0}; },
         "\t +  Dev01: <configuration> File Write Error!"},
        {"end", [](WriterFaults& f) { f.commandStatus[CMD_END] = {RS_ERROR, 0}; },
         "\t +  Dev01: <configuration> File Write End Error!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new bus with a single writer.
        clearBus();
        auto w = plug();
        start();
        page().AddTargetRow(1, 8, "a.bin", kTargetInFlash, 0);
        page().RebuildTargetList();
        WriterFaults f;
        c.fault(f);
        w->setFaults(f);
        ASSERT_TRUE(save());
        EXPECT_TRUE(logHasColored(QString::fromLatin1(c.line), kRed)) << c.line;
        EXPECT_EQ(status(0), "COMM Error!");
        // None of the three faults leaves a config.ini on the writer.
        EXPECT_FALSE(w->file("config.ini")) << "nothing stored";
    }
}

TEST_F(ConfigLoadSave, SaveWithNoCheckedWriterStartsNothingAndSaysSo)
{
    auto w = plug();
    start();
    page().AddTargetRow(1, 8, "a.bin", kTargetInFlash, 0);
    page().RebuildTargetList();
    // The only writer is unticked, so the save has no target.
    setWriterChecked(0, false); // the operator unticks it
    w->clearWireLog();
    EXPECT_FALSE(page().OnConfigSave());
    EXPECT_EQ(page().configSaveRunning, 0);
    EXPECT_TRUE(page().configSaveButton()->isEnabled());
    EXPECT_FALSE(session->busy());
    EXPECT_TRUE(w->requests().empty());
    ASSERT_EQ(boxes.shown().size(), 1u);
    // The box's text is also written to the log.
    EXPECT_TRUE(logHas(QString::fromStdString(boxes.shown()[0])));
    // The save refuses before any device is opened.
    EXPECT_FALSE(session->deviceTable().isOpen(0));
}

TEST_F(ConfigLoadSave, PageProblemsStopTheSaveBeforeAnyWriterIsTouched)
{
    auto w = plug();
    start();
    w->clearWireLog();
    // The list is empty: the first refusal.
    EXPECT_FALSE(page().OnConfigSave());
    // A row that is not enabled: the second refusal, shown as "Enabled File does not exist!".
    page().AddTargetRow(0, 0, "a.bin", kTargetInFlash, 0);
    page().RebuildTargetList();
    EXPECT_FALSE(page().OnConfigSave());
    // An enabled name containing a newline: the third refusal. Only the box count is checked for
    // it.
    page().AddTargetRow(1, 8, "b\nc.bin", kTargetInFlash, 0);
    page().RebuildTargetList();
    EXPECT_FALSE(page().OnConfigSave());
    const auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "File for configuration setting does not exist!");
    EXPECT_EQ(shown[1], "Enabled File does not exist!");
    // All three checks happen on the page, before any writer request.
    EXPECT_TRUE(w->requests().empty()) << "no writer was opened or closed for a page problem";
}

// ------------------------------------------------------------------ read-back check

// Three writers, the second of which stores or returns something else than it
// was sent: only that one fails, with the first differing byte named.
TEST_F(ConfigLoadSave, ReadBackCheckFailsOnlyTheWriterThatStoredOtherBytes)
{
    // Each case pairs a fault on writer 2 with that writer's expected status and its red log line.
    // The fault lambda receives the number of lines sent, because the silent case counts replies.
    struct Case {
        const char* name;
        std::function<void(WriterFaults&, std::size_t sentLines)> fault;
        const char* status;
        // The red line for writer 2; %zu are the offset, the bytes sent and read.
        std::function<std::string(const std::vector<std::string>& lines)> line;
        // The config.ini writer 2 holds before the save; empty: none.
        std::string earlier = {};
    };
    // Bytes on the wire for the given lines: each line plus its CRLF. For example, lines "ab" and
    // "c" give 2+2 + 1+2 = 7.
    const auto sentSize = [](const std::vector<std::string>& lines) {
        std::size_t n = 0;
        for (const std::string& l : lines)
            n += l.size() + 2;
        return n;
    };
    // Formats the verify error for writer 2 from a byte offset, the sent size and the read-back
    // size. snprintf cuts the text to fit the 160-byte buffer.
    const auto differs = [sentSize](std::size_t offset, std::size_t readBack, const std::vector<std::string>& lines) {
        char text[160];
        std::snprintf(text, sizeof text, "\t +  Dev02: <configuration> Verify Error at byte %zu! (%zu bytes sent, %zu read back)",
                      offset, sentSize(lines), readBack);
        return std::string(text);
    };
    // Longer than the text the save sends: a tail of it can stay behind.
    const std::string earlier = configFile({{1, "boot.bin", 0, kTargetInFlash, 0}, {1, "app.bin", 100, kTargetNand, 0},
                                            {1, "fat.img", 900, kTargetNand, 1}},
                                           {{0, "old-a.bin", 0, kTargetInFlash, 0}, {0, "old-b.bin", 0, kTargetNand, 0}});
    // Corrupting one stored byte keeps the length, so the read-back size equals the sent size and
    // the offset is the corrupted byte.
    const Case cases[] = {
        {"one byte corrupted", [](WriterFaults& f, std::size_t) { f.corruptStoredByte = 37; }, "Verify Error!",
         [&](const std::vector<std::string>& lines) { return differs(37, sentSize(lines), lines); }},
        {"first byte corrupted", [](WriterFaults& f, std::size_t) { f.corruptStoredByte = 0; }, "Verify Error!",
         [&](const std::vector<std::string>& lines) { return differs(0, sentSize(lines), lines); }},
        {"last line dropped", [](WriterFaults& f, std::size_t) { f.dropLastStoredLine = true; }, "Verify Error!",
         [&](const std::vector<std::string>& lines) {
             // Dropping the last line removes its text and its CRLF. With lines of 10 and 20
             // bytes, 34 are sent and 12 are kept, so both the offset and the read-back size are
             // 12.
             const std::size_t kept = sentSize(lines) - lines.back().size() - 2;
             return differs(kept, kept, lines);
         }},
        // The whole text arrived; what follows it is the earlier text's rest,
        // so the first byte past the text is the one named.
        {"stale tail of the earlier configuration kept", [](WriterFaults& f, std::size_t) { f.keepStaleTail = true; },
         "Verify Error!",
         [&](const std::vector<std::string>& lines) { return differs(sentSize(lines), earlier.size(), lines); },
         earlier},
        {"read refused", [](WriterFaults& f, std::size_t) { f.commandStatus[CMD_CONFIG_READ] = {RS_FAILED, 0}; },
         "Verify Error!",
         [](const std::vector<std::string>&) {
             // When the read request is refused there are no byte counts to report.
             return std::string("\t +  Dev02: <configuration> Verify Error! (cannot read it back)");
         }},
        // Identification, version, the write request, every line, the end:
        // then nothing answers the read.
        {"silent during the read-back",
         [](WriterFaults& f, std::size_t sentLines) { f.silentAfterReplies = int(sentLines) + 4; }, "ReadUSB Error!",
         [](const std::vector<std::string>&) { return std::string("\t +  Dev02: <configuration> Verify Read Error!"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearBus();
        for (int i = 0; i < 3; ++i)
            plug();
        start();
        page().AddTargetRow(1, 8, "a.bin", kTargetInFlash, 0);
        page().AddTargetRow(1, 100, "b.bin", kTargetNand, 1);
        page().RebuildTargetList();
        // The text is built on the page first, so the test knows the lines the save will send for
        // these two rows.
        ASSERT_TRUE(page().BuildConfigText());
        const std::vector<std::string> lines = page().configText.linesToSend(2);
        ASSERT_FALSE(lines.empty());
        if (!c.earlier.empty()) {
            // The earlier text must be longer than the new one; otherwise no tail could remain for
            // the stale-tail case.
            ASSERT_GT(c.earlier.size(), sentSize(lines));
            bus.writers()[1]->setFile("config.ini", c.earlier);
        }
        WriterFaults f;
        // The line count is passed on so the silent case can count its replies: four fixed replies
        // plus one per line.
        c.fault(f, lines.size());
        bus.writers()[1]->setFaults(f);

        ASSERT_TRUE(save());
        EXPECT_EQ(status(0), "Config Save - OK!");
        // Only writer 2 fails in every case, and writers 1 and 3 verify OK around it.
        EXPECT_EQ(status(1), c.status);
        EXPECT_EQ(status(2), "Config Save - OK!");
        EXPECT_TRUE(logHasColored(QString::fromStdString(c.line(lines)), kRed)) << c.line(lines);
        EXPECT_TRUE(logHas("\t +  Dev01: <configuration> Verify OK!"));
        EXPECT_TRUE(logHas("\t +  Dev03: <configuration> Verify OK!"));
        EXPECT_FALSE(logHas("\t +  Dev02: <configuration> Verify OK!"));
        // Writer 2 never logs a success line after a failed read-back.
        EXPECT_FALSE(logHas("\t +  Dev02: EXIT Ok! - Config Save")) << "a failed check is never a success";
    }
}

TEST_F(ConfigLoadSave, VerifyAfterSaveZeroInTheSettingsFileSendsNothingAfterTheEnd)
{
    struct Case {
        const char* file;
        bool readBack;
    };
    const Case cases[] = {
        {"[Options]\r\nVerifyAfterSave=0\r\n", false},
        {"[options]\r\nverifyaftersave=1\r\n", true},
        {"", true},
        // Meant as "off" perhaps, but not plainly 0: the check stays on.
        {"[Options]\r\nVerifyAfterSave=false\r\n", true},
        {"[Options]\r\nVerifyAfterSave=no\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        clearBus();
        // The settings file is written before start(), so the session reads it when it starts.
        writeSettingsFile(c.file);
        auto w = plug();
        start();
        page().AddTargetRow(1, 8, "a.bin", kTargetInFlash, 0);
        page().RebuildTargetList();
        // The wire log is cleared after start, so requests() holds the save alone.
        w->clearWireLog();
        ASSERT_TRUE(save());
        const auto requests = w->requests();
        ASSERT_FALSE(requests.empty());
        // The single-byte request 0x0B marks the end of the write in this test. Whatever follows
        // it comes after the end.
        const auto end = std::find(requests.begin(), requests.end(), EmulatedWriter::Bytes{0x0B});
        ASSERT_NE(end, requests.end());
        // A request after that end exists only when the read-back is on. When it does, it must be
        // 0xB4.
        EXPECT_EQ(std::next(end) != requests.end(), c.readBack);
        if (c.readBack) {
            EXPECT_EQ(*std::next(end), EmulatedWriter::Bytes{0xB4});
        }
        EXPECT_EQ(status(0), "Config Save - OK!");
        EXPECT_EQ(logHas("\t +  Dev01: <configuration> Verify OK!"), c.readBack);
        // The text after the first '=' in the file, trimmed. That is "0", "1", "false" or "no" for
        // the cases, and empty for the empty file.
        const QString value = QString::fromLatin1(c.file).section(QLatin1Char('='), 1).trimmed();
        // Any non-empty value other than "0" counts as unclear, so exactly one log line names it.
        // "0" and the empty file give no such line.
        const bool unclear = !value.isEmpty() && value != QLatin1String("0"); // "1" too: only 0 is plain
        EXPECT_EQ(logLines().filter(QStringLiteral("is not 0: the read-back check stays on.")).size(), unclear ? 1 : 0);
        if (unclear) {
            EXPECT_TRUE(logHas(QStringLiteral("VerifyAfterSave=%1 is not 0: the read-back check stays on.").arg(value)));
        }
    }
}

// ------------------------------------------------------------------ round trip

TEST_F(ConfigLoadSave, SavedLoadedAndSavedAgainGivesTheSameBytes)
{
    struct Case {
        const char* name;
        const char* chip;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"plain", "SOLVAN", {"boot.bin", "app.bin", "fat.img"}},
        {"crystal 2000000", "moLarkL", {"boot.bin", "app.bin"}},
        {"Hangul names", "SOLVAN", {"\xC7\xD1\xB1\xDB.bin", "\xB5\xA5\xC0\xCC\xC5\xCD.img"}},
        {"a name that is not code page 949", "SOLVAN", {"bad\x80\xFF.bin", "ok.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearBus();
        std::vector<std::pair<std::string, std::string>> files;
        for (const std::string& n : c.names)
            files.push_back({n, "x"});
        auto w = writerWith(files);
        start();
        selectChip(c.chip);
        // Sectors run 8, 108, 208. The first row is InFlash and the rest are NAND, and only the
        // second row has fat 1.
        int sector = 8;
        for (std::size_t i = 0; i < c.names.size(); ++i, sector += 100)
            page().AddTargetRow(1, sector, c.names[i], i == 0 ? kTargetInFlash : kTargetNand, i == 1 ? 1 : 0);
        page().RebuildTargetList();
        ASSERT_TRUE(save());
        // The bytes of the first save, compared with the second save below.
        const auto first = w->file("config.ini");
        ASSERT_TRUE(first);

        // A fresh window loads it and saves it again unchanged.
        stop();
        start();
        ASSERT_TRUE(load());
        ASSERT_EQ(rows().GetRowCount(), int(c.names.size()));
        ASSERT_TRUE(save());
        // The round trip must reproduce the stored bytes exactly, including the byte-string names.
        EXPECT_EQ(w->file("config.ini"), first);
    }
}

} // namespace

namespace {

// ------------------------------------------------------------------ settings file

TEST_F(ConfigLoadSave, SettingsFileGivesTheFirstChipSpeedAndBuzzer)
{
    // One expected start-up state for each settings file. An empty chip text means no chip is
    // selected.
    struct Case {
        const char* name;
        const char* file; // null: no file at all
        const char* chip; // the chip combo's text, "" for no selection
        const char* crystal;
        const char* fatVerify;
        const char* speedText;
        int slider;
        const char* buzzer;
    };
    const Case cases[] = {
        {"no file", nullptr, "SOLVAN", "11289600", "Enable", "1", 1, "ON"},
        {"no section", "[Other]\r\nSelectChip=HERON\r\n", "SOLVAN", "11289600", "Enable", "1", 1, "ON"},
        {"chip in lower case", "[previoussetvalue]\r\nselectchip=solvan\r\n", "SOLVAN", "11289600", "Enable", "1", 1, "ON"},
        {"chip that is no name", "[PreviousSetValue]\r\nSelectChip=Z80\r\n", "", "", "", "1", 1, "ON"},
        {"speed beyond the slider", "[PreviousSetValue]\r\nDownloadSpeed=15\r\nBuzzer=off\r\n", "SOLVAN", "11289600",
         "Enable", "15", 10, "OFF"},
        {"empty buzzer", "[PreviousSetValue]\r\nBuzzer=\r\nSelectChip=HERON\r\n", "HERON", "00000000", "Enable", "1", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The session is stopped and the earlier case's settings file removed, so each case starts
        // from its own file or from none.
        stop();
        QFile::remove(dir.filePath(QStringLiteral("Config-VREN_Kesto_Configurator.ini")));
        if (c.file)
            writeSettingsFile(c.file);
        start();
        // Section and key names are matched without regard to case, and the chip value is matched
        // too, as "solvan" selecting SOLVAN shows. An unknown chip leaves the chip, crystal and
        // fat-verify fields empty.
        EXPECT_EQ(page().chipCombo()->currentText(), c.chip);
        EXPECT_EQ(page().crystalEdit()->text(), c.crystal);
        EXPECT_EQ(page().fatVerifyCombo()->currentText(), c.fatVerify);
        // A speed of 15 keeps the text "15" while the slider shows 10, its highest value.
        EXPECT_EQ(page().speedEdit()->text(), c.speedText);
        EXPECT_EQ(page().speedSlider()->value(), c.slider);
        EXPECT_EQ(page().buzzerCombo()->currentText(), c.buzzer);
        // The Sector No. column width is 72 in every case, even when no chip is selected.
        EXPECT_EQ(rows().columnWidth(C::ColSectorNo), 72) << "start-up applies the chip";
    }
}

TEST_F(ConfigLoadSave, SpeedFromTheSettingsFileIsWhatASaveWrites)
{
    // A speed above the slider's range.
    writeSettingsFile("[PreviousSetValue]\r\nDownloadSpeed=15\r\n");
    auto w = plug();
    start();
    page().AddTargetRow(1, 8, "a.bin", kTargetInFlash, 0);
    page().RebuildTargetList();
    ASSERT_TRUE(save());
    const auto stored = w->file("config.ini");
    ASSERT_TRUE(stored);
    // The saved line carries 15 from the speed text, not the slider's 10.
    EXPECT_NE(stored->find("speed (max=10) : 15\r\n"), std::string::npos) << *stored;
}

} // namespace
