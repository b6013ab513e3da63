// Where the results of a station go and how a plant reads them back: each
// writer's result as a day-file record (values escaped) and a journal entry
// with fields of its own, and `vren-kesto report` over a folder of day files.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cli/AuditReport.h"
#include "cli/KestoCli.h"
#include "core/AuditLog.h"

namespace {

class RecordingJournal : public JournalSink {
public:
    void send(const Fields& fields) override
    {
        std::lock_guard lock(mutex_);
        sent.push_back(fields);
    }
    std::mutex mutex_;
    std::vector<Fields> sent;
};

std::map<std::string, std::string> asMap(const JournalSink::Fields& fields)
{
    std::map<std::string, std::string> m;
    for (const auto& [name, value] : fields) {
        EXPECT_EQ(m.count(name), 0u) << name << " sent twice";
        m[name] = value;
    }
    return m;
}

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Each appendResult writes one line to the day file and sends one entry to the journal, and the
// test checks both outputs for a record that succeeded and for one that failed.
TEST(AuditResult, GoesToTheDayFileEscapedAndToTheJournalWithItsFields)
{
    QTemporaryDir dir;
    auto journal = std::make_shared<RecordingJournal>();
    // The clock is the fixed instant from the lambda below, so every timestamp and the day file's
    // name are known in advance.
    const QDateTime at(QDate(2026, 12, 10), QTime(15, 52, 1, 123));
    AuditLog log(dir.path(), {}, [&] { return at; }, journal);

    AuditRecord save;
    save.operation = "Config Save";
    save.dev = 1;
    save.identification = "SN \"7\" C:\\x"; // a writer's text with a quote and a backslash
    save.location = "usb:1-2";
    save.result = "Config Save - OK!";
    save.ok = true;
    save.sha256 = "ab12";
    AuditRecord failed;
    failed.operation = "Kesto Initial";
    // Dev numbers are printed one higher, in two digits: dev 1 shows as Dev02 and dev 9 as Dev10.
    failed.dev = 9;
    failed.identification = "\xC7\xD1"; // code-page text
    failed.result = "ReadUSB Error!";
    log.appendResult(save);
    log.appendResult(failed);

    // SkipEmptyParts drops the empty piece after the file's final newline, so two records give
    // exactly two lines.
    const QStringList lines = readAll(log.fileFor(at.date())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // Inside the quoted id, each quote becomes \" and each backslash becomes \\. The usb and
    // sha256 values stay unquoted.
    EXPECT_EQ(lines[0], QStringLiteral("2026-12-10 15:52:01.123 RESULT Config Save Dev02 id=\"SN \\\"7\\\" C:\\\\x\" "
                                       "usb=usb:1-2 result=\"Config Save - OK!\" sha256=ab12"));
    // A record with no location prints usb=?. An empty sha256 leaves its field out. The code-page
    // identification is written as UTF-8.
    EXPECT_EQ(lines[1], QString::fromUtf8("2026-12-10 15:52:01.123 RESULT Kesto Initial Dev10 id=\"\xED\x95\x9C\" usb=? "
                                          "result=\"ReadUSB Error!\""));
    // The escaped record reads back as the writer's own text.
    const auto parsed = parseResultRecord(lines[0]);
    // The parser undoes the escaping, so what it reads back is the text that was recorded.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->writer, "SN \"7\" C:\\x");
    EXPECT_EQ(parsed->result, "Config Save - OK!");
    EXPECT_EQ(parsed->usb, "usb:1-2");

    // Entries arrive in the order of the appendResult calls, one per call.
    ASSERT_EQ(journal->sent.size(), 2u);
    auto fields = asMap(journal->sent[0]);
    EXPECT_EQ(fields["KESTO_OPERATION"], "Config Save");
    EXPECT_EQ(fields["KESTO_DEV"], "Dev02");
    EXPECT_EQ(fields["KESTO_WRITER"], "SN \"7\" C:\\x");
    EXPECT_EQ(fields["KESTO_USB"], "usb:1-2");
    EXPECT_EQ(fields["KESTO_RESULT"], "Config Save - OK!");
    EXPECT_EQ(fields["KESTO_OK"], "1");
    EXPECT_EQ(fields["KESTO_SHA256"], "ab12");
    // MESSAGE is a readable summary that joins the operation, the Dev number and the location.
    EXPECT_NE(fields["MESSAGE"].find("Config Save Dev02 usb:1-2"), std::string::npos) << fields["MESSAGE"];

    fields = asMap(journal->sent[1]);
    EXPECT_EQ(fields["KESTO_OPERATION"], "Kesto Initial");
    EXPECT_EQ(fields["KESTO_DEV"], "Dev10");
    EXPECT_EQ(fields["KESTO_WRITER"], "\xED\x95\x9C"); // UTF-8 in the journal
    // map::operator[] also yields "" for a name that was never sent, so this passes whether
    // KESTO_USB is empty or absent.
    EXPECT_EQ(fields["KESTO_USB"], "");
    EXPECT_EQ(fields["KESTO_RESULT"], "ReadUSB Error!");
    EXPECT_EQ(fields["KESTO_OK"], "0");
    // count is used here because operator[] would insert the name. An empty sha256 leaves the
    // field out of the journal entry entirely.
    EXPECT_EQ(fields.count("KESTO_SHA256"), 0u);
}

TEST(AuditResult, AFailuresCauseIsItsLastFieldEscapedAndReadsBack)
{
    QTemporaryDir dir;
    auto journal = std::make_shared<RecordingJournal>();
    const QDateTime at(QDate(2026, 12, 10), QTime(15, 52, 1, 123));
    AuditLog log(dir.path(), {}, [&] { return at; }, journal);

    AuditRecord failed;
    failed.operation = "Config Save";
    failed.dev = 1;
    failed.identification = "SN-2";
    failed.location = "usb:1-2";
    failed.result = "COMM Error!";
    failed.sha256 = "ab12";
    // A cause can carry a writer's text: quotes, backslashes, code-page bytes.
    failed.cause = "name \"a\\b\" \xC7\xD1 refused: ";
    log.appendResult(failed);

    const QStringList lines = readAll(log.fileFor(at.date())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    // endsWith shows that cause is the last field. It is escaped like id, and the trailing space
    // inside its quotes survives.
    EXPECT_TRUE(lines[0].endsWith(QString::fromUtf8(
        "result=\"COMM Error!\" sha256=ab12 cause=\"name \\\"a\\\\b\\\" \xED\x95\x9C refused: \"")))
        << lines[0].toStdString();
    const auto parsed = parseResultRecord(lines[0]);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->result, "COMM Error!");
    // Reading back gives the cause in its UTF-8 form, not its original code-page bytes.
    EXPECT_EQ(parsed->cause, "name \"a\\b\" \xED\x95\x9C refused: ");

    ASSERT_EQ(journal->sent.size(), 1u);
    auto fields = asMap(journal->sent[0]);
    EXPECT_EQ(fields["KESTO_CAUSE"], "name \"a\\b\" \xED\x95\x9C refused: ");
    // In the summary, the result and the cause are joined with " - ".
    EXPECT_NE(fields["MESSAGE"].find("COMM Error! - name"), std::string::npos) << fields["MESSAGE"];
}

// ---------------------------------------------------------------- report

struct ReportRun {
    int exitCode;
    std::string out, err;
};

// Rewinds the temporary file the CLI wrote through and reads it to the end. It then closes the
// file, which also deletes it, so each stream can be read only once.
std::string slurp(std::FILE* f)
{
    std::rewind(f);
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    return text;
}

// Runs the CLI in the same process with "report" prepended to the arguments. Its output and errors
// go to temporary files that slurp collects.
ReportRun report(std::vector<std::string> args)
{
    CliEnvironment env;
    env.out = std::tmpfile();
    env.err = std::tmpfile();
    args.insert(args.begin(), "report");
    const int code = runKestoCli(args, env);
    return {code, slurp(env.out), slurp(env.err)};
}

// Each test gets a fresh temporary folder, and args() makes the report read it by putting --dir
// and that folder first.
class ReportOnDayFiles : public testing::Test {
protected:
    void write(const QString& name, const std::string& text)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), qint64(text.size()));
    }
    std::vector<std::string> args(std::vector<std::string> more = {})
    {
        more.insert(more.begin(), {"--dir", dir.path().toStdString()});
        return more;
    }
    QTemporaryDir dir;
};

