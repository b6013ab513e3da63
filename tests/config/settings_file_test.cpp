// The settings file reader: the private-profile rules the start-up settings
// and the update address rely on.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <fstream>
#include <string>

#include "config/SettingsFile.h"
#include "hostile_files.h"

namespace {

const char* const kFile =
    "; written by hand\r\n"
    "[PreviousSetValue]\r\n"
    "DownloadSpeed=15\r\n"
    "  buzzer  =  off  \r\n"
    "SelectChip=\r\n"
    "Quoted=\"  two words  \"\r\n"
    "Single='x'\r\n"
    "Unbalanced=\"x\r\n"
    "Speed2=7 fast\r\n"
    "Negative=-3\r\n"
    "Huge=99999999999999999999\r\n"
    "NoEquals\r\n"
    "Twice=first\r\n"
    "TWICE=second\r\n"
    "Equals=a=b\r\n"
    "\r\n"
    "[ update ]\n"
    "BaseUrl=http://127.0.0.1:8080\n"
    "[PreviousSetValue]\n"
    "Later=only in the second section of that name\n"
    "[\x81\x41]\n"
    "Key=lower-case trail byte must not match\n";

struct TextCase {
    const char* section;
    const char* key;
    const char* expected;
};

class SettingsFileText : public testing::TestWithParam<TextCase> {};

TEST_P(SettingsFileText, ReadsTheValueOrTheDefault)
{
    const SettingsFile file = SettingsFile::fromText(kFile);
    const TextCase& c = GetParam();
    EXPECT_EQ(file.readText(c.section, c.key, "DEFAULT"), c.expected) << c.section << " / " << c.key;
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsFileText, testing::Values(
    TextCase{"PreviousSetValue", "Buzzer", "off"},                // names ignore case, blanks dropped
    TextCase{"PREVIOUSSETVALUE", "BUZZER", "off"},
    TextCase{"PreviousSetValue", "SelectChip", ""},               // present and empty: empty, not the default
    TextCase{"PreviousSetValue", "Missing", "DEFAULT"},
    TextCase{"NoSuchSection", "Buzzer", "DEFAULT"},
    TextCase{"PreviousSetValue", "Quoted", "  two words  "},      // quotes keep the blanks inside them
    TextCase{"PreviousSetValue", "Single", "x"},
    TextCase{"PreviousSetValue", "Unbalanced", "\"x"},
    TextCase{"PreviousSetValue", "NoEquals", "DEFAULT"},          // a line without '=' holds no value
    TextCase{"PreviousSetValue", "Twice", "first"},               // the first key of a name counts
    TextCase{"PreviousSetValue", "Equals", "a=b"},
    TextCase{"PreviousSetValue", "Later", "DEFAULT"},             // only the first section of a name counts
    TextCase{"Update", "BaseUrl", "http://127.0.0.1:8080"},       // LF-only lines, blanks in the brackets
    TextCase{"\x81\x41", "key", "lower-case trail byte must not match"},
    TextCase{"\x81\x61", "Key", "DEFAULT"}));

struct IntCase {
    const char* key;
    int expected;
};

class SettingsFileInt : public testing::TestWithParam<IntCase> {};

TEST_P(SettingsFileInt, ReadsLeadingDigitsOrTheDefault)
{
    const SettingsFile file = SettingsFile::fromText(kFile);
    EXPECT_EQ(file.readInt("previoussetvalue", GetParam().key, 1), GetParam().expected) << GetParam().key;
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsFileInt, testing::Values(
    IntCase{"DownloadSpeed", 15},
    IntCase{"Speed2", 7},            // leading digits only
    IntCase{"Buzzer", 0},            // no leading digit
    IntCase{"SelectChip", 0},        // present and empty
    IntCase{"Negative", 0},          // a sign is not a digit
    IntCase{"Huge", 2147483647},     // too many digits stay at the largest int
    IntCase{"Missing", 1}));

TEST(SettingsFile, TextValuesAreCutAt259Bytes)
{
    const std::string longValue(400, 'v');
    const SettingsFile file = SettingsFile::fromText("[S]\r\nK=" + longValue + "\r\n");
    EXPECT_EQ(file.readText("S", "K", ""), std::string(259, 'v'));
    EXPECT_EQ(file.readText("S", "Missing", longValue), std::string(259, 'v'));
}

TEST(SettingsFile, MissingFileGivesEveryDefault)
{
    QTemporaryDir dir;
    const SettingsFile file = SettingsFile::load(dir.filePath(QStringLiteral("absent.ini")).toStdString());
    EXPECT_FALSE(file.fileFound());
    EXPECT_EQ(file.readInt("PreviousSetValue", "DownloadSpeed", 1), 1);
    EXPECT_EQ(file.readText("PreviousSetValue", "Buzzer", "ON"), "ON");
    EXPECT_EQ(file.readText("PreviousSetValue", "SelectChip", "SOLVAN"), "SOLVAN");
}

TEST(SettingsFile, LoadsAFileFromDiskWithItsByteOrderMark)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("Config-VREN_Kesto_Configurator.ini")).toStdString();
    std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF[PreviousSetValue]\r\nSelectChip=solvan\r\n";
    const SettingsFile file = SettingsFile::load(path);
    EXPECT_TRUE(file.fileFound());
    EXPECT_EQ(file.readText("PreviousSetValue", "SelectChip", "SOLVAN"), "solvan");
}

