// Configuration files on disk: what the Config page and vren-kesto both read
// and write, refused plainly when they are no configuration text.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <string>

#include "config/ConfigFile.h"

namespace {

void writeBytes(const QString& path, const std::string& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), qint64(bytes.size()));
}

} // namespace

TEST(ConfigFileReadWrite, ReadTellsATakenTextFromEachRefusal)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string good = ConfigText().sentText(0);
    const std::string padded = good + std::string(std::size_t(ConfigFile::kMaxBytes) - good.size(), '\n');
    using O = ConfigFile::Outcome;
    struct Case {
        const char* name;
        std::optional<std::string> contents; // none: no such file
        O outcome;
        const char* problem; // a part of it; empty: none at all
    };
    const Case cases[] = {
        {"a configuration text", good, O::Parsed, ""},
        {"exactly what a writer holds", padded, O::Parsed, ""},
        {"one byte more", padded + '\n', O::TooLarge, "larger than"},
        {"no such file", std::nullopt, O::Unreadable, "No such file"},
        {"some other text", std::string("[Options]\r\nBuzzer: ON\r\n"), O::WrongText, "<configuration> is wrong file!"},
        {"empty", std::string(), O::WrongText, "<configuration> is wrong file!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (c.contents)
            writeBytes(path, *c.contents);
        const ConfigFile file = ConfigFile::read(path);
        EXPECT_EQ(file.outcome, c.outcome);
        EXPECT_EQ(file.ok(), c.outcome == O::Parsed);
        if (*c.problem)
            EXPECT_TRUE(file.problem.contains(QString::fromLatin1(c.problem))) << file.problem.toStdString();
        else
            EXPECT_TRUE(file.problem.isEmpty()) << file.problem.toStdString();
        // The bytes come back whenever they were read, taken or not.
        const bool read = c.outcome == O::Parsed || c.outcome == O::WrongText;
        EXPECT_EQ(file.text, read ? *c.contents : std::string());
    }
}

TEST(ConfigFileReadWrite, WrittenTextReadsBackAsTheParserSeesIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ConfigText written;
    written.setLine(4, "a.bin / N / 100 / 1");
    const std::string text = written.sentText(1);
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    writeBytes(path, std::string(100000, 'x')); // longer than what replaces it

    QString problem;
    ASSERT_TRUE(ConfigFile::write(path, text, problem)) << problem.toStdString();
    const ConfigFile file = ConfigFile::read(path);
    ASSERT_TRUE(file.ok()) << file.problem.toStdString();
    EXPECT_EQ(file.text, text);
    ASSERT_EQ(file.entries.size(), 1u);
    EXPECT_EQ(file.entries[0].fileName, "a.bin");
    EXPECT_EQ(file.entries[0].target, kTargetNand);
    EXPECT_EQ(file.settings.selectChip, "SOLVAN");

    // The same text with bare LFs (edited here) reads as the same lines and entries.
    std::string lf = text;
    for (std::size_t at = lf.find("\r\n"); at != std::string::npos; at = lf.find("\r\n", at))
        lf.erase(at, 1);
    const QString lfPath = dir.filePath(QStringLiteral("lf.ini"));
    writeBytes(lfPath, lf);
    const ConfigFile lfFile = ConfigFile::read(lfPath);
    ASSERT_TRUE(lfFile.ok()) << lfFile.problem.toStdString();
    EXPECT_EQ(lfFile.lines, file.lines);
    ASSERT_EQ(lfFile.entries.size(), 1u);
    EXPECT_EQ(lfFile.entries[0].fileName, "a.bin");
    EXPECT_EQ(lfFile.entries[0].sectorNo, 100);

    // A folder that does not exist: nothing is written, and the reason is named.
    const QString nowhere = dir.filePath(QStringLiteral("no/such/folder/config.ini"));
    EXPECT_FALSE(ConfigFile::write(nowhere, text, problem));
    EXPECT_FALSE(problem.isEmpty());
    EXPECT_FALSE(QFile::exists(nowhere));
}