// Only lines with RESULT right after the timestamp are counted. The START line and the trailing
// log line are not records. The counts are Config Save 2 (1 OK, 1 failed), Kesto Initial 1 OK and
// Config Load 1 failed.
const std::string kMixedDay =
    "2026-12-10 08:00:00.000 >> VREN Kesto Config Save - START <<\n"
    "2026-12-10 08:00:01.000 RESULT Config Save Dev01 id=\"SN-1\" usb=usb:1-1 result=\"Config Save - OK!\" sha256=ab\n"
    "2026-12-10 08:00:01.500 RESULT Config Save Dev02 id=\"SN \\\"2\\\"\" usb=usb:1-2 result=\"Verify Error!\" sha256=ab\n"
    "2026-12-10 08:01:00.000 RESULT Kesto Initial Dev01 id=\"SN-1\" usb=usb:1-1 result=\"Kesto Initial - OK!\"\n"
    "2026-12-10 08:02:00.000 RESULT Config Load Dev01 id=\"SN-1\" usb=usb:1-1 result=\"ReadUSB Error!\"\n"
    "2026-12-10 08:03:00.000 \t +  Dev01: RESULT of nothing, a log line\n";

TEST_F(ReportOnDayFiles, CountsEachOperationAndListsTheFailures)
{
    write(QStringLiteral("2026-12-10.log"), kMixedDay);
    write(QStringLiteral("2026-12-11.log"),
          "2026-12-11 09:00:00.000 RESULT Auto Save Dev03 id=\"SN-3\" usb=usb:1-3 result=\"Config Save - OK!\"\n"
          "2026-12-11 09:00:05.000 RESULT Config Save Dev01 id=\"SN-1\" usb=usb:1-1 result=\"Config Save - OK!\"\n"
          // cut off within its digest: it would read as a whole record
          "2026-12-11 09:00:06.000 RESULT Config Save Dev02 id=\"SN-2\" usb=usb:1-2 result=\"Config Save - OK!\" sha256=ab");
    // notes.log is not named as a day, so its Dev09 record is not counted.
    write(QStringLiteral("notes.log"), "2026-12-10 08:00:01.000 RESULT Config Save Dev09 id=\"x\" usb=? result=\"x\"\n");

    const ReportRun r = report(args({"--json"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    std::vector<std::string> counts;
    for (const QJsonValue& v : doc[QStringLiteral("operations")].toArray()) {
        const QJsonObject o = v.toObject();
        counts.push_back(o[QStringLiteral("operation")].toString().toStdString() + " "
                         + std::to_string(o[QStringLiteral("done")].toInt()) + "/"
                         + std::to_string(o[QStringLiteral("ok")].toInt()) + "/"
                         + std::to_string(o[QStringLiteral("failed")].toInt()));
    }
    // Config Save 3/2/1 comes from the two records in the first day file plus the whole Dev01
    // record in the second, with the torn Dev02 line left out. Operations always appear in this
    // fixed order.
    EXPECT_EQ(counts, (std::vector<std::string>{"Kesto Initial 1/1/0", "Config Load 1/0/1", "Config Save 3/2/1",
                                                "Auto Save 1/1/0"}));
    // Failures are listed in time order across the files. Unescaped, the first one's writer is SN
    // "2".
    const QJsonArray failures = doc[QStringLiteral("failures")].toArray();
    ASSERT_EQ(failures.size(), 2);
    const QJsonObject f = failures[0].toObject();
    EXPECT_EQ(f[QStringLiteral("time")].toString(), QStringLiteral("2026-12-10 08:00:01.500"));
    EXPECT_EQ(f[QStringLiteral("writer")].toString(), QStringLiteral("SN \"2\""));
    EXPECT_EQ(f[QStringLiteral("usb")].toString(), QStringLiteral("usb:1-2"));
    EXPECT_EQ(f[QStringLiteral("result")].toString(), QStringLiteral("Verify Error!"));
    EXPECT_EQ(failures[1].toObject()[QStringLiteral("operation")].toString(), QStringLiteral("Config Load"));
    // The torn last line is not counted, and said.
    EXPECT_NE(r.err.find("2026-12-11.log: the last line is incomplete and was skipped"), std::string::npos) << r.err;
}

TEST_F(ReportOnDayFiles, DaysOutsideSinceAndUntilAreLeftOut)
{
    write(QStringLiteral("2026-12-09.log"),
          "2026-12-09 08:00:01.000 RESULT Config Save Dev01 id=\"a\" usb=usb:1-1 result=\"COMM Error!\"\n");
    write(QStringLiteral("2026-12-10.log"), kMixedDay);
    write(QStringLiteral("2026-12-12.log"),
          "2026-12-12 08:00:01.000 RESULT Config Save Dev01 id=\"a\" usb=usb:1-1 result=\"COMM Error!\"\n");

    // Both the spaced form and the = form of the options are accepted. The range keeps the days
    // from --since to --until inclusive, so the files before and after it are left out.
    const ReportRun r = report(args({"--since", "2026-12-10", "--until=2026-12-11", "--csv"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // In CSV output a blank line separates the two tables, and a value containing quotes is quoted
    // with its quotes doubled. With no failure carrying a cause, there is no cause column here;
    // compare the next test.
    EXPECT_EQ(r.out, "operation,done,ok,failed\n"
                     "Kesto Initial,1,1,0\n"
                     "Config Load,1,0,1\n"
                     "Config Save,2,1,1\n"
                     "Auto Save,0,0,0\n"
                     "\n"
                     "time,operation,dev,writer,usb,result\n"
                     "2026-12-10 08:00:01.500,Config Save,Dev02,\"SN \"\"2\"\"\",usb:1-2,Verify Error!\n"
                     "2026-12-10 08:02:00.000,Config Load,Dev01,SN-1,usb:1-1,ReadUSB Error!\n");
    // No file has a torn last line, so nothing is written to the error stream.
    EXPECT_EQ(r.err, "");
}

TEST_F(ReportOnDayFiles, EachFailureIsListedWithItsCauseInEveryForm)
{
    write(QStringLiteral("2026-12-10.log"),
          "2026-12-10 08:00:01.000 RESULT Config Save Dev01 id=\"SN-1\" usb=usb:1-1 result=\"Config Save - OK!\" sha256=ab\n"
          "2026-12-10 08:00:02.000 RESULT Config Save Dev02 id=\"SN-2\" usb=usb:1-2 result=\"WriteUSB Error!\" sha256=ab "
          "cause=\"WriteUSB Error! - Config Save: LIBUSB_ERROR_NO_DEVICE\"\n"
          "2026-12-10 08:00:03.000 RESULT Config Save Dev03 id=\"SN-3\" usb=usb:1-3 result=\"COMM Error!\" sha256=ab "
          "cause=\"a \\\"quoted\\\", b\"\n"
          // written before causes were kept
          "2026-12-10 08:00:04.000 RESULT Config Load Dev01 id=\"SN-1\" usb=usb:1-1 result=\"ReadUSB Error!\"\n");

    // In text form, a failure with a cause gets it as one more tab-separated column. The record
    // written without a cause ends right after its result.
    ReportRun r = report(args());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\nFailures:\n"
                         "2026-12-10 08:00:02.000\tConfig Save\tDev02\tSN-2\tusb:1-2\tWriteUSB Error!\t"
                         "WriteUSB Error! - Config Save: LIBUSB_ERROR_NO_DEVICE\n"
                         "2026-12-10 08:00:03.000\tConfig Save\tDev03\tSN-3\tusb:1-3\tCOMM Error!\ta \"quoted\", b\n"
                         "2026-12-10 08:00:04.000\tConfig Load\tDev01\tSN-1\tusb:1-1\tReadUSB Error!\n"),
              std::string::npos)
        << r.out;

    r = report(args({"--csv"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // In CSV, the cause column stays empty for the record without one, and a cause containing a
    // comma or quotes is quoted.
    EXPECT_NE(r.out.find("time,operation,dev,writer,usb,result,cause\n"
                         "2026-12-10 08:00:02.000,Config Save,Dev02,SN-2,usb:1-2,WriteUSB Error!,"
                         "WriteUSB Error! - Config Save: LIBUSB_ERROR_NO_DEVICE\n"
                         "2026-12-10 08:00:03.000,Config Save,Dev03,SN-3,usb:1-3,COMM Error!,\"a \"\"quoted\"\", b\"\n"
                         "2026-12-10 08:00:04.000,Config Load,Dev01,SN-1,usb:1-1,ReadUSB Error!,\n"),
              std::string::npos)
        << r.out;

    r = report(args({"--json"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonArray failures =
        QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object()[QStringLiteral("failures")].toArray();
    ASSERT_EQ(failures.size(), 3);
    EXPECT_EQ(failures[0].toObject()[QStringLiteral("cause")].toString(),
              QStringLiteral("WriteUSB Error! - Config Save: LIBUSB_ERROR_NO_DEVICE"));
    EXPECT_EQ(failures[1].toObject()[QStringLiteral("cause")].toString(), QStringLiteral("a \"quoted\", b"));
    // In JSON, a failure without a cause gets an empty cause string rather than losing the key.
    EXPECT_EQ(failures[2].toObject()[QStringLiteral("cause")].toString(), QString());
}

TEST_F(ReportOnDayFiles, AnEmptyFolderReportsNothingDoneAMissingOneIsAnError)
{
    ReportRun r = report(args());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // An empty folder still prints every operation with zeros, in fixed-width columns.
    EXPECT_EQ(r.out, "Operation         Done     OK Failed\n"
                     "Kesto Initial        0      0      0\n"
                     "Config Load          0      0      0\n"
                     "Config Save          0      0      0\n"
                     "Auto Save            0      0      0\n");

    // A folder that does not exist is a usage error, not an empty report.
    r = report({"--dir", dir.filePath(QStringLiteral("none")).toStdString()});
    EXPECT_EQ(r.exitCode, kCliUsage);
    EXPECT_NE(r.err.find("there is no log folder"), std::string::npos) << r.err;
}

TEST_F(ReportOnDayFiles, TextReportListsEachFailureWithTimeWriterLocationAndResult)
{
    write(QStringLiteral("2026-12-10.log"), kMixedDay);
    const ReportRun r = report(args());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Config Save          2      1      1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nFailures:\n"
                         "2026-12-10 08:00:01.500\tConfig Save\tDev02\tSN \"2\"\tusb:1-2\tVerify Error!\n"
                         "2026-12-10 08:02:00.000\tConfig Load\tDev01\tSN-1\tusb:1-1\tReadUSB Error!\n"),
              std::string::npos)
        << r.out;
}

} // namespace
