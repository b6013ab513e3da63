#include "cli/KestoCli.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "cli/AuditReport.h"
#include "cli/CliReport.h"
#include "cli/CliTerminal.h"
#include "cli/StopOnSignal.h"
#include "config/ConfigFile.h"
#include "config/SettingsFile.h"
#include "config/StationPorts.h"
#include "core/AuditLog.h"
#include "core/CodePage.h"
#include "core/MessageLog.h"
#include "core/Poster.h"
#include "operations/ConfigLoadWorker.h"
#include "operations/ConfigSaveWorker.h"
#include "operations/FinishOperation.h"
#include "operations/KestoInitialWorker.h"
#include "writer/KestoProtocol.h"

namespace {

void waitFor(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The lines of a config.ini file as a Config Save sends them, after the same
// checks the page makes, and the parse a later Config Load makes. Empty
// `problem` on success.
std::vector<std::string> configFileLines(const std::string& path, std::string& problem)
{
    const ConfigFile file = ConfigFile::read(QFile::decodeName(QByteArray::fromStdString(path)));
    if (file.outcome == ConfigFile::Outcome::TooLarge) {
        problem = path + " is larger than 64 KiB: not a configuration text";
        return {};
    }
    if (file.outcome == ConfigFile::Outcome::Unreadable) {
        problem = "cannot read " + path + ": " + file.problem.toStdString();
        return {};
    }
    // Lines end in CR LF as the writer stores them; a bare LF (a file edited
    // here) is taken as well.
    const std::vector<std::string>& lines = file.lines;
    if (lines.empty()) {
        problem = path + " is empty: not a configuration text";
        return {};
    }
    if (lines.size() > std::size_t(CONFIG_TEXT_LINES)) {
        problem = path + " has " + std::to_string(lines.size()) + " lines; a configuration has at most "
            + std::to_string(CONFIG_TEXT_LINES);
        return {};
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // A CR or a zero byte would split or end the line on the writer.
        if (line.find_first_of(std::string_view("\r\0", 2)) != std::string::npos) {
            problem = path + ": line " + std::to_string(i + 1) + " holds a CR or a zero byte";
            return {};
        }
        if (line.size() > kConfigLineMaxChars) {
            problem = path + ": line " + std::to_string(i + 1) + " is longer than "
                + std::to_string(kConfigLineMaxChars) + " bytes";
            return {};
        }
    }
    // The parse saw the file's own bytes: CR LF or a bare LF, its verdict is the same.
    if (!file.ok()) {
        problem = path + " is not a configuration text the writers can load (it needs the file list, "
                         "the separator line and the settings of a config.ini)";
        return {};
    }
    return file.lines;
}

QJsonObject writerObject(int dev, const ListedWriter& writer)
{
    QJsonObject o;
    o[QStringLiteral("writer")] = dev + 1;
    o[QStringLiteral("usb")] = fromCodePage(writer.details.location);
    o[QStringLiteral("firmware")] = fromCodePage(writer.details.firmwareVersion);
    return o;
}

void printJson(std::FILE* out, const QJsonObject& object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), out);
}

class Cli {
public:
    Cli(const CliOptions& options, const CliEnvironment& env)
        : options_(options)
        , env_(env)
        , terminal_(env.err, env.errIsTerminal)
        , audit_(env.logFolder.isEmpty() ? AuditLog::defaultFolder() : env.logFolder,
                 [this](const QString& message) { terminal_.error(message.toStdString()); }, AuditLog::Now(),
                 env.journal)
        , log_(terminal_, audit_)
        , boxes_(log_)
        , report_(log_, terminal_, audit_, poster_)
    {
    }

    int run();

private:
    int list();
    int load();
    int save(std::vector<std::string> lines);
    int saveAuto(std::vector<std::string> lines);
    // Whether a save reads each writer back: --no-verify, else the settings
    // file, found and named in the log as the window does.
    // Reads the settings file for a save: whether to read back, and (for
    // `ports`) the station's ports.
    bool verifyAfterSave(StationPortsParse* ports = nullptr);
    int init();

