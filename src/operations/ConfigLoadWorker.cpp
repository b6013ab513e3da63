/*
 * Loads writer dev's list of stored file names and, when a configuration name is listed, its
 * configuration text, logging why a stream request was refused or why names were dropped or cut.
 * Kesto_FileNameLoad and Kesto_ConfigLoad wrap the protocol calls with their log lines.
 * ConfigLoadWorker returns a step that calls them in that order, fills a ConfigLoadResult from the
 * first configuration name and hands it to deliver. An empty or malformed configuration still
 * delivers the names, with the job's settings in place of parsed ones.
 */
#include "operations/ConfigLoadWorker.h"

#include <cstring>
#include <memory>

#include "config/ConfigParser.h"
#include "core/MessageLog.h"

namespace {

// The status that answers a stream's request says why it failed: RS_ERROR is
// an unusable file system, RS_FAILED the line the stream names. Later
// statuses fail without a line.
void logRequestRefusal(KestoProtocol& protocol, MessageLog& log, int dev, const char* failedWhat)
{
    // Only RS_ERROR and RS_FAILED are logged; a reply with another status, or with none, adds no
    // line here.
    const kesto::StatusReply reply = protocol.lastReply(dev);
    if (reply.hasStatus && reply.status == RS_ERROR)
        log.LogColored(kLogErrorColor, "\t +  Dev%02d: Kesto_FileSystemMount Error!\r\n", dev + 1);
    else if (reply.hasStatus && reply.status == RS_FAILED)
        log.LogText("\t +  Dev%02d: %s\r\n", dev + 1, failedWhat);
}

} // namespace

OperationStatus Kesto_FileNameLoad(KestoProtocol& protocol, MessageLog& log, int dev, FileNameList& out)
{
    StreamStep step = StreamStep::None;
    const OperationStatus status = protocol.Kesto_FileNameLoad(dev, out, &step);
    // Only a refusal at the request step has a status worth explaining; later failures are left to
    // the finish line.
    if (status == OS_COMM_ERROR && step == StreamStep::Request)
        logRequestRefusal(protocol, log, dev, "Kesto_FileNameLoad Error!");
    // Names beyond what the list holds are read off the wire but not kept;
    // the user should know the page does not show every stored file.
    if (out.droppedNames > 0)
        log.LogColored(kLogErrorColor,
            "\t +  Dev%02d: %d file names beyond the first %d are not listed!\r\n", dev + 1, out.droppedNames,
            kesto::kMaxFileNames);
    if (out.truncatedNames > 0)
        log.LogColored(kLogErrorColor,
            "\t +  Dev%02d: %d file names longer than %d bytes are cut!\r\n", dev + 1, out.truncatedNames,
            int(kesto::kMaxFileNameBytes));
    return status;
}

OperationStatus Kesto_ConfigLoad(KestoProtocol& protocol, MessageLog& log, int dev, ConfigText& configText,
                                 TargetSettings& settings, std::vector<TargetFileEntry>& targetEntries,
                                 std::string* rawText)
{
    std::string text;
    StreamStep step = StreamStep::None;
    const OperationStatus status = protocol.Kesto_ConfigRead(dev, text, &step);
    if (status == OS_COMM_ERROR && step == StreamStep::Request) {
        logRequestRefusal(protocol, log, dev, "<configuration> File Open Error!");
        return status;
    }
    // Value 0 on the request announces an empty text, which gets its own line; any other
    // OS_CONFIG_WRONG returns below without a line here.
    if (status == OS_CONFIG_WRONG && step == StreamStep::Request && protocol.lastReply(dev).value == 0) {
        log.LogText("\t +  Dev%02d: <configuration> is wrong!\r\n", dev + 1);
        return status;
    }
    if (status != OS_SUCCESS)
        return status;
    // Filled before parsing, so the caller keeps the text even when ParseConfigText rejects it.
    if (rawText)
        *rawText = text;
    return ParseConfigText(text, dev, log, configText, settings, targetEntries);
}

bool isConfigFileName(const std::string& name)
{
    static constexpr char kConfig[] = "config.ini";
    // A prefix test, since sizeof kConfig - 1 is 10 (no terminator): "config.ini.bak" (14 bytes)
    // matches, while "config" (6 bytes) fails the size check.
    return name.size() >= sizeof kConfig - 1 && std::memcmp(name.data(), kConfig, sizeof kConfig - 1) == 0;
}

OperationMiddle ConfigLoadWorker(ConfigLoadJob job, std::function<void(ConfigLoadResult)> deliver)
{
    return [job = std::move(job), deliver = std::move(deliver)](WorkerContext& c) -> OperationStatus {
        auto names = std::make_unique<FileNameList>();
        if (const OperationStatus s = Kesto_FileNameLoad(c.protocol, c.log, c.dev, *names); s != OS_SUCCESS)
            return s;
        ConfigLoadResult result;
        for (int i = 0; i < names->count; ++i)
            result.names.push_back(names->name(i));

        bool listed = false;
        for (const std::string& name : result.names) {
            if (!isConfigFileName(name))
                continue;
            listed = true;
            // The parse starts from the job's values, so whatever the text leaves unsaid keeps the
            // page's value.
            result.configText = job.configText;
            result.settings = job.settings;
            const OperationStatus s = Kesto_ConfigLoad(c.protocol, c.log, c.dev, result.configText, result.settings,
                                                       result.targetEntries, &result.text);
            // OS_CONFIG_WRONG is not a failure of the step: the names are still delivered with
            // loaded false. Any other error returns before deliver runs.
            if (s == OS_SUCCESS)
                result.loaded = true;
            else if (s != OS_CONFIG_WRONG)
                return s;
            // Only the first configuration name in the list is tried.
            break;
        }
        // Whatever a rejected parse left behind is dropped, so the page gets the job's settings
        // and no text, configuration or entries.
        if (!result.loaded) {
            result.text.clear();
            result.configText = ConfigText{};
            result.settings = job.settings;
            result.targetEntries.clear();
        }
        // A listed configuration that failed to parse does not produce this line.
        if (!listed)
            c.log.LogText("<configuration> file does not exist!\r\n");
        if (deliver)
            deliver(std::move(result));
        return OS_SUCCESS;
    };
}
