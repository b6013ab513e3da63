/*
 * The texts and steps every device worker shares at its start and finish: operation names, the
 * status cell and finish line for a status, the controls an operation gives back, a log line
 * turned into a failure cause, and the identification and firmware queries. FinishOperation fixes
 * the finish order: status cell, coloured finish line, device closed, writerDone, then the closing
 * Finish line. Status texts come from one table, with a fallback for any status it lacks.
 */
#include "operations/FinishOperation.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

const char* operationName(Operation operation)
{
    switch (operation) {
    case Operation::Initialization: return "Kesto Initial";
    case Operation::ConfigLoad: return "Config Load";
    case Operation::ConfigSave: return "Config Save";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

// Merges two workers' returned controls: a control comes back if either gives it back.
ControlsBack& ControlsBack::operator|=(const ControlsBack& other)
{
    initButton |= other.initButton;
    configControls |= other.configControls;
    fatVerify |= other.fatVerify;
    crystalRule |= other.crystalRule;
    return *this;
}

ControlsBack controlsGivenBack(Operation operation, int dev)
{
    ControlsBack back;
    switch (operation) {
    case Operation::Initialization:
        back.initButton = true;
        break;
    case Operation::ConfigLoad:
        back.configControls = back.fatVerify = back.crystalRule = true;
        break;
    case Operation::ConfigSave:
        back.configControls = true;
        // Only the worker of the first writer gives back the FAT verify
        // choice and applies the crystal rule.
        back.fatVerify = back.crystalRule = dev == 0;
        break;
    }
    return back;
}

namespace {

// One row per status: the status cell text and the word of the finish line.
struct FinishText {
    OperationStatus status;
    const char* cell;
    const char* word;
};

// OS_EXIT_OK has no cell text, so finishStatusText uses the operation's success text instead.
constexpr FinishText kFinishTexts[] = {
    {OS_WRITE_USB_ERROR, "WriteUSB Error!", "WriteUSB Error!"},
    {OS_READ_USB_ERROR, "ReadUSB Error!", "ReadUSB Error!"},
    {OS_COMM_ERROR, "COMM Error!", "COMM Error!"},
    {OS_VERIFY_ERROR, "Verify Error!", "Verify Error!"},
    {OS_EXIT_OK, nullptr, "EXIT Ok!"},
};
// The fallback for statuses missing from the table; its status field is never compared.
constexpr FinishText kOtherStatus{OperationStatus(0), "Error!", "Error!"};

const FinishText& finishTextFor(OperationStatus status)
{
    for (const FinishText& t : kFinishTexts) {
        if (t.status == status)
            return t;
    }
    return kOtherStatus;
}

const char* successCellText(Operation operation)
{
    switch (operation) {
    case Operation::Initialization: return "Kesto Initial - OK!";
    case Operation::ConfigLoad: return "Config Load - OK!";
    case Operation::ConfigSave: return "Config Save - OK!";
    }
    return "";
}

} // namespace

std::string finishStatusText(Operation operation, OperationStatus status)
{
    const FinishText& t = finishTextFor(status);
    // OS_EXIT_OK with ConfigSave gives "Config Save - OK!"; OS_COMM_ERROR gives "COMM Error!" for
    // any operation.
    return t.cell ? t.cell : successCellText(operation);
}

std::string finishLogLine(Operation operation, int dev, OperationStatus status)
{
    // snprintf cuts and terminates anything longer than 127 characters.
    char line[128];
    std::snprintf(line, sizeof line, "\t +  Dev%02d: %s - %s\r\n", dev + 1, finishTextFor(status).word,
                  operationName(operation));
    return line;
}

std::string causeOfLogLine(const std::string& line)
{
    std::string cause;
    std::size_t at = 0;
    bool first = true;
    // at <= size lets a text ending in a line break run one last empty piece. Traced: "\t +
    // Dev02: Open Error!\r\n  retry\r\n" yields "Open Error!", then empty pieces, then "retry",
    // giving "Open Error! retry"; at ends at size + 1.
    while (at <= line.size()) {
        std::size_t end = line.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = line.size();
        std::string_view piece(line.data() + at, end - at);
        const std::size_t from = piece.find_first_not_of(" \t");
        piece = from == std::string_view::npos ? std::string_view() : piece.substr(from);
        // On an empty piece find_last_not_of gives npos, and npos + 1 wraps to 0, leaving it
        // empty.
        piece = piece.substr(0, piece.find_last_not_of(" \t") + 1);
        // "+  Dev02: " opens the first line of a writer's own lines.
        if (first && piece.size() >= 10 && piece.substr(0, 6) == "+  Dev" && piece.substr(8, 2) == ": "
            && std::isdigit(static_cast<unsigned char>(piece[6])) && std::isdigit(static_cast<unsigned char>(piece[7]))) {
            piece = piece.substr(10);
            // min keeps substr in range when only blanks follow the prefix, leaving the piece
            // empty.
            piece = piece.substr(std::min(piece.size(), piece.find_first_not_of(" \t")));
        }
        if (!piece.empty()) {
            if (!cause.empty())
                cause += ' ';
            cause += piece;
            first = false;
        }
        at = end + 1;
    }
    return cause;
}

Rgb finishLogColor(OperationStatus status)
{
    return status == OS_EXIT_OK ? kLogTextColor : kLogErrorColor;
}

OperationStatus CommonStart(KestoProtocol& protocol, MessageLog& log, int dev, WriterIdentity& out)
{
    // Stops at the first failing query; the identification is logged before the version is asked
    // for, so it stays logged even when the version query fails.
    if (const OperationStatus s = protocol.Kesto_GetDeviceInfo(dev, out.identification); s != OS_SUCCESS)
        return s;
    // "☞ USB Dev %02d - %s", the mark in the log's code page.
    log.LogText("\xA2\xD1 USB Dev %02d - %s\r\n", dev + 1, out.identification.text().c_str());
    if (const OperationStatus s = protocol.Kesto_GetFirmwareVersion(dev, out.version); s != OS_SUCCESS)
        return s;
    log.LogText("\xA2\xD1 USB Dev %02d -%s\r\n\t\t( Program Addr = 0x%08X )\r\n", dev + 1,
                out.version.versionText().c_str(), out.version.programAddress());
    return OS_SUCCESS;
}

void FinishOperation(Operation operation, int dev, OperationStatus status, const UsbTransport& transport,
                     OperationReport& report)
{
    report.writerStatus(dev, finishStatusText(operation, status));
    report.logLine(finishLogColor(status), finishLogLine(operation, dev, status));
    // CloseDevice comes before writerDone, so the report hears the writer is done only after its
    // device entry is closed.
    transport.CloseDevice(dev);
    report.writerDone(operation, dev, status);
    // "★Dev%02d: Finish!", the star in the log's code page.
    char line[32];
    // The literal is split so the hex escape cannot swallow the following "D", which is a hex
    // digit.
    std::snprintf(line, sizeof line, "\xA1\xDA" "Dev%02d: Finish!\r\n\n", dev + 1);
    report.logLine(kLogTextColor, line);
}