    // The writers an operation runs on: those named, or every listed one.
    // Device indexes; nullopt (and the message) when a named one is not there.
    std::optional<std::vector<int>> selectedDevices();
    // Reopens the writers, runs the operation and waits for its last
    // worker. An exit status when it could not start, else nullopt.
    std::optional<int> runOperation(Operation operation, const std::vector<int>& devices, OperationMiddle middle,
                                    const std::string& sentSha256 = {});
    // One result per writer: JSON or a text line; the exit status.
    int reportResults(Operation operation, const std::vector<int>& devices, std::FILE* textOut,
                      const std::function<void(int dev, QJsonObject&)>& addToJson = {});
    void closeAll();

    const CliOptions& options_;
    const CliEnvironment& env_;
    CliTerminal terminal_;
    AuditLog audit_;
    CliLog log_;
    CliBoxes boxes_;
    CliListView view_;
    Poster poster_;
    CliReport report_;
    std::unique_ptr<WriterSession> session_; // goes first: it waits for its workers
};

int Cli::run()
{
    // A file that would not load is refused before any writer hears anything.
    std::vector<std::string> saveLines;
    if (options_.command == CliCommand::Save) {
        std::string problem;
        saveLines = configFileLines(options_.configFile, problem);
        if (!problem.empty()) {
            terminal_.error(problem + "; nothing was written");
            return kCliUsage;
        }
    }
    // So is a --ports list with a typing error (the settings file's list is
    // checked where the settings file is read).
    if (options_.ports) {
        if (const StationPortsParse ports = parseStationPorts(*options_.ports); !ports.ports) {
            terminal_.error(ports.problem());
            return kCliUsage;
        }
    }

    session_ = std::make_unique<WriterSession>(log_, boxes_, view_);
    session_->setBackend(env_.makeBackend);
    // Only Auto Save follows plugging: the other commands act on the writers
    // found at their start.
    if (options_.autoSave && env_.makeNotifier) {
        session_->setNotifier(env_.makeNotifier());
        session_->registerWriterClass();
    }
    if (!options_.traceFile.empty()) {
        std::shared_ptr<WireTrace> trace;
        if (options_.traceFile == "-") {
            // Through the terminal, so that the progress line stays whole.
            trace = std::make_shared<WireTrace>(
                [this](const std::string& line) { terminal_.write(kLogTextColor, line); }, &kestoCommandName);
        } else {
            std::string problem;
            trace = WireTrace::toFile(options_.traceFile, &kestoCommandName, problem);
            if (!trace) {
                terminal_.error("cannot write the trace to " + options_.traceFile + ": " + problem);
                return kCliUsage;
            }
        }
        session_->deviceTable().setTrace(std::move(trace));
    }
    bool relisted = false;
    session_->RelistWriters(-1, false, [&relisted] { relisted = true; });
    waitFor([&] { return relisted; });

    if (options_.autoSave)
        return saveAuto(std::move(saveLines)); // no writer yet is normal
    if (view_.writers.empty()) {
        if (session_->deviceTable().writersFound > 0) {
            terminal_.error(std::to_string(session_->deviceTable().writersFound)
                            + " writer(s) found, but none could be opened");
            return kCliCannotOpen;
        }
        terminal_.error("no writer is connected");
        return kCliUsage;
    }

    switch (options_.command) {
    case CliCommand::List: return list();
    case CliCommand::Load: return load();
    case CliCommand::Save: return save(std::move(saveLines));
    case CliCommand::Init: return init();
    case CliCommand::Report: // answered before any writer is looked for
    case CliCommand::None: break;
    }
    return kCliUsage;
}

void Cli::closeAll()
{
    for (int i = 0; i < kMaxDevices; ++i)
        session_->transport().CloseDevice(i);
}

