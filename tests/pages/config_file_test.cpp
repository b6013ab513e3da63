// Configuration files on the page alone: what a saved file holds, what an
// opened file puts on the page, and the files and pages that are refused.

#include <QAction>
#include <QByteArray>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EmulatedTransport.h"
#include "config/ConfigText.h"
#include "config_file_sample.h"
#include "hostile_files.h"
#include "core/MessageLog.h"
#include "pages/CTab_ConfigSave.h"
#include "held_operation.h"
#include "operations/WriterSession.h"
#include "recording.h"
#include "test_support.h"
#include "widgets/CXListCtrl.h"

namespace {

using C = CTab_ConfigSave;
using configfile::fillSamplePage;
using configfile::kInvalidName;

// Everything a file action may change on the page, name bytes included.
struct PageState {
    // en and fat are check states; name is the row's raw data bytes, so names that are not valid
    // text still compare byte for byte.
    struct Row {
        int en;
        QString target;
        int fat;
        QString sector;
        QByteArray name;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows;
    QString chip, buzzer, speed, crystal, fatVerify, erase, inFlashCount, nandCount;
    // Whether the crystal field is enabled, which depends on the selected chip.
    bool crystalEnabled;
    bool operator==(const PageState&) const = default;
};

// Lets gtest print a PageState when an equality fails; names are printed in hex so raw bytes stay
// visible.
std::ostream& operator<<(std::ostream& os, const PageState& s)
{
    for (const PageState::Row& r : s.rows)
        os << "{" << r.en << " " << r.target.toStdString() << " " << r.fat << " " << r.sector.toStdString() << " "
           << r.name.toHex().toStdString() << "} ";
    return os << s.chip.toStdString() << " " << s.buzzer.toStdString() << " speed " << s.speed.toStdString() << " "
              << s.crystal.toStdString() << " verify " << s.fatVerify.toStdString() << " erase "
              << s.erase.toStdString() << " counts " << s.inFlashCount.toStdString() << "/"
              << s.nandCount.toStdString();
}

// Returns nullopt when the file cannot be opened, so a test can expect "no file" the same way it
// expects contents.
std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// An ASSERT here returns only from this helper, so the calling test carries on after a failed
// write.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The explicit length keeps every byte of the string, including any NUL.
QByteArray bytesOf(const std::string& s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

class NoWriterList : public WriterListView {
public:
    void showWriters(const std::vector<WriterRecord>&) override {}
    void showWriter(int, const WriterRecord&) override {}
};

class ConfigFile : public ::testing::Test {
protected:
    // Each page reports to the fixture's log and boxes, which the tests clear and inspect.
    std::unique_ptr<CTab_ConfigSave> newPage()
    {
        auto p = std::make_unique<CTab_ConfigSave>();
        p->setServices(log, boxes);
        return p;
    }

    // Reads every row and every field a file action may change, so comparing two states catches
    // any change on the page.
    static PageState state(CTab_ConfigSave& p)
    {
        PageState s;
        CXListCtrl& list = *p.targetList();
        for (int r = 0; r < list.GetRowCount(); ++r)
            s.rows.push_back({list.GetCellCheck(r, C::ColEn), list.GetCellText(r, C::ColTarget),
                              list.GetCellCheck(r, C::ColFat), list.GetCellText(r, C::ColSectorNo),
                              list.GetRowData(r).toByteArray()});
        s.chip = p.chipCombo()->currentText();
        s.buzzer = p.buzzerCombo()->currentText();
        s.speed = p.speedEdit()->text();
        // A loaded crystal value keeps the blank after its label's colon, as
        // a Config Load shows it; the builder drops leading blanks again.
        s.crystal = p.crystalEdit()->text().trimmed();
        s.fatVerify = p.fatVerifyCombo()->currentText();
        s.erase = p.eraseCombo()->currentText();
        s.inFlashCount = p.inFlashCountLabel()->text();
        s.nandCount = p.nandCountLabel()->text();
        s.crystalEnabled = p.crystalEdit()->isEnabled();
        return s;
    }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Paths in log lines and boxes use native separators, so expected texts are built the same
    // way.
    static std::string native(const QString& p) { return QDir::toNativeSeparators(p).toStdString(); }

    std::vector<LogLine> errorLines() const
    {
        std::vector<LogLine> out;
        for (const LogLine& l : log.lines())
            if (l.color == kLogErrorColor)
                out.push_back(l);
        return out;
    }

    // The temporary folder and everything the tests write in it are removed when the fixture is
    // destroyed.
    QTemporaryDir dir;
    RecordingLog log;
    RecordingBoxes boxes;
};

// ------------------------------------------------------------------ save

TEST_F(ConfigFile, SavedFileHoldsTheLinesAConfigSaveSendsEachEndedByCrLf)
{
    auto page = newPage();
    fillSamplePage(*page);
    const QString file = path("config.ini");
    ASSERT_TRUE(page->SaveConfigFile(file));

    const int rows = page->targetList()->GetRowCount();
    // The sample page has six rows.
    ASSERT_EQ(rows, 6);
    std::string expected;
    for (const std::string& line : page->configText.linesToSend(rows))
        expected += line + "\r\n";
    EXPECT_EQ(readFile(file), bytesOf(expected));
    EXPECT_EQ(readFile(file), bytesOf(page->configText.sentText(rows)));
    // The name's own bytes, not a replacement character.
    EXPECT_TRUE(readFile(file)->contains(bytesOf(kInvalidName + " / N / 300 / 0\r\n"))) << readFile(file)->toStdString();
    EXPECT_TRUE(boxes.shown().empty());

    // A successful save writes exactly one log line: the path, the byte count and a hash. Only the
    // prefix and the closing ")\r\n" are checked, not the hash.
    ASSERT_EQ(log.lines().size(), 1u);
    const std::string line = log.lines().front().text;
    EXPECT_EQ(line.rfind("Configuration file saved: " + native(file) + " (" + std::to_string(expected.size())
                             + " bytes, sha256=", 0), 0u) << line;
    EXPECT_TRUE(line.ends_with(")\r\n")) << line;
}

TEST_F(ConfigFile, SaveReplacesAnExistingFileWhole)
{
    auto page = newPage();
    page->AddTargetRow(1, 8, "a.bin", kTargetInFlash, 0);
    page->RebuildTargetList();
    const QString file = path("config.ini");
    // 100000 bytes is far longer than the new text, so any tail left behind would break the
    // equality below.
    writeFile(file, QByteArray(100000, 'x')); // longer than what replaces it
    ASSERT_TRUE(page->SaveConfigFile(file));
    EXPECT_EQ(readFile(file), bytesOf(page->configText.sentText(1)));
}

// The checks of a Config Save refuse the file with the same boxes, and an
// existing file stays as it was.
TEST_F(ConfigFile, SaveChecksRefuseToWriteAFile)
{
    struct Case {
        const char* name;
        std::function<void(CTab_ConfigSave&)> fill;
        std::string box;
    };
    const Case cases[] = {
        {"no rows", [](CTab_ConfigSave&) {}, "File for configuration setting does not exist!"},
        {"no enabled row",
         [](CTab_ConfigSave& p) {
             p.AddTargetRow(0, 0, "a.bin", kTargetInFlash, 0);
             p.AddTargetRow(0, 0, "b.bin", kTargetInFlash, 0);
             p.RebuildTargetList();
         },
         "Enabled File does not exist!"},
        {"two InFlash rows on one sector",
         [](CTab_ConfigSave& p) {
             p.AddTargetRow(1, 8, "a.bin", kTargetInFlash, 0);
             p.AddTargetRow(1, 8, "b.bin", kTargetInFlash, 0);
             p.RebuildTargetList();
         },
         "Same Sector No. exist!"},
        {"more rows than the list block holds",
         [](CTab_ConfigSave& p) {
             // i runs from 0 up to and including kMaxListRows, which makes one row more than the
             // limit. Sectors 8, 9, … are all different, so only the row count can be refused.
             for (int i = 0; i <= kMaxListRows; ++i)
                 p.AddTargetRow(1, 8 + i, "f" + std::to_string(i) + ".bin", kTargetInFlash, 0);
             p.RebuildTargetList();
         },
         ""}, // the builder's own text, whatever it says
    };
    const QString file = path("config.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        log.clear();
        // The file is rewritten for each case, so every case proves on its own that the file is
        // left untouched.
        writeFile(file, "kept as it was");
        auto page = newPage();
        c.fill(*page);
        EXPECT_FALSE(page->SaveConfigFile(file));
        ASSERT_EQ(boxes.shown().size(), 1u);
        // An empty expected box means any non-empty text.
        if (!c.box.empty())
            EXPECT_EQ(boxes.shown()[0], c.box);
        else
            EXPECT_FALSE(boxes.shown()[0].empty());
        EXPECT_EQ(readFile(file), QByteArray("kept as it was"));
        EXPECT_TRUE(log.lines().empty()) << "nothing was saved";
        // A refused page writes nothing at a new path either: no file is created.
        EXPECT_FALSE(page->SaveConfigFile(path("elsewhere.ini")));
        EXPECT_FALSE(QFile::exists(path("elsewhere.ini")));
    }
}

// ------------------------------------------------------------------ open

TEST_F(ConfigFile, OpenedFileFillsAFreshPageAsAConfigLoadDoes)
{
    auto original = newPage();
    fillSamplePage(*original);
    const QString file = path("config.ini");
    ASSERT_TRUE(original->SaveConfigFile(file));

    auto opened = newPage();
    // The opened page starts on the crystal-less chip and with a left-over row, so the open must
    // replace both.
    opened->chipCombo()->setCurrentIndex(opened->chipCombo()->findText(QStringLiteral("HERON")));
    opened->ApplyChipSelection(); // keeps the crystal field disabled: the file's chip must give it back
    opened->AddTargetRow(1, 8, "left_over.bin", kTargetInFlash, 0);
    // The log is cleared so that only the open's own line is counted.
    log.clear();
    ASSERT_TRUE(opened->OpenConfigFile(file));

    EXPECT_EQ(state(*opened), state(*original));
    const PageState s = state(*opened);
    ASSERT_EQ(s.rows.size(), 6u);
    // The raw name bytes survive the round trip unchanged.
    EXPECT_EQ(s.rows[4].name, bytesOf(kInvalidName)) << "enabled rows first, then the disabled one";
    EXPECT_EQ(s.rows[5], (PageState::Row{1, "", 0, "0", "old_boot.bin"}));
    EXPECT_EQ(s.chip, "moLarkL");
    EXPECT_EQ(s.speed, "7");
    EXPECT_EQ(opened->speedSlider()->value(), 7);
    EXPECT_EQ(s.buzzer, "OFF");
    EXPECT_EQ(s.crystal, "24000000");
    EXPECT_TRUE(s.crystalEnabled);
    EXPECT_EQ(s.inFlashCount, "2");
    EXPECT_EQ(s.nandCount, "3");
    EXPECT_TRUE(boxes.shown().empty());
    ASSERT_EQ(log.lines().size(), 1u);
    // Opening logs one line with the native path and the number of rows.
    EXPECT_EQ(log.lines()[0].text, "Configuration file opened: " + native(file) + " (6 rows)\r\n");

    // Saved again, the opened page writes the very same bytes.
    ASSERT_TRUE(opened->SaveConfigFile(path("again.ini")));
    // Saving the opened page gives the same bytes, so open and save are exact inverses for this
    // page.
    EXPECT_EQ(readFile(path("again.ini")), readFile(file));
}

// A file edited on Linux ends its lines in a bare LF; vren-kesto reads it, so
// the page does too, and a save writes the writer's CR LF again.
TEST_F(ConfigFile, AFileWithBareLfLineEndsOpensAsItsCrLfTwin)
{
    auto original = newPage();
    fillSamplePage(*original);
    const QString crlf = path("crlf.ini");
    ASSERT_TRUE(original->SaveConfigFile(crlf));
    const std::optional<QByteArray> crlfBytes = readFile(crlf);
    ASSERT_TRUE(crlfBytes);
    const QString lf = path("lf.ini");
    // The LF twin is the saved file with every CR LF replaced by a bare LF.
    writeFile(lf, QByteArray(*crlfBytes).replace("\r\n", "\n"));

    auto opened = newPage();
    ASSERT_TRUE(opened->OpenConfigFile(lf)) << (boxes.shown().empty() ? "" : boxes.shown().front());
    EXPECT_EQ(state(*opened), state(*original));
    EXPECT_EQ(opened->targetList()->GetRowCount(), 6);

    ASSERT_TRUE(opened->SaveConfigFile(path("again.ini")));
    // The save writes CR LF again, byte for byte the original file.
    EXPECT_EQ(readFile(path("again.ini")), crlfBytes) << "what is written keeps the writer's CR LF";
}

TEST_F(ConfigFile, OpeningAFileOfTheCrystalLessChipKeepsTheCrystalFieldDisabled)
{
    auto original = newPage();
    original->chipCombo()->setCurrentIndex(original->chipCombo()->findText(QStringLiteral("HERON")));
    // Applying the crystal-less chip disables the crystal field before the save.
    original->ApplyChipSelection();
    original->AddTargetRow(1, 8, "a.bin", kTargetInFlash, 0);
    original->RebuildTargetList();
    ASSERT_TRUE(original->SaveConfigFile(path("heron.ini")));

    auto opened = newPage();
    ASSERT_TRUE(opened->OpenConfigFile(path("heron.ini")));
    EXPECT_EQ(opened->chipCombo()->currentText(), "HERON");
    // Opening that file selects the same chip and leaves the crystal field disabled.
    EXPECT_FALSE(opened->crystalEdit()->isEnabled());
}

// Files that cannot be used, and a path that cannot be written: the page and
// the file stay as they were, and a box and a red log line say why.
TEST_F(ConfigFile, UnusableFilesAndPathsChangeNothingAndSaySo)
{
    auto sample = newPage();
    fillSamplePage(*sample);
    ASSERT_TRUE(sample->SaveConfigFile(path("good.ini")));
    // The reference file, used to build the oversized case.
    const QByteArray good = *readFile(path("good.ini"));

    enum Action { Open, Save };
    struct Case {
        const char* name;
        Action action;
        const char* file;
        // A case with no contents creates no file, and readFile must still return nullopt
        // afterwards.
        std::optional<QByteArray> contents; // none: no such file
        std::string logAfterPath;           // the red line after "<path>" or the text before it
        std::string boxStart;
    };
    QByteArray tooLarge = good;
    // good is padded with spaces up to kMaxConfigFileBytes + 1 bytes: a good file of N bytes gets
    // kMax + 1 − N spaces.
    tooLarge.append(QByteArray(C::kMaxConfigFileBytes + 1 - good.size(), ' '));
    const Case cases[] = {
        {"a text that does not parse", Open, "notes.ini", QByteArray("[Options]\r\nBuzzer: ON\r\n"),
         " is not a configuration file: <configuration> is wrong file!\r\n", "%PATH% is not a configuration file!\r\n"},
        {"an empty file", Open, "empty.ini", QByteArray(),
         " is not a configuration file: <configuration> is wrong file!\r\n", "%PATH% is not a configuration file!\r\n"},
        {"a file one byte over 64 KiB", Open, "large.ini", tooLarge,
         " is not a configuration file: it is larger than 64 KiB, more than a writer holds\r\n",
         "%PATH% is not a configuration file!\r\n"},
        {"no such file", Open, "missing.ini", std::nullopt, "Cannot read the configuration file %PATH%: ",
         "Cannot read the configuration file!\r\n%PATH%\r\n"},
        {"a folder that does not exist", Save, "no/such/folder/config.ini", std::nullopt,
         "Cannot write the configuration file %PATH%: ", "Cannot write the configuration file!\r\n%PATH%\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(c.file);
        if (c.contents)
            writeFile(file, *c.contents);
        // with() puts the native path in place of %PATH%, or in front of the text when there is
        // none. For example, " is not a configuration file…" becomes "<path> is not a
        // configuration file…".
        const auto with = [&](std::string text) {
            if (const std::size_t at = text.find("%PATH%"); at != std::string::npos)
                return text.replace(at, 6, native(file));
            return native(file) + text;
        };
        log.clear();
        boxes.clear();
        auto page = newPage();
        fillSamplePage(*page);
        const PageState before = state(*page);

        // Open or save, the action must fail, leave the page as it was and not touch the file.
        EXPECT_FALSE(c.action == Open ? page->OpenConfigFile(file) : page->SaveConfigFile(file));

        EXPECT_EQ(state(*page), before);
        // The file stays as written. In the save case the folder does not exist, so it stays
        // absent.
        EXPECT_EQ(readFile(file), c.contents);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].rfind(with(c.boxStart), 0), 0u) << boxes.shown()[0];
        ASSERT_EQ(log.lines().size(), 1u);
        const LogLine line = log.lines()[0];
        EXPECT_EQ(line.color, kLogErrorColor);
        // A text with %PATH% is a prefix followed by the reason from the file system. The length
        // check requires more than the prefix and a CR LF, so a reason is named.
        if (c.logAfterPath.find("%PATH%") != std::string::npos) {
            EXPECT_EQ(line.text.rfind(with(c.logAfterPath), 0), 0u) << line.text;
            EXPECT_GT(line.text.size(), with(c.logAfterPath).size() + 2) << "the reason is named";
        } else {
            EXPECT_EQ(line.text, with(c.logAfterPath));
        }
    }
}

// What a file chooser lets a user pick by mistake: refused at once with the
// reason, the page as it was, never a hang on a FIFO or a read without end.
TEST_F(ConfigFile, FilesThatAreNoConfigurationTextAreRefusedAtOnce)
{
    for (const hostile::Case& c : hostile::cases()) {
        SCOPED_TRACE(c.name);
        // A kind that cannot be made, for example because the test runs as root, is skipped and
        // said so.
        if (!hostile::canMake(c.kind)) {
            std::printf("[ SKIPPED  ] %s: running as root, who reads every file\n", c.name);
            continue;
        }
        // Builds the file of that kind in the temp folder; the size limit is passed in so
        // oversized kinds can exceed it.
        const QString file = hostile::make(c.kind, dir.path(), QString::fromLatin1(c.name), C::kMaxConfigFileBytes);
        log.clear();
        boxes.clear();
        auto page = newPage();
        fillSamplePage(*page);
        const PageState before = state(*page);

        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(page->OpenConfigFile(file));
        // A refusal must come within a second, so a FIFO or an endless read fails the test rather
        // than hanging it.
        EXPECT_LT(timer.elapsed(), 1000);

        EXPECT_EQ(state(*page), before);
        ASSERT_EQ(boxes.shown().size(), 1u);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].color, kLogErrorColor);
        // A case with an empty problem text expects the general "not a configuration file" reason.
        const std::string why = *c.problem ? c.problem : "is not a configuration file";
        EXPECT_NE(log.lines()[0].text.find(why), std::string::npos) << log.lines()[0].text;
        // The box names the file with its native path.
        EXPECT_NE(boxes.shown()[0].find(native(file)), std::string::npos) << boxes.shown()[0];
    }
}