// A settings file that cannot be read is no settings file: every value is
// its default, and one line says why, at once, whatever is at that name.
class SettingsFileHostile : public hostile::FileTest {};

TEST_P(SettingsFileHostile, CountsAsNoFileAndSaysWhy)
{
    const hostile::Case& c = GetParam();
    const std::string path =
        makeFile(QStringLiteral("Config-VREN_Kesto_Configurator.ini"), SettingsFile::kMaxFileBytes).toStdString();
    QElapsedTimer timer;
    timer.start();
    const SettingsFile file = SettingsFile::load(path);
    EXPECT_LT(timer.elapsed(), 1000);

    EXPECT_EQ(file.readInt("PreviousSetValue", "DownloadSpeed", 1), 1);
    EXPECT_EQ(file.readText("PreviousSetValue", "SelectChip", "SOLVAN"), "SOLVAN");
    EXPECT_TRUE(readVerifyAfterSave(file).on);
    if (*c.problem == '\0') {
        EXPECT_TRUE(file.fileFound());
        EXPECT_EQ(file.readProblem(), "");
        return;
    }
    EXPECT_FALSE(file.fileFound());
    EXPECT_EQ(file.readProblem().rfind("The settings file " + path + " is not read (", 0), 0u) << file.readProblem();
    EXPECT_NE(file.readProblem().find(c.problem), std::string::npos) << file.readProblem();
    EXPECT_NE(file.readProblem().find("every setting keeps its default."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsFileHostile, testing::ValuesIn(hostile::cases()), hostile::caseName);

// The read-back check is off only when asked for plainly; a value meant as
// "off" in some other spelling keeps it on and says so.
TEST(SettingsFile, VerifyAfterSaveIsOffOnlyForExactlyZero)
{
    struct Case {
        const char* line; // null: no such key
        bool on;
        const char* warning;
    };
    const Case cases[] = {
        {nullptr, true, ""},
        {"VerifyAfterSave=0", false, ""},
        {"verifyaftersave =  0\t", false, ""},
        {"VerifyAfterSave=\" 0 \"", false, ""},
        {"VerifyAfterSave=1", true, "VerifyAfterSave=1 is not 0: the read-back check stays on."},
        {"VerifyAfterSave=true", true, "VerifyAfterSave=true is not 0: the read-back check stays on."},
        {"VerifyAfterSave=yes", true, "VerifyAfterSave=yes is not 0: the read-back check stays on."},
        {"VerifyAfterSave=false", true, "VerifyAfterSave=false is not 0: the read-back check stays on."},
        {"VerifyAfterSave=00", true, "VerifyAfterSave=00 is not 0: the read-back check stays on."},
        {"VerifyAfterSave=0 ; off", true, "VerifyAfterSave=0 ; off is not 0: the read-back check stays on."},
        {"VerifyAfterSave=", true, "VerifyAfterSave= is not 0: the read-back check stays on."},
        {"VerifyAfterSave=o\x1b[2Jff", true, "VerifyAfterSave=o?[2Jff is not 0: the read-back check stays on."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "no key");
        const SettingsFile file = SettingsFile::fromText(std::string("[Options]\r\n") + (c.line ? c.line : "") + "\r\n");
        const VerifyAfterSaveSetting setting = readVerifyAfterSave(file);
        EXPECT_EQ(setting.on, c.on);
        EXPECT_EQ(setting.warning, c.warning);
    }
}

} // namespace