std::optional<std::vector<int>> Cli::selectedDevices()
{
    const int listed = int(view_.writers.size());
    std::vector<int> devices;
    if (options_.writers.empty()) {
        for (int i = 0; i < listed; ++i)
            devices.push_back(i);
        return devices;
    }
    for (int n : options_.writers) {
        if (n > listed) {
            terminal_.error("writer " + std::to_string(n) + " is not connected (" + std::to_string(listed)
                            + " listed)");
            return std::nullopt;
        }
        devices.push_back(n - 1);
    }
    return devices;
}

std::optional<int> Cli::runOperation(Operation operation, const std::vector<int>& devices, OperationMiddle middle,
                                     const std::string& sentSha256)
{
    if (session_->reopenWriters() == 0) {
        closeAll();
        log_.LogColored(kLogErrorColor, "Cannot Open SOLVAN USB Device!\r\n");
        return kCliCannotOpen;
    }
    // A writer that gets no worker is not kept open: nothing would close it.
    for (int i = 0; i < kMaxDevices; ++i) {
        if (std::find(devices.begin(), devices.end(), i) == devices.end())
            session_->transport().CloseDevice(i);
    }
    report_.begin(devices, view_.writers, sentSha256);
    StopOnSignal stop([this] {
        log_.LogColored(kLogErrorColor, "Stopping: the writers stop after their current transfer.\r\n");
        session_->stopWork();
    });
    if (!session_->startOperation(operation, devices, std::move(middle), report_)) {
        closeAll();
        terminal_.error("the writers are busy");
        return kCliWriterFailed;
    }
    waitFor([this] { return report_.finished(); });
    terminal_.endProgress();
    return std::nullopt;
}

int Cli::reportResults(Operation operation, const std::vector<int>& devices, std::FILE* textOut,
                       const std::function<void(int, QJsonObject&)>& addToJson)
{
    const std::vector<WriterOutcome> outcomes = report_.outcomes();
    bool allOk = true;
    for (int dev : devices) {
        const WriterOutcome& o = outcomes[std::size_t(dev)];
        const bool ok = o.done && o.code == OS_EXIT_OK;
        allOk = allOk && ok;
        const ListedWriter& w = view_.writers[std::size_t(dev)];
        const std::string status = o.done ? finishStatusText(operation, o.code) : o.status;
        // A failed writer always says why; one that never finished has only its status.
        const std::string cause = ok ? std::string() : o.cause.empty() ? status : o.cause;
        if (options_.json) {
            QJsonObject json = writerObject(dev, w);
            json[QStringLiteral("operation")] = QString::fromLatin1(operationName(operation));
            json[QStringLiteral("ok")] = ok;
            json[QStringLiteral("status")] = fromCodePage(status);
            json[QStringLiteral("identification")] = fromCodePage(o.identification);
            if (!ok)
                json[QStringLiteral("cause")] = fromCodePage(cause);
            if (addToJson)
                addToJson(dev, json);
            printJson(env_.out, json);
        } else {
            std::fprintf(textOut, "%d\t%s\t%s\t%s\t%s\n", dev + 1, printable(w.details.location).c_str(),
                         printable(status).c_str(), printable(o.identification).c_str(), printable(cause).c_str());
        }
    }
    std::fflush(env_.out);
    return allOk ? kCliOk : kCliWriterFailed;
}

