// The result records of the log file for writers that failed a Config Save:
// an audit trail is read for its failures, so each failed writer gets its one
// record with the text its row shows, and never an OK.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "pages/CTab_ConfigSave.h"
#include "window_rig.h"

using namespace std::chrono_literals;

namespace {

class ResultRecords : public WindowRig {
protected:
    // Every line of every day's file in `folder`: a run across midnight
    // writes two files.
    static QStringList fileLines(const QString& folder)
    {
        QStringList lines;
        for (const QFileInfo& f : QDir(folder).entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
            QFile file(f.filePath());
            if (file.open(QIODevice::ReadOnly))
                lines += QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        return lines;
    }
};

TEST_F(ResultRecords, AWriterThatFailsTheSaveGetsOneRecordWithItsFailure)
{
    struct Case {
        const char* name;
        std::function<void(WriterFaults&)> fault;
        const char* result;
        const char* id; // a silent writer never said who it is
    };
    const Case cases[] = {
        {"silent", [](WriterFaults& f) { f.noAnswer = true; }, "ReadUSB Error!", ""},
        {"stores a corrupted text", [](WriterFaults& f) { f.corruptStoredByte = 20; }, "Verify Error!", "SN-8002"},
        // Identification, version, the write request and two lines: gone
        // while the lines go out.
        {"unplugged mid-save", [](WriterFaults& f) { f.unplugAfterReplies = 5; }, "WriteUSB Error!", "SN-8002"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        for (const auto& w : bus.writers())
            bus.unplug(w);
        for (const char* id : {"SN-8001", "SN-8002", "SN-8003"})
            plug()->setIdentification(id);
        MainWindowEnvironment env = environment();
        const QString folder = dir.filePath(QStringLiteral("logs-%1").arg(run++));
        env.logFolder = folder;
        start(env);
        auto& page = *window->configPage();
        page.AddTargetRow(1, 8, "a.bin", kTargetInFlash, 0);
        page.AddTargetRow(1, 100, "b.bin", kTargetNand, 1);
        page.RebuildTargetList();
        // Broken after its contact check: the row is listed and checked.
        WriterFaults f;
        c.fault(f);
        bus.writers()[1]->setFaults(f);

        ASSERT_TRUE(page.OnConfigSave());
        ASSERT_TRUE(waitIdle());
        ASSERT_EQ(list().StatusText(1), c.result);

        const QStringList lines = fileLines(folder);
        const QStringList records = lines.filter(QStringLiteral(" RESULT Config Save "));
        ASSERT_EQ(records.size(), 3) << records.join(u'\n').toStdString();
        const QStringList failed = records.filter(QStringLiteral(" Dev02 "));
        ASSERT_EQ(failed.size(), 1) << records.join(u'\n').toStdString();
        const QRegularExpression record(
            QStringLiteral("RESULT Config Save Dev02 id=\"%1\" usb=usb:1-2 result=\"%2\" sha256=[0-9a-f]{64}"
                           "(?: cause=\"(?:[^\"\\\\]|\\\\.)*\")?$")
                .arg(QString::fromLatin1(c.id), QRegularExpression::escape(QString::fromLatin1(c.result))));
        EXPECT_TRUE(record.match(failed[0]).hasMatch()) << failed[0].toStdString();
        EXPECT_FALSE(failed[0].contains(QStringLiteral("OK"))) << failed[0].toStdString();
        for (const char* other : {" Dev01 id=\"SN-8001\"", " Dev03 id=\"SN-8003\""}) {
            const QStringList ok = records.filter(QString::fromLatin1(other));
            ASSERT_EQ(ok.size(), 1) << other;
            EXPECT_TRUE(ok[0].contains(QStringLiteral("result=\"Config Save - OK!\""))) << ok[0].toStdString();
        }
    }
}

class RecordingJournal : public JournalSink {
public:
    void send(const Fields& fields) override
    {
        std::map<std::string, std::string> m(fields.begin(), fields.end());
        std::lock_guard lock(mutex);
        sent.push_back(std::move(m));
    }
    std::mutex mutex;
    std::vector<std::map<std::string, std::string>> sent;
};

// Why a writer failed stays with its result: the first error line its save
// logged, in one line without its "DevNN:" prefix, with the USB error where a
// transfer failed; in its row's tooltip, its record and its journal entry.
TEST_F(ResultRecords, AFailedWritersCauseIsItsFirstErrorLineInTooltipRecordAndJournal)
{
    struct Case {
        const char* name;
        std::function<void(WriterFaults&)> fault;
        const char* cause; // a pattern: the whole cause
    };
    const Case cases[] = {
        {"the write request refused at its first status",
         [](WriterFaults& f) { f.commandStatus[CMD_CONFIG_WRITE] = {RS_FAILED, 0}; },
         R"(Kesto_ConfigSave Error\(0x6\)!)"},
        {"every write fails", [](WriterFaults& f) { f.rejectWrites = true; },
         "WriteUSB Error! - Config Save: EMU_WRITE_REJECTED"},
        {"no reply comes", [](WriterFaults& f) { f.noAnswer = true; }, "ReadUSB Error! - Config Save: EMU_TIMEOUT"},
        // Two lines in the log: the detail is joined to the first.
        {"an error reply with its R_Data", [](WriterFaults& f) { f.firmwareVersionError = 0x5A; },
         R"(Kesto_GetFirmwareVersion Error! -> R_Data\(0x0000005A\))"},
        {"a read-back that differs", [](WriterFaults& f) { f.corruptStoredByte = 20; },
         R"(<configuration> Verify Error at byte 20! \((\d+) bytes sent, \1 read back\))"},
        // Identification, version, the write request and two lines: gone
        // while the lines go out.
        {"pulled in the middle of the save", [](WriterFaults& f) { f.unplugAfterReplies = 5; },
         "WriteUSB Error! - Config Save: EMU_NO_DEVICE"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        for (const auto& w : bus.writers())
            bus.unplug(w);
        for (const char* id : {"SN-8001", "SN-8002", "SN-8003"})
            plug()->setIdentification(id);
        MainWindowEnvironment env = environment();
        const QString folder = dir.filePath(QStringLiteral("cause-logs-%1").arg(run++));
        env.logFolder = folder;
        auto journal = std::make_shared<RecordingJournal>();
        env.journal = journal;
        start(env);
        auto& page = *window->configPage();
        page.AddTargetRow(1, 8, "a.bin", kTargetInFlash, 0);
        page.RebuildTargetList();
        WriterFaults f;
        c.fault(f);
        bus.writers()[1]->setFaults(f);

        ASSERT_TRUE(page.OnConfigSave());
        ASSERT_TRUE(waitIdle());
        const QRegularExpression cause(QStringLiteral("^(?:%1)$").arg(QString::fromLatin1(c.cause)));

        // The row: its status says what, its tooltip why.
        const QStringList tip = list().RowToolTip(1).split(QLatin1Char('\n')).filter(QStringLiteral("Cause: "));
        ASSERT_EQ(tip.size(), 1) << list().RowToolTip(1).toStdString();
        EXPECT_TRUE(cause.match(tip[0].mid(7)).hasMatch()) << tip[0].toStdString();

        const QStringList records = fileLines(folder).filter(QStringLiteral(" RESULT Config Save "));
        ASSERT_EQ(records.size(), 3) << records.join(u'\n').toStdString();
        const QStringList failed = records.filter(QStringLiteral(" Dev02 "));
        ASSERT_EQ(failed.size(), 1);
        const qsizetype at = failed[0].indexOf(QStringLiteral(" cause=\""));
        ASSERT_GT(at, 0) << failed[0].toStdString();
        EXPECT_TRUE(failed[0].endsWith(QLatin1Char('"'))) << failed[0].toStdString();
        EXPECT_TRUE(cause.match(failed[0].mid(at + 8).chopped(1)).hasMatch()) << failed[0].toStdString();

        std::map<std::string, std::string> entry;
        {
            std::lock_guard lock(journal->mutex);
            ASSERT_EQ(journal->sent.size(), 3u);
            for (const auto& e : journal->sent) {
                if (e.at("KESTO_DEV") == "Dev02")
                    entry = e;
                else // an OK has no cause
                    EXPECT_EQ(e.count("KESTO_CAUSE"), 0u) << e.at("KESTO_DEV");
            }
        }
        EXPECT_TRUE(cause.match(QString::fromStdString(entry["KESTO_CAUSE"])).hasMatch()) << entry["KESTO_CAUSE"];

        // The writers that were saved say no cause anywhere.
        for (int row : {0, 2})
            EXPECT_FALSE(list().RowToolTip(row).contains(QStringLiteral("Cause:"))) << row;
        EXPECT_EQ(records.filter(QStringLiteral(" cause=")).size(), 1);
    }
}

} // namespace