TEST_F(ConfigFile, AFileOfExactly64KiBIsStillOpened)
{
    auto sample = newPage();
    fillSamplePage(*sample);
    ASSERT_TRUE(sample->SaveConfigFile(path("good.ini")));
    QByteArray exact = *readFile(path("good.ini"));
    // Padding with line feeds brings the file to exactly kMaxConfigFileBytes. The limit is
    // inclusive, and the added empty lines leave the page as the sample.
    exact.append(QByteArray(C::kMaxConfigFileBytes - exact.size(), '\n'));
    writeFile(path("exact.ini"), exact);

    auto page = newPage();
    ASSERT_TRUE(page->OpenConfigFile(path("exact.ini")));
    EXPECT_EQ(state(*page), state(*sample));
}

// ------------------------------------------------------------------ menu

TEST_F(ConfigFile, MenuOffersBothActionsExceptWhileAnOperationRuns)
{
    struct Case {
        const char* name;
        Operation operation;
    };
    const Case cases[] = {{"Config Load running", Operation::ConfigLoad}, {"Config Save running", Operation::ConfigSave}};
    // The operations really run, held on an emulated writer, so that the page
    // asks the session's busy state and nothing else.
    EmulatedBus bus;
    // One emulated writer on the bus is enough to hold an operation.
    bus.plug(std::make_shared<EmulatedWriter>());
    RecordingLog sessionLog;
    RecordingBoxes sessionBoxes;
    NoWriterList noList;
    // The session is separate from the page's own log and boxes, so the page's recorders see only
    // what the page does.
    WriterSession session(sessionLog, sessionBoxes, noList);
    session.setBackend([&bus](TransportServices services) -> std::unique_ptr<TransportBackend> {
        return std::make_unique<EmulatedTransport>(std::move(services), bus, std::chrono::milliseconds(100));
    });
    session.RelistWriters();
    // Events are processed inside the wait, since this test runs no event loop of its own.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QCoreApplication::processEvents();
        return !session.busy();
    }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = newPage();
        // With the session watched, the page can see whether an operation is running.
        page->watchSession(session);
        EXPECT_EQ(page->targetList()->contextMenuPolicy(), Qt::CustomContextMenu) << "the list has its own menu";
        fillSamplePage(*page);
        // The saved file is what the page opens again later in the case.
        ASSERT_TRUE(page->SaveConfigFile(path("config.ini")));

        {
            const std::unique_ptr<QMenu> menu = page->TargetListMenu();
            const QList<QAction*> actions = menu->actions();
            ASSERT_EQ(actions.size(), 2);
            EXPECT_EQ(actions[0]->text(), QStringLiteral("Open configuration file\u2026"));
            EXPECT_EQ(actions[1]->text(), QStringLiteral("Save configuration file\u2026"));
            EXPECT_TRUE(actions[0]->isEnabled());
            EXPECT_TRUE(actions[1]->isEnabled());
        }

        HeldOperation held;
        RecordingReport report;
        ASSERT_NE(session.reopenWriters(), 0);
        // The held middle keeps the operation running inside its middle step until it is released.
        ASSERT_TRUE(session.startOperation(c.operation, {0}, held.middle(), report));
        ASSERT_TRUE(held.waitEntered());
        boxes.clear();
        log.clear();
        // A menu built while the operation runs has both actions disabled.
        const std::unique_ptr<QMenu> menu = page->TargetListMenu();
        for (QAction* a : menu->actions())
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        writeFile(path("other.ini"), "other");
        // The list is emptied first, so a wrongly successful open would show up as rows.
        page->ClearTargetList();
        EXPECT_FALSE(page->OpenConfigFile(path("config.ini")));
        EXPECT_EQ(page->targetList()->GetRowCount(), 0) << "nothing opened";
        EXPECT_FALSE(page->SaveConfigFile(path("other.ini")));
        EXPECT_EQ(readFile(path("other.ini")), QByteArray("other"));
        // Calls made while an operation runs are refused silently: no box, no log line and no file
        // written.
        EXPECT_TRUE(boxes.shown().empty());
        EXPECT_TRUE(log.lines().empty());
        held.release();
        ASSERT_TRUE(testsupport::waitUntil([&] {
            QCoreApplication::processEvents();
            return !session.busy();
        }));
        // Once the session is idle again, opening works and the six rows are back.
        EXPECT_TRUE(page->OpenConfigFile(path("config.ini")));
        EXPECT_EQ(page->targetList()->GetRowCount(), 6);
    }
}

} // namespace