int Cli::list()
{
    // The contact check asks for the firmware version only; the
    // identification is one more request to each writer that answered.
    const int listed = int(view_.writers.size());
    std::vector<std::string> identifications(static_cast<std::size_t>(listed));
    std::vector<LogBuffer> logs(static_cast<std::size_t>(listed));
    std::vector<int> devices;
    for (int i = 0; i < listed; ++i) {
        if (!view_.writers[std::size_t(i)].details.firmwareVersion.empty())
            devices.push_back(i);
    }
    if (!devices.empty() && session_->reopenWriters() != 0) {
        bool done = false;
        OperationRunner& runner = session_->runner();
        const bool started = runner.start(
            devices,
            [&](int dev) {
                KestoProtocol protocol(runner.workerTransport(), logs[std::size_t(dev)]);
                DeviceInfoText info;
                if (protocol.Kesto_GetDeviceInfo(dev, info) == OS_SUCCESS)
                    identifications[std::size_t(dev)] = info.text();
            },
            [&] { poster_.post([&done] { done = true; }); });
        if (started)
            waitFor([&] { return done; });
        for (LogBuffer& l : logs)
            l.replayInto(log_);
    }
    closeAll();

    bool allAnswered = true;
    for (int i = 0; i < listed; ++i) {
        const ListedWriter& w = view_.writers[std::size_t(i)];
        const bool answered = !w.details.firmwareVersion.empty();
        allAnswered = allAnswered && answered;
        if (options_.json) {
            QJsonObject json = writerObject(i, w);
            json[QStringLiteral("contact")] = fromCodePage(w.status);
            json[QStringLiteral("ok")] = answered;
            json[QStringLiteral("identification")] = fromCodePage(identifications[std::size_t(i)]);
            printJson(env_.out, json);
        } else {
            std::fprintf(env_.out, "%d\t%s\t%s\t%s\t%s\n", i + 1, printable(w.details.location).c_str(),
                         printable(w.status).c_str(), printable(identifications[std::size_t(i)]).c_str(),
                         printable(w.details.firmwareVersion).c_str());
        }
    }
    std::fflush(env_.out);
    return allAnswered ? kCliOk : kCliWriterFailed;
}

int Cli::load()
{
    log_.LogText(">> VREN Kesto Config Load - START <<\r\n");
    // Handed over by the worker before its finish, read here after the last one.
    struct HandOver {
        std::mutex mutex;
        ConfigLoadResult result;
    };
    auto handOver = std::make_shared<HandOver>();
    auto deliver = [handOver](ConfigLoadResult r) {
        std::lock_guard lock(handOver->mutex);
        handOver->result = std::move(r);
    };
    if (auto status = runOperation(Operation::ConfigLoad, {0}, ConfigLoadWorker({}, std::move(deliver))))
        return *status;

    ConfigLoadResult loaded;
    {
        std::lock_guard lock(handOver->mutex);
        loaded = std::move(handOver->result);
    }
    const bool operationOk = report_.outcomes()[0].code == OS_EXIT_OK;
    if (operationOk) {
        std::string names = "Files stored on writer 1:\n";
        for (const std::string& name : loaded.names)
            names += "  " + printable(name) + "\n";
        terminal_.write(kLogTextColor, names);
    }

    bool delivered = false;
    if (operationOk && loaded.loaded) {
        if (!options_.outputFile.empty()) {
            QString problem;
            if (ConfigFile::write(QString::fromStdString(options_.outputFile), loaded.text, problem)) {
                delivered = true;
                terminal_.message("the configuration of writer 1 is in " + options_.outputFile);
            } else {
                terminal_.error("cannot write " + options_.outputFile + ": " + problem.toStdString());
            }
        } else if (!options_.json) {
            std::fwrite(loaded.text.data(), 1, loaded.text.size(), env_.out);
            std::fflush(env_.out);
            delivered = true;
        } else {
            delivered = true;
        }
    } else if (operationOk) {
        terminal_.error("writer 1 holds no configuration that loads: nothing was written");
    }

    int status = kCliOk;
    auto addToJson = [&](int, QJsonObject& json) {
        QJsonArray files;
        for (const std::string& name : loaded.names)
            files.append(fromCodePage(name));
        json[QStringLiteral("files")] = files;
        json[QStringLiteral("configuration")] = loaded.loaded;
        if (loaded.loaded && options_.outputFile.empty())
            json[QStringLiteral("text")] = fromCodePage(loaded.text);
    };
    if (options_.json)
        status = reportResults(Operation::ConfigLoad, {0}, env_.out, addToJson);
    else
        status = reportResults(Operation::ConfigLoad, {0}, env_.err, {});
    return status == kCliOk && !delivered ? kCliWriterFailed : status;
}

