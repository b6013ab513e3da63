#pragma once
// `vren-kesto report`: what the day files of a log folder say about the
// writers prepared, per operation, with every failure listed.

#include <QString>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// One result record of a day file, values unescaped (UTF-8).
struct ResultRecordLine {
    std::string time; // "YYYY-MM-DD HH:MM:SS.zzz"
    std::string operation;
    std::string dev; // "Dev02"
    std::string writer;
    std::string usb;
    std::string result;
    std::string cause; // why it failed; empty for an OK and in records written before causes were kept
};

// The record in one line of a day file; nullopt for any other line (a log
// line) or a record that does not read.
std::optional<ResultRecordLine> parseResultRecord(const QString& line);

struct AuditReportRequest {
    QString folder;
    QString since; // YYYY-MM-DD or empty
    QString until;
    enum class Format { Text, Json, Csv } format = Format::Text;
};

// Prints the report to `out`, warnings to `err`. The exit status: 0, or 2
// when the folder is not there.
int printAuditReport(const AuditReportRequest& request, std::FILE* out, std::FILE* err);
