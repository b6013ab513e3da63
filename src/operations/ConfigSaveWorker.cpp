/*
 * Writes configuration lines to a writer, can read them back to compare, logs where each step
 * failed, and hashes the sent text for a save's record. ConfigSaveWorker's step calls
 * Kesto_ConfigSave, then Kesto_ConfigVerify only when the save succeeded and the job asks for it.
 * Kesto_ConfigVerify and sentTextSha256 both work on the same text, each line followed by CR LF.
 */
#include "operations/ConfigSaveWorker.h"

#include <QCryptographicHash>

#include <algorithm>

#include "core/MessageLog.h"

OperationStatus Kesto_ConfigSave(KestoProtocol& protocol, MessageLog& log, int dev,
                                 const std::vector<std::string>& lines)
{
    ConfigWriteStep step = ConfigWriteStep::None;
    const OperationStatus status = protocol.Kesto_ConfigWrite(dev, lines, &step);
    // A writer that answered with a status other than OK says where.
    if (status == OS_COMM_ERROR) {
        // Only OS_COMM_ERROR gets a line here, chosen by the step the writer refused at;
        // ConfigWriteStep::None logs nothing.
        switch (step) {
        case ConfigWriteStep::Request:
            // The refused request's status byte is shown in hex.
            log.LogColored(kLogErrorColor, "\t +  Dev%02d: Kesto_ConfigSave Error(0x%x)!\r\n", dev + 1,
                           unsigned(protocol.lastReply(dev).status));
            break;
        case ConfigWriteStep::Line:
            log.LogColored(kLogErrorColor, "\t +  Dev%02d: <configuration> File Write Error!\r\n", dev + 1);
            break;
        case ConfigWriteStep::End:
            log.LogColored(kLogErrorColor, "\t +  Dev%02d: <configuration> File Write End Error!\r\n", dev + 1);
            break;
        case ConfigWriteStep::None:
            break;
        }
    }
    return status;
}

OperationStatus Kesto_ConfigVerify(KestoProtocol& protocol, MessageLog& log, int dev,
                                   const std::vector<std::string>& lines)
{
    // The text the writer should hold: lines {"a","b"} give "a\r\nb\r\n", 6 bytes.
    std::string sent;
    for (const std::string& line : lines)
        sent.append(line).append("\r\n");

    std::string stored;
    StreamStep step = StreamStep::None;
    const OperationStatus status = protocol.Kesto_ConfigRead(dev, stored, &step);
    // A transfer that failed says so in the finish; the writer may not even be there.
    if (status == OS_WRITE_USB_ERROR || status == OS_READ_USB_ERROR) {
        log.LogColored(kLogErrorColor, "\t +  Dev%02d: <configuration> Verify Read Error!\r\n", dev + 1);
        return status;
    }
    // An empty stored text is announced as length 0: it differs at byte 0
    // like any other short text. Any other refusal leaves nothing to compare.
    const bool empty = status == OS_CONFIG_WRONG && step == StreamStep::Request && protocol.lastReply(dev).value == 0;
    if (status != OS_SUCCESS && !empty) {
        log.LogColored(kLogErrorColor, "\t +  Dev%02d: <configuration> Verify Error! (cannot read it back)\r\n",
                       dev + 1);
        // Every refusal other than the empty announcement becomes OS_VERIFY_ERROR, not the
        // protocol's own status.
        return OS_VERIFY_ERROR;
    }
    if (stored == sent) {
        log.LogText("\t +  Dev%02d: <configuration> Verify OK!\r\n", dev + 1);
        return OS_SUCCESS;
    }
    // Both ranges are given, so the scan stops at the shorter end: "a\r\nb\r\n" sent against
    // "a\r\n" stored gives offset 3, the first byte the stored text lacks.
    const auto mismatch = std::mismatch(sent.begin(), sent.end(), stored.begin(), stored.end());
    const std::size_t offset = std::size_t(mismatch.first - sent.begin());
    log.LogColored(kLogErrorColor,
        "\t +  Dev%02d: <configuration> Verify Error at byte %zu! (%zu bytes sent, %zu read back)\r\n", dev + 1,
        offset, sent.size(), stored.size());
    return OS_VERIFY_ERROR;
}

OperationMiddle ConfigSaveWorker(std::shared_ptr<const ConfigSaveJob> job)
{
    return [job = std::move(job)](WorkerContext& c) -> OperationStatus {
        const OperationStatus status = Kesto_ConfigSave(c.protocol, c.log, c.dev, job->lines);
        // A failed save returns its own status, and verification runs only after a successful
        // save.
        if (status != OS_SUCCESS || !job->verifyAfterSave)
            return status;
        return Kesto_ConfigVerify(c.protocol, c.log, c.dev, job->lines);
    };
}

std::string sentTextSha256(const std::vector<std::string>& lines)
{
    // Hashes line by line with CR LF after each, the same bytes Kesto_ConfigVerify compares,
    // without building the whole text.
    QCryptographicHash sha(QCryptographicHash::Sha256);
    for (const std::string& line : lines) {
        sha.addData(QByteArrayView(line.data(), qsizetype(line.size())));
        sha.addData(QByteArrayView("\r\n", 2));
    }
    // toHex gives lower-case hex, 64 characters for the 32-byte digest.
    return sha.result().toHex().toStdString();
}