bool Cli::verifyAfterSave(StationPortsParse* ports)
{
    // Found where the window finds it, and named the same way, so a station's
    // log shows which file decided the read-back check.
    const SettingsFileChoice place =
        findSettingsFile(SettingsPlaces::standard(env_.programFolder, env_.systemSettingsFolder));
    for (const QString& line : place.passedOver)
        log_.LogColored(kLogErrorColor, "%s\r\n", toCodePage(line).c_str());
    log_.LogText("%s\r\n", toCodePage(place.startupLine()).c_str());
    const SettingsFile settings =
        place.path.isEmpty() ? SettingsFile() : SettingsFile::load(QFile::encodeName(place.path).toStdString());

    if (!settings.readProblem().empty())
        log_.LogColored(kLogErrorColor, "%s\r\n", settings.readProblem().c_str());
    // --no-verify says it plainly; the settings file only ever keeps the check on by mistake.
    const VerifyAfterSaveSetting verify = readVerifyAfterSave(settings);
    if (!options_.noVerify && !verify.warning.empty())
        log_.LogText("%s\r\n", verify.warning.c_str());
    if (ports)
        *ports = options_.ports ? parseStationPorts(*options_.ports) : readStationPorts(settings);
    return !options_.noVerify && verify.on;
}

int Cli::save(std::vector<std::string> lines)
{
    const auto devices = selectedDevices();
    if (!devices)
        return kCliUsage;
    auto job = std::make_shared<ConfigSaveJob>();
    job->lines = std::move(lines);
    job->verifyAfterSave = verifyAfterSave();
    const std::string sha256 = sentTextSha256(job->lines);

    log_.LogText(">> VREN Kesto Config Save - START <<\r\n");
    if (auto status = runOperation(Operation::ConfigSave, *devices, ConfigSaveWorker(std::move(job)), sha256))
        return *status;
    return reportResults(Operation::ConfigSave, *devices, env_.out);
}

int Cli::saveAuto(std::vector<std::string> lines)
{
    StationPortsParse ports;
    const bool verify = verifyAfterSave(&ports);
    // A typing error in the list would leave the station's writers alone or write others.
    if (!ports.ports) {
        terminal_.error(ports.problem());
        return kCliUsage;
    }
    const auto job = StationJob::make(std::move(lines), verify, *ports.ports);
    // The tool ends with the mode: the relisting that follows it in the
    // window would only ask the writers still plugged in for their contact.
    CliStationReport station(env_.out, options_.json, terminal_, job, [this] { session_->stopWork(); });
    session_->setAuditLog(&audit_);
    const std::string refused = session_->startStation(job, &station);
    if (!refused.empty()) {
        terminal_.error(refused);
        return kCliCannotOpen;
    }
    // As in the window: the writers listed when the mode starts keep what they hold.
    if (const std::size_t already = view_.writers.size(); already > 0)
        terminal_.message(std::to_string(already)
                          + " writer(s) connected before the start are left as they are; plug a writer in to save it");
    terminal_.message("Auto Save: waiting for writers (Ctrl-C ends)");
    station.showProgress({});

    StopOnSignal stop(
        [this] {
            log_.LogColored(kLogErrorColor, "Stopping: no more writers are taken; the working writers finish.\r\n");
            session_->stopStation();
        },
        [this] {
            log_.LogColored(kLogErrorColor, "Stopping: the writers stop after their current transfer.\r\n");
            session_->stopStationNow();
        });
    waitFor([&station] { return station.ended(); });
    terminal_.endProgress();

    const StationCounts counts = station.counts();
    terminal_.write(counts.failed == 0 ? kLogTextColor : kLogErrorColor, stationCountsText(*job, counts) + "\n");
    return counts.failed == 0 ? kCliOk : kCliWriterFailed;
}

