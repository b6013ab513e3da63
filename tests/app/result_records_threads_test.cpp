// The result records of the log file for writers that failed a Config Save:
// an audit trail is read for its failures, so each failed writer gets its one
// record with the text its row shows, and never an OK.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>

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
            QStringLiteral("RESULT Config Save Dev02 id=\"%1\" usb=usb:1-2 result=\"%2\" sha256=[0-9a-f]{64}$")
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

} // namespace
