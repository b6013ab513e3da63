// The bounded file reader: a regular file is read whole up to its limit;
// anything else is refused at once with a reason, never a hang or an abort.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "core/BoundedFile.h"
#include "hostile_files.h"

namespace {

constexpr qint64 kLimit = 4096;

class BoundedFileHostile : public hostile::FileTest {};

TEST_P(BoundedFileHostile, RefusesAtOnceWithAReason)
{
    const hostile::Case& c = GetParam();
    const QString path = makeFile(QStringLiteral("file"), kLimit);

    QElapsedTimer timer;
    timer.start();
    const BoundedRead read = readBoundedFile(path, kLimit);
    EXPECT_LT(timer.elapsed(), 1000);
    if (*c.problem == '\0') {
        EXPECT_TRUE(read.ok()) << read.problem.toStdString();
        EXPECT_TRUE(read.bytes.isEmpty());
        return;
    }
    EXPECT_FALSE(read.ok());
    EXPECT_TRUE(read.bytes.isEmpty());
    EXPECT_TRUE(read.problem.contains(QLatin1String(c.problem))) << read.problem.toStdString();
    // Only looking, a file too large is still a readable file.
    EXPECT_EQ(isReadableRegularFile(path), c.kind == hostile::Kind::TooLarge);
}

INSTANTIATE_TEST_SUITE_P(Table, BoundedFileHostile, testing::ValuesIn(hostile::cases()), hostile::caseName);

TEST(BoundedFile, ReadsARegularFileUpToItsLimitExactly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    QByteArray contents(kLimit, 'x');
    contents[0] = '\0'; // bytes, not text
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contents);
    f.close();

    const BoundedRead read = readBoundedFile(path, kLimit);
    ASSERT_TRUE(read.ok()) << read.problem.toStdString();
    EXPECT_EQ(read.bytes, contents);
    EXPECT_TRUE(isReadableRegularFile(path));
    EXPECT_EQ(readBoundedFile(path, kLimit - 1).outcome, BoundedRead::Outcome::TooLarge);
}

// A file whose size the file system reports as 0 may still hold more:
// the limit holds for what is read, not for what fstat said.
TEST(BoundedFile, TheLimitHoldsForFilesThatReportNoSize)
{
    const BoundedRead small = readBoundedFile(QStringLiteral("/proc/self/status"), 1 << 20);
    ASSERT_TRUE(small.ok()) << small.problem.toStdString();
    EXPECT_TRUE(small.bytes.startsWith("Name:"));

    const BoundedRead cut = readBoundedFile(QStringLiteral("/proc/self/status"), 16);
    EXPECT_EQ(cut.outcome, BoundedRead::Outcome::TooLarge);
}

TEST(BoundedFile, AMissingFileIsToldApartFromAnUnreadableOne)
{
    QTemporaryDir dir;
    EXPECT_EQ(readBoundedFile(dir.filePath(QStringLiteral("absent")), kLimit).outcome, BoundedRead::Outcome::Missing);
    EXPECT_EQ(readBoundedFile(QString(), kLimit).outcome, BoundedRead::Outcome::Missing);
}

} // namespace