int Cli::init()
{
    const auto devices = selectedDevices();
    if (!devices)
        return kCliUsage;
    if (!options_.yes) {
        if (!env_.inIsTerminal || !env_.readAnswer) {
            terminal_.error("init erases every file on the writers: give --yes to run it without a terminal");
            return kCliUsage;
        }
        std::string names;
        for (int dev : *devices) {
            char name[32];
            std::snprintf(name, sizeof name, "%sDev%02d", names.empty() ? "" : ", ", dev + 1);
            names += name;
        }
        terminal_.write(kLogTextColor, "Initialize " + std::to_string(devices->size()) + " writer(s) (" + names
                                           + ")? All their files are erased. [y/N] ");
        const std::string answer = env_.readAnswer();
        if (answer != "y" && answer != "Y" && answer != "yes" && answer != "YES" && answer != "Yes") {
            terminal_.message("nothing was done");
            return kCliWriterFailed;
        }
    }
    if (auto status = runOperation(Operation::Initialization, *devices, KestoInitialWorker(*env_.clock)))
        return *status;
    return reportResults(Operation::Initialization, *devices, env_.out);
}

} // namespace

int runKestoCli(const CliOptions& options, const CliEnvironment& environment)
{
    if (options.help) {
        std::fputs(cliUsage().c_str(), environment.out);
        return kCliOk;
    }
    if (options.version) {
        std::fprintf(environment.out, "vren-kesto %s\n", KESTO_VERSION_TEXT);
        return kCliOk;
    }
    if (options.command == CliCommand::Report) {
        // Reads the day files only: no writer is looked for.
        AuditReportRequest request;
        request.folder = !options.logFolder.empty() ? QString::fromStdString(options.logFolder)
            : !environment.logFolder.isEmpty()      ? environment.logFolder
                                                    : AuditLog::defaultFolder();
        request.since = QString::fromStdString(options.since);
        request.until = QString::fromStdString(options.until);
        request.format = options.json ? AuditReportRequest::Format::Json
            : options.csv             ? AuditReportRequest::Format::Csv
                                      : AuditReportRequest::Format::Text;
        return printAuditReport(request, environment.out, environment.err);
    }
    Cli cli(options, environment);
    return cli.run();
}

int runKestoCli(const std::vector<std::string>& args, const CliEnvironment& environment)
{
    std::string error;
    const std::optional<CliOptions> options = parseCliArguments(args, error);
    if (!options) {
        std::fprintf(environment.err, "vren-kesto: %s\nTry 'vren-kesto --help' for more.\n", error.c_str());
        return kCliUsage;
    }
    return runKestoCli(*options, environment);
}

int kestoCliMain(int argc, char** argv, WriterSession::BackendFactory makeBackend,
                 std::function<std::unique_ptr<DeviceNotifier>()> makeNotifier,
                 const std::function<void(CliEnvironment&)>& adjust)
{
    // Standard output carries results only (a configuration text, JSON). The
    // back ends print what they open with printf: that goes to standard
    // error with the log lines.
    std::fflush(stdout);
    const int resultsFd = ::dup(STDOUT_FILENO);
    std::FILE* results = resultsFd >= 0 ? ::fdopen(resultsFd, "w") : nullptr;
    if (!results) {
        std::perror("vren-kesto: standard output");
        return kCliUsage;
    }
    ::dup2(STDERR_FILENO, STDOUT_FILENO);

    QCoreApplication app(argc, argv);
    // The same user data folder (log files) as the window's.
    QCoreApplication::setOrganizationName(QStringLiteral("VREN_Kesto of Velmont"));
    QCoreApplication::setApplicationName(QStringLiteral("VREN_Kesto_Configurator"));

    CliEnvironment env;
    env.makeBackend = std::move(makeBackend);
    env.makeNotifier = std::move(makeNotifier);
    env.out = results;
    env.err = stderr;
    env.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
    env.inIsTerminal = ::isatty(STDIN_FILENO) == 1;
    env.readAnswer = [] {
        std::string line;
        std::getline(std::cin, line);
        return line;
    };
    env.programFolder = QCoreApplication::applicationDirPath();
    if (adjust)
        adjust(env);

    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = runKestoCli(args, env);
    std::fclose(results);
    return status;
}
