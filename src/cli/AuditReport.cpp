/*
 * Builds a summary of writer results from a folder of per-day log files. It keeps the files named
 * as a day ("YYYY-MM-DD.log") that fall within the request's since and until days. From each file
 * it takes only the RESULT lines and reads them with parseResultRecord. It counts, per operation,
 * the writers that finished and those that ended OK, and keeps every other record as a failure. It
 * prints the result as JSON, CSV or a text table. Unreadable files, cut-off last lines and records
 * that do not read are noted on `err` and skipped.
 */
#include "cli/AuditReport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace {

// The operations a station runs, always reported, in this order; others a
// newer program wrote follow in the order they appear.
constexpr const char* kOperations[] = {"Kesto Initial", "Config Load", "Config Save", "Auto Save"};

// Drops each backslash and keeps the character after it, so `a\"b` gives `a"b` and `\\` gives one
// backslash; a lone backslash at the very end stays as it is.
std::string unescape(const QString& quoted)
{
    QString text;
    text.reserve(quoted.size());
    for (qsizetype i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == QLatin1Char('\\') && i + 1 < quoted.size())
            ++i;
        text += quoted[i];
    }
    return text.toStdString();
}

// A writer saved on plug-in ends with the same status texts as a Config Save.
std::string successText(const std::string& operation)
{
    // For example, "Auto Save" gives "Config Save - OK!" and "Config Load" gives "Config Load -
    // OK!".
    return (operation == "Auto Save" ? std::string("Config Save") : operation) + " - OK!";
}

// `done` counts every record of an operation and `ok` the successful ones; the failed count is
// never stored but printed as done - ok.
struct Tally {
    int done = 0;
    int ok = 0;
};

// Quotes a field only when it holds a comma, a quote or a line end, and doubles each quote inside
// it, so `say "x"` becomes `"say ""x"""`.
std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

} // namespace

