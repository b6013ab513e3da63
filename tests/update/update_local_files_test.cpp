// The update check on a program folder with things in it that are no files:
// the local "update.xml" or a listed name as a directory, a FIFO, a device,
// a file too large. The check answers at once and takes none of them for a
// description or a present file.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include "hostile_files.h"
#include "update/UpgradeCheck.h"

namespace {

TEST(UpgradeLocalFiles, ALocalDescriptionThatCannotBeReadCountsAsNone)
{
    const QByteArray remote = "<update><file name='p' version='2'/></update>";
    for (const hostile::Case& c : hostile::cases()) {
        SCOPED_TRACE(c.name);
        if (c.kind == hostile::Kind::DevZero || !hostile::canMake(c.kind))
            continue; // the description has one name; the link to /dev/zero stands for it
        QTemporaryDir dir;
        hostile::make(hostile::Kind::Empty, dir.path(), QStringLiteral("p"), 0);
        hostile::make(c.kind, dir.path(), QStringLiteral("update.xml"), kMaxLocalDescriptionBytes);

        QElapsedTimer timer;
        timer.start();
        const UpgradeReport report = evaluateUpgrade(remote, dir.path());
        EXPECT_LT(timer.elapsed(), 1000);
        // With no local description, a present file is taken as up to date.
        EXPECT_TRUE(report.described);
        EXPECT_FALSE(report.newer);
        EXPECT_EQ(report.lines, "");
    }
}

TEST(UpgradeLocalFiles, AListedNameThatIsNoReadableFileIsReportedAsAdded)
{
    const QByteArray remote = "<update><file name='x' version='1' sha256='" + QByteArray(64, 'a') + "'/></update>";
    for (const hostile::Case& c : hostile::cases()) {
        SCOPED_TRACE(c.name);
        if (c.kind == hostile::Kind::DevZero || c.kind == hostile::Kind::TooLarge || c.kind == hostile::Kind::Empty
            || !hostile::canMake(c.kind))
            continue; // size says nothing here: a present file of any size is present
        QTemporaryDir dir;
        hostile::make(c.kind, dir.path(), QStringLiteral("x"), 0);
        hostile::make(hostile::Kind::Empty, dir.path(), QStringLiteral("update.xml"), 0);

        QElapsedTimer timer;
        timer.start();
        const UpgradeReport report = evaluateUpgrade(remote, dir.path());
        EXPECT_LT(timer.elapsed(), 1000) << "a FIFO by a listed name is never opened";
        EXPECT_TRUE(report.newer);
        EXPECT_EQ(report.lines, "[ x ] File - Added\r\n");
    }
}

} // namespace