// Captures 1 to 7 are the time, operation, device, writer id, usb, result and cause; a sha256
// value is matched but not kept, and a missing cause comes back as an empty string.
std::optional<ResultRecordLine> parseResultRecord(const QString& line)
{
    // A quoted value: anything but a bare quote or backslash, or an escaped character.
    static const QRegularExpression record(QStringLiteral(
        R"re(^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}) RESULT (.+?) (Dev\d{2}) id="((?:[^"\\]|\\.)*)" )re"
        R"re(usb=(\S+) result="((?:[^"\\]|\\.)*)"(?: sha256=[0-9a-f]+)?(?: cause="((?:[^"\\]|\\.)*)")?$)re"));
    const QRegularExpressionMatch m = record.match(line);
    // Any line that does not fit the whole pattern, including one with an unescaped quote inside a
    // value, gives no record.
    if (!m.hasMatch())
        return std::nullopt;
    return ResultRecordLine{m.captured(1).toStdString(), m.captured(2).toStdString(), m.captured(3).toStdString(),
                            unescape(m.captured(4)),     m.captured(5).toStdString(), unescape(m.captured(6)),
                            unescape(m.captured(7))};
}

int printAuditReport(const AuditReportRequest& request, std::FILE* out, std::FILE* err)
{
    const QDir folder(request.folder);
    if (!folder.exists()) {
        std::fprintf(err, "vren-kesto: there is no log folder %s\n", qPrintable(request.folder));
        // Exit code 2 is only for a missing folder; every other problem still ends with 0.
        return 2;
    }
    static const QRegularExpression dayFile(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}\.log$)"));
    // The list is sorted by name, and since the names are days, that puts the files in date order.
    QStringList files = folder.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const QString& name) {
                                   // The day is compared as text, which matches date order because
                                   // every kept name has the fixed YYYY-MM-DD form; an empty bound
                                   // leaves that side open.
                                   const QString day = name.left(10);
                                   return !dayFile.match(name).hasMatch()
                                       || (!request.since.isEmpty() && day < request.since)
                                       || (!request.until.isEmpty() && day > request.until);
                               }),
                files.end());

    // Seeding the order with the four known operations keeps them first even when none of them
    // appear in the logs.
    std::vector<std::string> order(std::begin(kOperations), std::end(kOperations));
    std::map<std::string, Tally> tallies;
    std::vector<ResultRecordLine> failures;
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(err, "vren-kesto: cannot read %s: %s\n", qPrintable(file.fileName()),
                         qPrintable(file.errorString()));
            continue;
        }
        const QByteArray bytes = file.readAll();
        // A file that ends with a line end splits into a trailing empty piece, so dropping the
        // last piece costs nothing; only a non-empty last piece is a torn line.
        QList<QByteArray> lines = bytes.split('\n');
        // Every line is written whole with its line end: a last line without
        // one was cut off (a full disk, a crash) and cannot be trusted.
        const QByteArray torn = lines.takeLast();
        if (!torn.isEmpty())
            std::fprintf(err, "vren-kesto: %s: the last line is incomplete and was skipped\n",
                         qPrintable(file.fileName()));
        for (const QByteArray& bytesOfLine : lines) {
            const QString line = QString::fromUtf8(bytesOfLine);
            // "YYYY-MM-DD HH:MM:SS.zzz RESULT ...": other lines are the log's own.
            if (line.mid(24, 7) != QLatin1String("RESULT "))
                continue;
            const std::optional<ResultRecordLine> r = parseResultRecord(line);
            if (!r) {
                std::fprintf(err, "vren-kesto: %s: a result record that does not read was skipped\n",
                             qPrintable(file.fileName()));
                continue;
            }
            if (std::find(order.begin(), order.end(), r->operation) == order.end())
                order.push_back(r->operation);
            // operator[] creates a zero tally the first time an operation is seen.
            Tally& t = tallies[r->operation];
            ++t.done;
            // A writer is OK when it ended with its operation's own success text.
            if (r->result == successText(r->operation))
                ++t.ok;
            else
                failures.push_back(*r);
        }
    }

    switch (request.format) {
    case AuditReportRequest::Format::Json: {
        QJsonArray operations;
        for (const std::string& op : order) {
            // For a known operation with no records, this default-constructs a zero tally, so it
            // is still reported with 0, 0 and 0.
            const Tally t = tallies[op];
            operations.append(QJsonObject{{QStringLiteral("operation"), QString::fromStdString(op)},
                                          {QStringLiteral("done"), t.done},
                                          {QStringLiteral("ok"), t.ok},
                                          {QStringLiteral("failed"), t.done - t.ok}});
        }
        QJsonArray failed;
        for (const ResultRecordLine& f : failures) {
            failed.append(QJsonObject{{QStringLiteral("time"), QString::fromStdString(f.time)},
                                      {QStringLiteral("operation"), QString::fromStdString(f.operation)},
                                      {QStringLiteral("dev"), QString::fromStdString(f.dev)},
                                      {QStringLiteral("writer"), QString::fromStdString(f.writer)},
                                      {QStringLiteral("usb"), QString::fromStdString(f.usb)},
                                      {QStringLiteral("result"), QString::fromStdString(f.result)},
                                      {QStringLiteral("cause"), QString::fromStdString(f.cause)}});
        }
        const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("operations"), operations},
                                                          {QStringLiteral("failures"), failed}})
                                    .toJson(QJsonDocument::Compact);
        std::fprintf(out, "%s\n", json.constData());
        break;
    }
    case AuditReportRequest::Format::Csv: {
        // Two tables, each with its header, apart by an empty line.
        std::fputs("operation,done,ok,failed\n", out);
        for (const std::string& op : order) {
            const Tally t = tallies[op];
            std::fprintf(out, "%s,%d,%d,%d\n", csvField(op).c_str(), t.done, t.ok, t.done - t.ok);
        }
        // The cause column comes with the records that keep one: a report of
        // older days alone reads as it always did.
        const bool causes = std::any_of(failures.begin(), failures.end(),
                                        [](const ResultRecordLine& f) { return !f.cause.empty(); });
        std::fputs(causes ? "\ntime,operation,dev,writer,usb,result,cause\n" : "\ntime,operation,dev,writer,usb,result\n",
                   out);
        for (const ResultRecordLine& f : failures) {
            // The time and device go out unquoted because the record pattern only lets digits,
            // dashes, colons, dots, blanks and "Dev" into them.
            std::fprintf(out, "%s,%s,%s,%s,%s,%s", f.time.c_str(), csvField(f.operation).c_str(), f.dev.c_str(),
                         csvField(f.writer).c_str(), csvField(f.usb).c_str(), csvField(f.result).c_str());
            std::fputs(causes ? ("," + csvField(f.cause) + "\n").c_str() : "\n", out);
        }
        break;
    }
    case AuditReportRequest::Format::Text:
        // The operation column is 15 characters wide, enough for the four known names; a longer
        // name pushes the numbers to the right.
        std::fprintf(out, "%-15s %6s %6s %6s\n", "Operation", "Done", "OK", "Failed");
        for (const std::string& op : order) {
            const Tally t = tallies[op];
            std::fprintf(out, "%-15s %6d %6d %6d\n", op.c_str(), t.done, t.ok, t.done - t.ok);
        }
        if (!failures.empty()) {
            std::fputs("\nFailures:\n", out);
            for (const ResultRecordLine& f : failures) {
                // The tab and cause are only added when a cause exists, so rows from older records
                // end at the result.
                std::fprintf(out, "%s\t%s\t%s\t%s\t%s\t%s%s%s\n", f.time.c_str(), f.operation.c_str(), f.dev.c_str(),
                             f.writer.c_str(), f.usb.c_str(), f.result.c_str(), f.cause.empty() ? "" : "\t",
                             f.cause.c_str());
            }
        }
        break;
    }
    std::fflush(out);
    return 0;
}
