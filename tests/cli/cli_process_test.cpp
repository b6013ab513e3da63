// vren-kesto as a script runs it: a process of its own on emulated writers,
// judged by its exit status, what it prints and what the writers received.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "DemoFiles.h"
#include "hostile_files.h"
#include "config/ConfigBuilder.h"
#include "config/SettingsLocation.h"
#include "line_packets.h"
#include "writer/KestoWire.h"

namespace {

// The tab-separated columns of one result line.
std::vector<std::string> splitTabs(const std::string& line)
{
    // Starts with one empty column, so a line without tabs gives one column and an empty line
    // gives {""}. Each tab opens a new column, so "a\t\tb" gives three columns with an empty
    // middle one. A trailing tab gives a trailing empty column, which is how a result line with an
    // empty cause still counts five.
    std::vector<std::string> columns(1);
    for (char c : line) {
        if (c == '\t')
            columns.emplace_back();
        else
            columns.back() += c;
    }
    return columns;
}

// What one run of the tool left behind. exitCode stays -1 when the process did not exit normally,
// for example when it was killed by a signal or crashed. out and err hold standard output and
// standard error as raw bytes.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Gives lowercase hex with no separators, the form the emulated writers' request dumps are
// compared in. For example, the bytes {0x0A, 0xFF} give "0aff".
std::string hexOf(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex().toStdString();
}

// A configuration none of the emulated writers holds yet.
std::string newConfiguration()
{
    // The two target entries match the counts set here: one in-flash target and one NAND target.
    // The NAND entry's name is 160 characters long ("image-", 150 letters, ".bin"). The test
    // helpers only compare this text with what the writers store, so any well-formed configuration
    // works here.
    ConfigSource s;
    s.inFlashCount = 1;
    s.nandCount = 1;
    // A long file name: its line packet is far larger than a reply.
    s.targetEntries = {{1, "loader.bin", 8, kTargetInFlash, 0},
                       {1, "image-" + std::string(150, 'n') + ".bin", 200, kTargetNand, 0}};
    s.downloadSpeed = 7;
    s.buzzer = "OFF";
    s.chip = "SOLVAN";
    s.crystal = "12000000";
    s.fatVerify = "Disable";
    s.erase = "Enable";
    ConfigText text;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void. A failed build is reported, but the text is still returned.
    EXPECT_TRUE(BuildConfigText(text, s));
    return text.sentText(2);
}

// Each test gets a fresh temporary folder, dir_. It is the program folder, HOME, the user and
// machine settings root, and the place where dumps and logs land, so runs never see settings or
// results left by another test.
class CliProcessTest : public testing::Test {
protected:
    // Runs the tool on the writers described (see emulated_vren_kesto.cpp).
    // The tool's environment for the writers described; the last dump goes.
    QProcessEnvironment toolEnvironment(const QString& writers, const QStringList& extraEnv)
    {
        // Starts from the test's own environment so PATH and the like still hold, then points
        // every location the tool and its emulation read into dir_.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KESTO_EMULATED_WRITERS"), writers);
        // The emulated writers leave their stored configuration, file names and received requests
        // here when the tool ends. storedConfig, storedNames, requests and received all read from
        // this folder.
        env.insert(QStringLiteral("KESTO_EMULATED_DUMP"), dir_.filePath(QStringLiteral("dump")));
        // Audit logs go here. Unlike the dump, this folder is not cleared per run, so records add
        // up across the runs of one test unless the test removes the folder itself.
        env.insert(QStringLiteral("KESTO_EMULATED_LOG_DIR"), dir_.filePath(QStringLiteral("logs")));
        // Makes dir_ the program folder, so a settings file written at the top of dir_ is the one
        // the program folder holds.
        env.insert(QStringLiteral("KESTO_EMULATED_PROGRAM_DIR"), dir_.path());
        // HOME and XDG_CONFIG_HOME both point into dir_, so the user-level settings file is the
        // test's own, under config/.
        env.insert(QStringLiteral("HOME"), dir_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("KESTO_EMULATED_SYSTEM_SETTINGS_DIR"), dir_.filePath(QStringLiteral("etc")));
        // Each extra entry is "NAME=value". section(…, 0, 0) takes the text before the first '='
        // and section(…, 1) takes everything after it, so a value may itself contain '='. insert
        // replaces a name set above, so an entry can override any of those settings. For example,
        // "KESTO_EMULATED_CLOCK_SCALE=100" sets that name to "100".
        for (const QString& e : extraEnv)
            env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
        // Every start goes through here, so the previous run's dump is gone before the next tool
        // starts. After that, the dump files describe only the last run.
        QDir(dir_.filePath(QStringLiteral("dump"))).removeRecursively();
        return env;
    }

    // Waits up to 10 s for the start and 120 s for the end. A failed wait is reported, but the
    // output is still collected, so the test's own checks show what happened.
    ToolRun run(const QStringList& args, const QString& writers, const QStringList& extraEnv = {})
    {
        QProcess p;
        p.setProcessEnvironment(toolEnvironment(writers, extraEnv));
        p.start(QStringLiteral(KESTO_CLI_EMULATED_EXE), args);
        EXPECT_TRUE(p.waitForStarted(10000));
        // Gives the tool end-of-file on a pipe rather than a terminal. An init without --yes
        // depends on this to refuse instead of waiting for an answer.
        p.closeWriteChannel(); // standard input: no terminal, at its end
        EXPECT_TRUE(p.waitForFinished(120000));
        ToolRun r;
        // QProcess's exitCode only means something after a normal exit; a crash or a kill gives
        // -1, the same as ToolRun's default.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        // QProcess keeps reading both pipes while waitForFinished waits, so both streams are fully
        // buffered by now and large output cannot stall the child.
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        return r;
    }

    // Runs the tool with a pseudo-terminal as its standard input, output and
    // error, as a user at a console runs it. Once `prompt` shows, `typed` is
    // typed (nullopt: end of input, Ctrl-D). All the terminal showed goes
    // into `err`; `out` stays empty.
    ToolRun runOnTerminal(const QStringList& args, const QString& writers, const std::string& prompt,
                          const std::optional<std::string>& typed, const QStringList& extraEnv = {})
    {
        // Everything the child needs is made before the fork: after it, only
        // calls that are safe in a copy of a threaded process.
        std::vector<std::string> argStrings{KESTO_CLI_EMULATED_EXE};
        // argv[0] is the executable's path, which execve also takes as the file to run.
        for (const QString& a : args)
            argStrings.push_back(a.toStdString());
        std::vector<std::string> envStrings;
        for (const QString& e : toolEnvironment(writers, extraEnv).toStringList())
            envStrings.push_back(e.toStdString());
        // These pointers point into argStrings and envStrings. Neither vector changes size after
        // this, so the pointers stay valid until execve copies them.
        std::vector<char*> argv;
        for (std::string& a : argStrings)
            argv.push_back(a.data());
        // execve requires both arrays to end with a null pointer.
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : envStrings)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        ToolRun r;
        int master = -1;
        // The child's standard input, output and error become the terminal's slave side, and
        // master is the parent's end. The null arguments give the default terminal name, settings
        // and window size. In canonical mode, typed characters are echoed and reach the tool only
        // at a newline.
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        // The child only calls execve, then _exit. _exit skips the atexit handlers and stdio
        // buffers copied from the parent. 127 is the usual status for a program that could not be
        // executed.
        if (pid == 0) {
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        // The fork failed: there is no child and no terminal, so the result keeps exitCode -1 and
        // empty output.
        if (pid < 0) {
            ADD_FAILURE() << "forkpty: " << std::strerror(errno);
            return r;
        }
        // Makes sure the keys are typed only once, even if the prompt text shows again later in
        // the output.
        bool answered = false;
        QElapsedTimer elapsed;
        elapsed.start();
        // Polls in 200 ms steps, so the 60 s limit is checked even while the tool prints nothing.
        // A timeout or an interrupted poll just starts the next round.
        for (;;) {
            // After the kill, the loop ends. waitpid below reaps the killed child, and because it
            // did not exit normally the result is -1.
            if (elapsed.elapsed() > 60000) {
                ADD_FAILURE() << "the tool did not end; the terminal showed:\n" << r.err;
                ::kill(pid, SIGKILL);
                break;
            }
            // A local pollfd for the master side alone; it asks only for readable data.
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            // Ends on end-of-file as well as on an error, so a failed read cannot spin the loop.
            if (n <= 0)
                break; // EIO: the tool ended and the terminal is closed
            // All terminal output, including the echo of typed keys, goes into err because the
            // terminal merges the tool's output and error streams.
            r.err.append(buffer, std::size_t(n));
            // Searches the whole text so far rather than the last chunk, since the prompt can
            // arrive split over two reads.
            if (!answered && r.err.find(prompt) != std::string::npos) {
                answered = true;
                // A typed answer needs the newline to be delivered to the tool. "\x04" is Ctrl-D:
                // at the start of a line, the terminal makes the tool's read return end of input.
                const std::string keys = typed ? *typed + "\n" : std::string("\x04");
                EXPECT_EQ(::write(master, keys.data(), keys.size()), ssize_t(keys.size()));
            }
        }
        ::close(master);
        // The master is closed before waitpid, so a child still writing gets an error instead of
        // blocking.
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child killed by a signal is not WIFEXITED and gives -1, like run().
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }

    // Every name a test uses is relative to dir_; a settings location like "etc/…" resolves under
    // it too.
    QString path(const QString& name) const { return dir_.filePath(name); }

    // For a QFile, WriteOnly truncates, so rewriting a name replaces its contents and an empty
    // string leaves an empty file. The settings cases rely on this. Returns the full path for
    // passing to the tool.
    QString writeFile(const QString& name, const std::string& bytes)
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), qint64(bytes.size()));
        return f.fileName();
    }

    // An unreadable or absent file gives "(none)". A comparison with real configuration text then
    // fails visibly instead of matching an empty string.
    std::string readFile(const QString& file) const
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return "(none)";
        return f.readAll().toStdString();
    }

    // What writer n (from 1) held or received when the tool ended.
    std::string storedConfig(int n) const { return readFile(path(QStringLiteral("dump/writer%1.config.ini").arg(n))); }
    // The names of the files the writer holds, one per line. After an initialization this is
    // empty; otherwise it is the demo writer's four names.
    std::string storedNames(int n) const { return readFile(path(QStringLiteral("dump/writer%1.files").arg(n))); }
    // One request per line, in hex as hexOf writes it, in the order the writer received them.
    // Empty lines are dropped, so the final newline adds no entry.
    std::vector<std::string> requests(int n) const
    {
        std::vector<std::string> lines;
        for (const QByteArray& l : QByteArray::fromStdString(readFile(path(QStringLiteral("dump/writer%1.requests").arg(n)))).split('\n')) {
            if (!l.isEmpty())
                lines.push_back(l.toStdString());
        }
        return lines;
    }
    // True only for a request that is exactly the one command byte. A request carrying data, such
    // as a line packet, has longer hex and never matches.
    bool received(int n, std::uint8_t command) const
    {
        const std::string hex = hexOf({command});
        for (const std::string& r : requests(n)) {
            if (r == hex)
                return true;
        }
        return false;
    }

    // Each non-empty line of standard output must be one JSON object. A parse failure is reported
    // with the line, and the empty object of the failed document is still kept, so counts and
    // indices stay aligned.
    static std::vector<QJsonObject> jsonLines(const std::string& out)
    {
        std::vector<QJsonObject> objects;
        for (const QByteArray& line : QByteArray::fromStdString(out).split('\n')) {
            if (line.isEmpty())
                continue;
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
            objects.push_back(doc.object());
        }
        return objects;
    }
    // A missing key, or a value that is not a string, gives "", which is how records without an
    // identification are compared.
    static std::string str(const QJsonObject& o, const char* key) { return o[QLatin1String(key)].toString().toStdString(); }

    // Joins every .log file in the logs folder. Because that folder is not cleared between runs, a
    // test that runs the tool several times sees all their records unless it removes the folder
    // first.
    std::string auditText() const
    {
        std::string all;
        for (const QFileInfo& f : QDir(path(QStringLiteral("logs"))).entryInfoList({QStringLiteral("*.log")}))
            all += readFile(f.filePath());
        return all;
    }

    // QTemporaryDir removes the folder and everything in it when the fixture is destroyed.
    QTemporaryDir dir_;
};

// Three writers of different kinds are listed in one run. The expected table pairs each writer's
// position with its contact text, contact result, identification and firmware.
TEST_F(CliProcessTest, ListShowsEveryWriterWithContactIdentificationAndVersion)
{
    // The writer kinds are given in order and numbered from 1, so the silent writer is number 3.
    const ToolRun r = run({QStringLiteral("list"), QStringLiteral("--json")}, QStringLiteral("normal,jtag,silent"));
    EXPECT_EQ(r.exitCode, 1) << r.err; // the silent writer did not answer
    const auto writers = jsonLines(r.out);
    // All three writers get a line, including the one that failed, even though the run as a whole
    // reports a failure.
    ASSERT_EQ(writers.size(), 3u) << r.out;
    struct Expected {
        const char* contact;
        bool ok;
        const char* identification;
        const char* firmware;
    };
    const Expected expected[] = {
        {"VREN Kesto Contact-OK!", true, "VREN Kesto Writer SN-1001", "VREN Kesto V2.10 2026-11-02"},
        {"Kesto Contact - JTAG", true, "VREN Kesto Writer SN-1002", "VREN Kesto JTAG Down V1.0"},
        {"Contact - Unknown!", false, "", ""},
    };
    // The USB location follows the writer's position: writer i + 1 is at "usb:1-" followed by its
    // number.
    for (int i = 0; i < 3; ++i) {
        const QJsonObject& w = writers[std::size_t(i)];
        EXPECT_EQ(w[QLatin1String("writer")].toInt(), i + 1);
        EXPECT_EQ(str(w, "contact"), expected[i].contact);
        EXPECT_EQ(w[QLatin1String("ok")].toBool(), expected[i].ok);
        EXPECT_EQ(str(w, "identification"), expected[i].identification);
        EXPECT_EQ(str(w, "firmware"), expected[i].firmware);
        // Writer i + 1 sits at port "usb:1-" plus its number, in list order.
        EXPECT_EQ(str(w, "usb"), "usb:1-" + std::to_string(i + 1));
    }
    // A writer that did not answer its contact check is not asked again.
    EXPECT_FALSE(received(3, CMD_DEVICE_INFO));

    // Without --json, each writer is one tab-separated line: number, location, contact text,
    // identification, firmware. All writers answered, so the exit status is 0.
    const ToolRun text = run({QStringLiteral("list")}, QStringLiteral("normal,normal"));
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out,
              "1\tusb:1-1\tVREN Kesto Contact-OK!\tVREN Kesto Writer SN-1001\tVREN Kesto V2.10 2026-11-02\n"
              "2\tusb:1-2\tVREN Kesto Contact-OK!\tVREN Kesto Writer SN-1002\tVREN Kesto V2.10 2026-11-02\n");
    // The log lines of the window are on standard error.
    EXPECT_NE(text.err.find("VREN Kesto Device No.2 Contact - OK!"), std::string::npos) << text.err;
}

// Reads the configuration back from writers that hold the demo files.
TEST_F(CliProcessTest, LoadGivesWriterOnesConfigurationBytesUnchanged)
{
    // Standard output must be exactly the stored bytes, so a script can redirect it into a file.
    // The file list and progress go to standard error.
    const ToolRun r = run({QStringLiteral("load")}, QStringLiteral("normal,normal"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, demoConfiguration());
    EXPECT_NE(r.err.find("Files stored on writer 1:\n  boot.bin\n  app.bin\n  fat.img\n  config.ini\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(">> VREN Kesto Config Load - START <<"), std::string::npos);
    // With two writers connected, only the first is read; the second never gets a file-list
    // request.
    EXPECT_FALSE(received(2, CMD_FILE_NAME_LIST)); // writer 1 only

    // With -o the text goes into the file, and the single JSON result reports that a configuration
    // was found and lists the writer's four files.
    const QString out = path(QStringLiteral("loaded.ini"));
    const ToolRun j = run({QStringLiteral("load"), QStringLiteral("-o"), out, QStringLiteral("--json")},
                      QStringLiteral("normal"));
    EXPECT_EQ(j.exitCode, 0) << j.err;
    EXPECT_EQ(readFile(out), demoConfiguration());
    const auto results = jsonLines(j.out);
    ASSERT_EQ(results.size(), 1u) << j.out;
    EXPECT_EQ(str(results[0], "status"), "Config Load - OK!");
    EXPECT_TRUE(results[0][QLatin1String("configuration")].toBool());
    EXPECT_EQ(results[0][QLatin1String("files")].toArray().size(), 4);
    EXPECT_FALSE(results[0].contains(QLatin1String("text"))); // it went to the file

    // A writer without a configuration gives nothing, and says so.
    const ToolRun none = run({QStringLiteral("load")}, QStringLiteral("empty"));
    // Exit status 1 and empty output tell a writer holding no configuration apart from a writer
    // that could not be reached.
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("holds no configuration"), std::string::npos) << none.err;
}

// Saves the new configuration to writers 1 and 3 only, then checks what each writer holds, the
// JSON results, the requests on the wire and the audit records.
TEST_F(CliProcessTest, SaveWritesTheFileIntoTheNamedWritersOnlyAndReadsItBack)
{
    const std::string config = newConfiguration();
    const QString file = writeFile(QStringLiteral("new.ini"), config);
    // Writer 2 is connected but not named, so it must keep the demo configuration.
    const ToolRun r = run({QStringLiteral("save"), file, QStringLiteral("--writers"), QStringLiteral("1,3"),
                       QStringLiteral("--json")},
                      QStringLiteral("normal,normal,normal"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(storedConfig(1), config);
    EXPECT_EQ(storedConfig(2), demoConfiguration());
    EXPECT_EQ(storedConfig(3), config);

    // One result per named writer, in writer order: writer 1 first, then writer 3.
    const auto results = jsonLines(r.out);
    ASSERT_EQ(results.size(), 2u) << r.out;
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(results[i][QLatin1String("writer")].toInt(), i == 0 ? 1 : 3);
        EXPECT_EQ(str(results[i], "operation"), "Config Save");
        EXPECT_EQ(str(results[i], "status"), "Config Save - OK!");
        EXPECT_TRUE(results[i][QLatin1String("ok")].toBool());
        EXPECT_EQ(str(results[i], "identification"), i == 0 ? "VREN Kesto Writer SN-1001" : "VREN Kesto Writer SN-1003");
    }

    // On the wire: the file's lines as line packets between the write request
    // and its end, then the read-back.
    std::vector<std::string> expected = {hexOf({CMD_CONFIG_WRITE})};
    for (const auto& packet : linePacketsOf(config))
        expected.push_back(hexOf(packet));
    expected.push_back(hexOf({CMD_END}));
    expected.push_back(hexOf({CMD_CONFIG_READ}));
    const std::vector<std::string> wire = requests(1);
    // The write is preceded by contact and information requests, so the comparison starts at the
    // first write request.
    const auto first = std::find(wire.begin(), wire.end(), expected.front());
    ASSERT_NE(first, wire.end());
    // The slice is clamped to the requests that exist. A wire that stops early then compares
    // unequal instead of reading past its end.
    EXPECT_EQ(std::vector<std::string>(first, first + std::ptrdiff_t(std::min(expected.size(), std::size_t(wire.end() - first)))),
              expected);

    // The audit trail names both writers and the text they were sent.
    const std::string sha = QCryptographicHash::hash(QByteArray::fromStdString(config), QCryptographicHash::Sha256)
                                .toHex()
                                .toStdString();
    const std::string audit = auditText();
    for (const char* id : {"Dev01 id=\"VREN Kesto Writer SN-1001\"", "Dev03 id=\"VREN Kesto Writer SN-1003\""}) {
        EXPECT_NE(audit.find(std::string("RESULT Config Save ") + id), std::string::npos) << audit;
    }
    // Both writers were sent the same text, so one search for the result and hash is enough.
    EXPECT_NE(audit.find("result=\"Config Save - OK!\" sha256=" + sha), std::string::npos) << audit;
    EXPECT_NE(audit.find(">> VREN Kesto Config Save - START <<"), std::string::npos);
}

// Two writers per case: the first always saves correctly, and the second's outcome depends on its
// kind and on whether the read-back check is on. Each writer must get its own status.
TEST_F(CliProcessTest, EachWriterEndsWithItsOwnResult)
{
    const QString file = writeFile(QStringLiteral("new.ini"), newConfiguration());
    // An empty settings file stands in the program folder from the start; each case then rewrites
    // it.
    writeFile(QStringLiteral("Config-VREN_Kesto_Configurator.ini"), "");
    struct Case {
        const char* name;
        const char* writers;
        QStringList extra;
        const char* settings;
        int exitCode;
        const char* secondStatus;
    };
    // The last two cases turn the read-back check off in two ways, by option and by settings file.
    // Either way, a corrupting writer is then reported OK and the exit status is 0.
    const Case cases[] = {
        {"silent", "normal,silent", {}, "", 1, "ReadUSB Error!"},
        {"corrupting", "normal,corrupt", {}, "", 1, "Verify Error!"},
        {"corrupting, --no-verify", "normal,corrupt", {QStringLiteral("--no-verify")}, "", 0, "Config Save - OK!"},
        {"corrupting, VerifyAfterSave=0", "normal,corrupt", {}, "[Options]\r\nVerifyAfterSave=0\r\n", 0,
         "Config Save - OK!"},
    };
    for (const Case& c : cases) {
        // An empty settings text leaves an empty file, which counts as settings with nothing set.
        writeFile(QStringLiteral("Config-VREN_Kesto_Configurator.ini"), c.settings);
        const ToolRun r = run(QStringList{QStringLiteral("save"), file, QStringLiteral("--json")} + c.extra,
                          QString::fromLatin1(c.writers));
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.err;
        const auto results = jsonLines(r.out);
        ASSERT_EQ(results.size(), 2u) << c.name << r.out;
        EXPECT_EQ(str(results[0], "status"), "Config Save - OK!") << c.name;
        EXPECT_TRUE(results[0][QLatin1String("ok")].toBool()) << c.name;
        EXPECT_EQ(str(results[1], "status"), c.secondStatus) << c.name;
        // Only the second writer can fail here, so its ok flag and a zero exit status go together.
        EXPECT_EQ(results[1][QLatin1String("ok")].toBool(), c.exitCode == 0) << c.name;
    }
}

// Settings files are placed in the program folder, the user folder and the machine folder in
// different combinations. The second writer's status and the "Settings file:" line show which one
// the tool used.
TEST_F(CliProcessTest, TheSettingsFileIsLookedForWhereTheWindowLooksForIt)
{
    // The second writer corrupts what it stores: "VerifyAfterSave=0" in the
    // file read turns its "Verify Error!" into an OK, which tells which file
    // the tool read.
    const QString config = writeFile(QStringLiteral("new.ini"), newConfiguration());
    // Relative to the test's folder: the program folder, XDG_CONFIG_HOME's
    // and the machine's, as run() sets them.
    const QString programFile = QLatin1String(kSettingsFileName);
    // The user location sits under XDG_CONFIG_HOME, which run() points to "config" in dir_.
    const QString userFile = QStringLiteral("config/vren-kesto/") + QLatin1String(kSettingsFileName);
    // The machine folder is "etc" in dir_, through KESTO_EMULATED_SYSTEM_SETTINGS_DIR.
    const QString machineFile = QStringLiteral("etc/") + QLatin1String(kSettingsFileName);
    const char* const noVerify = "[Options]\r\nVerifyAfterSave=0\r\n";
    struct Case {
        const char* name;
        const char* program; // nullptr: nothing there; "/": a folder in its place
        const char* user;
        const char* machine;
        QString chosen;
        const char* secondStatus;
    };
    // The expected order is program folder, then user, then machine. An existing file wins even
    // when empty: the empty user file keeps the check on, which is why that case expects "Verify
    // Error!".
    const Case cases[] = {
        {"the machine's", nullptr, nullptr, noVerify, machineFile, "Config Save - OK!"},
        {"the user's, empty, before the machine's", nullptr, "", noVerify, userFile, "Verify Error!"},
        {"the program folder's before the user's", noVerify, "", nullptr, programFile, "Config Save - OK!"},
        {"a folder in the program folder is passed over", "/", noVerify, "", userFile, "Config Save - OK!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears each location, whether it holds a file or a folder, then recreates its parent
        // folder so writeFile can create the file.
        for (const QString& file : {programFile, userFile, machineFile}) {
            QFile::remove(path(file));
            QDir(path(file)).removeRecursively();
            QDir().mkpath(QFileInfo(path(file)).path());
        }
        // nullptr leaves the location empty, "/" makes a folder of that name, and anything else
        // becomes the file's contents.
        const auto hold = [this](const QString& file, const char* contents) {
            if (!contents)
                return;
            if (std::string_view(contents) == "/")
                QDir().mkpath(path(file));
            else
                writeFile(file, contents);
        };
        hold(programFile, c.program);
        hold(userFile, c.user);
        hold(machineFile, c.machine);

        const ToolRun r = run({QStringLiteral("save"), config, QStringLiteral("--json")}, QStringLiteral("normal,corrupt"));
        const auto results = jsonLines(r.out);
        ASSERT_EQ(results.size(), 2u) << r.out << r.err;
        EXPECT_EQ(str(results[1], "status"), c.secondStatus);
        // The tool names the file it chose, by its full path, on standard error.
        EXPECT_NE(r.err.find("Settings file: " + path(c.chosen).toStdString() + "\n"), std::string::npos) << r.err;
        // The "passed over" note must appear exactly in the case where a folder stands in the
        // program folder's place.
        EXPECT_EQ(r.err.find("passed over") != std::string::npos, std::string_view(c.program ? c.program : "") == "/")
            << r.err;
    }
}

// Each case hands the tool a file it must refuse before any writer is touched: exit status 2, a
// message naming the problem, and no request on the wire.
TEST_F(CliProcessTest, AFileThatWouldNotLoadIsRefusedWithNothingOnTheWire)
{
    std::string longLine = newConfiguration();
    // Inserts 300 'x' before the first CRLF, so the first line grows past the limit while the rest
    // of the text stays valid.
    longLine.insert(longLine.find("\r\n"), std::string(300, 'x'));
    struct Case {
        const char* name;
        std::string bytes; // empty name: no file at all
        const char* says;
    };
    const Case cases[] = {
        {"not a configuration", "just some text\r\n", "not a configuration text"},
        {"empty", "", "empty"},
        {"a line too long", longLine, "longer than 259 bytes"},
        {"too large", std::string(70 * 1024, '-'), "larger than 64 KiB"},
        {"missing", "(no file)", "cannot read"},
    };
    for (const Case& c : cases) {
        // Unless the case writes bad.ini, the tool gets missing.ini, which is never created.
        QString file = path(QStringLiteral("missing.ini"));
        // "(no file)" is the marker for the missing case; every other case's bytes are written to
        // bad.ini, replacing the previous case's.
        if (c.bytes != "(no file)")
            file = writeFile(QStringLiteral("bad.ini"), c.bytes);
        const ToolRun r = run({QStringLiteral("save"), file}, QStringLiteral("normal,normal"));
        // Exit status 2 is used for input the tool refuses before working.
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << c.name;
        EXPECT_TRUE(requests(1).empty() && requests(2).empty()) << c.name;
        // The first writer still holds the demo configuration, so nothing was written to it.
        EXPECT_EQ(storedConfig(1), demoConfiguration()) << c.name;
    }
}

// Whatever a script hands the tool as its file, it answers at once: a FIFO
// does not hang it and /dev/zero does not exhaust it; nothing reaches a writer.
TEST_F(CliProcessTest, FilesThatAreNoConfigurationTextAreRefusedAtOnce)
{
    // The tool's own start-up and refusal, for comparison on a busy machine.
    QElapsedTimer timer;
    // Times a run that fails at once on a missing file. This gives the plain start-up cost on this
    // machine, which the hostile cases are measured against.
    timer.start();
    const ToolRun missing = run({QStringLiteral("save"), path(QStringLiteral("missing.ini"))}, QStringLiteral("normal"));
    const qint64 startUp = timer.elapsed();
    ASSERT_EQ(missing.exitCode, 2) << missing.err;

    for (const hostile::Case& c : hostile::cases()) {
        SCOPED_TRACE(c.name);
        // Some kinds cannot be made when running as root; those cases are reported as skipped
        // rather than failed.
        if (!hostile::canMake(c.kind)) {
            std::printf("[ SKIPPED  ] %s: running as root, who reads every file\n", c.name);
            continue;
        }
        // The size passed is the tool's own limit for configuration text, so a file of that size
        // is still within it.
        const QString file = hostile::make(c.kind, dir_.path(), QString::fromLatin1(c.name),
                                           qint64(kesto::kMaxConfigTextBytes));
        timer.restart();
        const ToolRun r = run({QStringLiteral("save"), file}, QStringLiteral("normal,normal"));
        // Each refusal may take at most a second longer than the plain start-up, so a file that
        // blocks or never ends fails the check.
        EXPECT_LT(timer.elapsed(), startUp + 1000);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        // A case with no problem text is expected to be refused as empty.
        EXPECT_NE(r.err.find(*c.problem ? c.problem : "is empty"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
        EXPECT_TRUE(requests(1).empty() && requests(2).empty());
    }
}

// An option given twice is rejected before the bus is touched, for save with --writers and for
// load with -o.
TEST_F(CliProcessTest, ARepeatedOptionIsBadUsageWithNothingOnTheWire)
{
    const QString file = writeFile(QStringLiteral("new.ini"), newConfiguration());
    const QStringList cases[] = {
        {QStringLiteral("save"), file, QStringLiteral("--writers"), QStringLiteral("1"), QStringLiteral("--writers"),
         QStringLiteral("2")},
        {QStringLiteral("load"), QStringLiteral("-o"), path(QStringLiteral("a.ini")), QStringLiteral("-o"),
         path(QStringLiteral("b.ini"))},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const ToolRun r = run(args, QStringLiteral("normal,normal"));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("is given more than once"), std::string::npos) << r.err;
        EXPECT_TRUE(requests(1).empty() && requests(2).empty());
        // Neither output name may exist, so the tool refused before writing any file.
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("a.ini"))) || QFile::exists(path(QStringLiteral("b.ini"))));
    }
}

// A settings file that cannot be read, or a VerifyAfterSave that is not
// plainly 0, never turns the read-back check off: the corrupting writer is
// caught, and one line says why the settings did not count.
TEST_F(CliProcessTest, SettingsThatCannotBeReadOrAreUnclearKeepTheReadBackCheck)
{
    // Not text the tool prints: it selects the branch that counts the lines reporting a settings
    // problem.
    static constexpr const char* kSettingsProblem = "one line: passed over, or not read";
    const QString file = writeFile(QStringLiteral("new.ini"), newConfiguration());
    const QString settingsName = QStringLiteral("Config-VREN_Kesto_Configurator.ini");
    struct Case {
        std::string name;
        std::function<void()> make;
        std::string says; // empty: no line at all
    };
    std::vector<Case> cases;
    // Turns each hostile kind into a settings-file case. A kind with a problem text must produce
    // exactly one explaining line; a kind without one must produce none.
    for (const hostile::Case& h : hostile::cases()) {
        if (h.kind == hostile::Kind::DevZero || !hostile::canMake(h.kind))
            continue; // the settings file has one name; the link to /dev/zero stands for it
        // The search passes over what is no regular file; the reader refuses the rest.
        cases.push_back({h.name, [&, h] { hostile::make(h.kind, dir_.path(), settingsName, 1 << 20); },
                         *h.problem ? std::string(kSettingsProblem) : std::string()});
    }
    // Values that are not plainly 0 keep the read-back check on, and the tool must say so once in
    // these exact words.
    for (const char* value : {"yes", "false", "off"})
        cases.push_back({std::string("VerifyAfterSave=") + value,
                         [&, value] { writeFile(settingsName, std::string("[Options]\r\nVerifyAfterSave=") + value + "\r\n"); },
                         std::string("VerifyAfterSave=") + value + " is not 0: the read-back check stays on."});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears whatever the previous case left under the settings name, file or folder, before
        // making this case's.
        const QString settings = path(settingsName);
        QFile::remove(settings);
        QDir(settings).removeRecursively();
        c.make();
        QElapsedTimer timer;
        timer.start();
        // Every case runs against a corrupting second writer, so "Verify Error!" and exit status 1
        // show the check stayed on.
        const ToolRun r = run({QStringLiteral("save"), file, QStringLiteral("--json")}, QStringLiteral("normal,corrupt"));
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const auto results = jsonLines(r.out);
        ASSERT_EQ(results.size(), 2u) << r.out;
        EXPECT_EQ(str(results[0], "status"), "Config Save - OK!");
        EXPECT_EQ(str(results[1], "status"), "Verify Error!");
        if (c.says.empty()) {
            // No settings line at all: the phrase "settings file" must not appear on standard
            // error.
            EXPECT_EQ(r.err.find("settings file"), std::string::npos) << r.err;
        } else if (c.says == kSettingsProblem) {
            int said = 0;
            // Walks standard error line by line. end is clamped to the size so a last line without
            // a newline still counts, and from = end + 1 then stops the loop.
            for (std::size_t from = 0, end; from < r.err.size(); from = end + 1) {
                end = std::min(r.err.find('\n', from), r.err.size());
                const std::string_view line(r.err.data() + from, end - from);
                said += line.find("passed over: ") != std::string_view::npos
                        || line.find("is not read (") != std::string_view::npos;
            }
            // Exactly one line may say why the settings did not count.
            EXPECT_EQ(said, 1) << r.err;
        } else {
            const std::size_t at = r.err.find(c.says);
            EXPECT_NE(at, std::string::npos) << r.err;
            // Searching again from just after the first match checks the text was printed only
            // once.
            EXPECT_EQ(r.err.find(c.says, at + 1), std::string::npos) << "said once";
        }
    }
}

// A writer's texts reach the terminal with their control characters shown
// as '?': they neither drive the terminal nor break a line of the report.
TEST_F(CliProcessTest, WriterTextsArePrintedWithoutControlCharacters)
{
    // The writer kind "controls" sends texts containing control characters. The expected line
    // shows each of them printed as '?'.
    const ToolRun list = run({QStringLiteral("list")}, QStringLiteral("controls"));
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out, "1\tusb:1-1\tVREN Kesto Contact-OK!\tSN?]0;owned?-1??2?OK\tV2?[2J?\n");

    const ToolRun load = run({QStringLiteral("load"), QStringLiteral("-o"), path(QStringLiteral("got.ini"))},
                             QStringLiteral("controls"));
    EXPECT_EQ(load.exitCode, 0) << load.err;
    // The stored file names are printed the same way.
    EXPECT_NE(load.err.find("  evil?[31m?.bin\n"), std::string::npos) << load.err;
    for (const ToolRun* r : {&list, &load}) {
        const std::string all = r->out + r->err;
        // An explicit length is given, so the set is exactly these four characters. None of them
        // may reach either stream.
        EXPECT_EQ(all.find_first_of(std::string("\x1b\x07\x7f\r", 4)), std::string::npos) << all;
    }
}

// Each kind of trouble gets its own exit status: no writer or bad usage gives 2, writers that
// could not be opened give 3, and a failed writer gives 1.
TEST_F(CliProcessTest, NoWriterAndWritersThatCannotBeOpenedHaveTheirOwnExitStatus)
{
    // An empty writer list means no writer is connected at all.
    const ToolRun none = run({QStringLiteral("list"), QStringLiteral("--json")}, QString());
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("no writer is connected"), std::string::npos) << none.err;

    const ToolRun dead = run({QStringLiteral("list")}, QStringLiteral("dead"));
    EXPECT_EQ(dead.exitCode, 3);
    EXPECT_NE(dead.err.find("none could be opened"), std::string::npos) << dead.err;

    const QString file = writeFile(QStringLiteral("new.ini"), newConfiguration());
    // Naming a writer beyond those connected is refused, and the message gives the number listed.
    const ToolRun absent = run({QStringLiteral("save"), file, QStringLiteral("--writers"), QStringLiteral("3")},
                           QStringLiteral("normal,normal"));
    EXPECT_EQ(absent.exitCode, 2);
    EXPECT_NE(absent.err.find("writer 3 is not connected (2 listed)"), std::string::npos) << absent.err;
    // A bad writer number is caught before the write starts, so even writer 1 gets no write
    // request.
    EXPECT_FALSE(received(1, CMD_CONFIG_WRITE));

    // save without a file is bad usage, and no writer is asked anything.
    const ToolRun usage = run({QStringLiteral("save")}, QStringLiteral("normal"));
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_TRUE(requests(1).empty());
}

// Compares the --trace file with what each emulated writer recorded, so the trace is shown to
// miss, add or reorder nothing.
TEST_F(CliProcessTest, TraceHoldsEveryRequestEachWriterReceivedInOrder)
{
    const QString file = writeFile(QStringLiteral("new.ini"), newConfiguration());
    const QString trace = path(QStringLiteral("trace.txt"));
    const ToolRun r = run({QStringLiteral("--trace"), trace, QStringLiteral("save"), file},
                      QStringLiteral("normal,normal"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // From the first relisting on: "HH:MM:SS.mmm Dev01 OUT B6 ... CMD_CONFIG_WRITE".
    std::vector<std::string> out[2];
    // Each line is split on spaces: time, writer, direction, the request's hex bytes, and last the
    // command name.
    for (const QByteArray& line : QByteArray::fromStdString(readFile(trace)).split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // Lines with other directions, or with fewer than five fields, are left out; only outgoing
        // requests are compared.
        if (f.size() < 5 || f[2] != "OUT")
            continue;
        // Any writer but Dev01 is counted as the second; only two writers take part here.
        const int n = f[1] == "Dev01" ? 0 : 1;
        // mid(3, size - 4) keeps only the hex bytes, without the name. For example, "t Dev01 OUT
        // AB CD NAME" has six fields and gives "abcd" after join and lowercasing, the form
        // requests() holds.
        out[n].push_back(f.mid(3, f.size() - 4).join().toLower().toStdString());
    }
    EXPECT_EQ(out[0], requests(1));
    EXPECT_EQ(out[1], requests(2));
    // Guards against both sides being empty, which would also compare equal.
    EXPECT_FALSE(out[0].empty());

    // "-": among the log lines on standard error.
    const ToolRun toErr = run({QStringLiteral("list"), QStringLiteral("--trace=-")}, QStringLiteral("normal"));
    EXPECT_EQ(toErr.exitCode, 0) << toErr.err;
    EXPECT_NE(toErr.err.find(" Dev01 OUT B0 CMD_FIRMWARE_VERSION\n"), std::string::npos) << toErr.err;
}

// First an init with no --yes and no terminal is refused; then an init with --yes erases every
// writer.
TEST_F(CliProcessTest, InitWithYesInitializesEveryWriterAndWithoutATerminalAsksForIt)
{
    // Without --yes and with no terminal to ask on, nothing happens.
    const ToolRun refused = run({QStringLiteral("init")}, QStringLiteral("normal,normal"));
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("--yes"), std::string::npos) << refused.err;
    EXPECT_FALSE(received(1, CMD_FS_INITIAL));
    EXPECT_FALSE(received(2, CMD_FS_INITIAL));

    // Writers 2 and 3 wait out their quiet phase on a clock 100 times faster.
    const ToolRun r = run({QStringLiteral("init"), QStringLiteral("--yes"), QStringLiteral("--json")},
                      QStringLiteral("normal,normal,normal"), {QStringLiteral("KESTO_EMULATED_CLOCK_SCALE=100")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto results = jsonLines(r.out);
    ASSERT_EQ(results.size(), 3u) << r.out;
    // Results come in writer order, and each writer got the initialization request and holds no
    // files afterwards.
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(str(results[std::size_t(n - 1)], "status"), "Kesto Initial - OK!");
        EXPECT_EQ(str(results[std::size_t(n - 1)], "operation"), "Kesto Initial");
        EXPECT_TRUE(received(n, CMD_FS_INITIAL));
        EXPECT_EQ(storedNames(n), "") << n;
    }
}

// With one failing writer of each kind, the audit must hold exactly one record per writer: an OK
// for the first and the failure for the second.
TEST_F(CliProcessTest, AWriterThatFailsGetsOneResultRecordWithItsFailure)
{
    const QString file = writeFile(QStringLiteral("new.ini"), newConfiguration());
    struct Case {
        const char* writers;
        const char* status;
        const char* id; // a silent writer never said who it is
    };
    const Case cases[] = {
        {"normal,silent", "ReadUSB Error!", ""},
        {"normal,corrupt", "Verify Error!", "VREN Kesto Writer SN-1002"},
        {"normal,unplugging", "WriteUSB Error!", "VREN Kesto Writer SN-1002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writers);
        // The logs are cleared per case, so the two records counted come from this run only.
        QDir(path(QStringLiteral("logs"))).removeRecursively();
        const ToolRun r = run({QStringLiteral("save"), file, QStringLiteral("--json")}, QString::fromLatin1(c.writers));
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const auto results = jsonLines(r.out);
        ASSERT_EQ(results.size(), 2u) << r.out;
        EXPECT_EQ(str(results[1], "status"), c.status);
        // The unplugging writer must have started its save before it went away, which proves it
        // was pulled out mid-write.
        if (std::string(c.writers).ends_with("unplugging")) {
            EXPECT_TRUE(received(2, CMD_CONFIG_WRITE)) << "gone in the middle of the save, not before it";
            EXPECT_FALSE(received(2, CMD_END));
        }

        std::vector<std::string> records;
        // Only result records for the save count; start lines and other log lines are skipped.
        for (const QByteArray& line : QByteArray::fromStdString(auditText()).split('\n')) {
            if (line.contains(" RESULT Config Save "))
                records.push_back(line.toStdString());
        }
        ASSERT_EQ(records.size(), 2u) << auditText();
        const auto second = std::find_if(records.begin(), records.end(), [](const std::string& l) {
            return l.find(" Dev02 ") != std::string::npos;
        });
        ASSERT_NE(second, records.end()) << auditText();
        // The failed record names the writer, its identification (empty for the silent one), its
        // port, the status and then the hash.
        EXPECT_NE(second->find("Dev02 id=\"" + std::string(c.id) + "\" usb=usb:1-2 result=\"" + c.status
                               + "\" sha256="),
                  std::string::npos)
            << *second;
        // No "OK" anywhere in the failure's record.
        EXPECT_EQ(second->find("OK"), std::string::npos) << *second;
        const auto first = std::find_if(records.begin(), records.end(), [](const std::string& l) {
            return l.find(" Dev01 ") != std::string::npos;
        });
        ASSERT_NE(first, records.end());
        EXPECT_NE(first->find("result=\"Config Save - OK!\""), std::string::npos) << *first;
    }
}

// Four ways a second writer can fail. The cause must appear the same way in the JSON result, the
// text line's fifth column, both runs' audit records and the report.
TEST_F(CliProcessTest, AFailedWriterSaysWhyInItsResultItsRecordAndTheReport)
{
    const QString file = writeFile(QStringLiteral("new.ini"), newConfiguration());
    struct Case {
        const char* writers;
        const char* cause;
    };
    const Case cases[] = {
        {"normal,refusing", "Kesto_ConfigSave Error(0x6)!"},
        {"normal,silent", "ReadUSB Error! - Config Save: EMU_TIMEOUT"},
        {"normal,corrupt", "<configuration> Verify Error at byte 10! ("},
        {"normal,unplugging", "WriteUSB Error! - Config Save: EMU_NO_DEVICE"},
    };
    // Cleared once for the whole test: the records of every case add up, and the report at the end
    // reads them all.
    QDir(path(QStringLiteral("logs"))).removeRecursively();
    std::vector<std::string> causes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writers);
        const ToolRun r = run({QStringLiteral("save"), file, QStringLiteral("--json")}, QString::fromLatin1(c.writers));
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const auto results = jsonLines(r.out);
        ASSERT_EQ(results.size(), 2u) << r.out;
        EXPECT_FALSE(results[0].contains(QLatin1String("cause"))) << "an OK has no cause";
        const std::string cause = str(results[1], "cause");
        // The read-back's counts depend on the text: only its start is fixed.
        EXPECT_TRUE(cause.starts_with(c.cause) && (cause.ends_with(" read back)") || cause == c.cause)) << cause;
        causes.push_back(cause);

        // The text line has it as its fifth column; an OK's is empty.
        const ToolRun text = run({QStringLiteral("save"), file}, QString::fromLatin1(c.writers));
        const QStringList lines = QString::fromStdString(text.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << text.out;
        // value(4) gives an empty string when the column is missing, so an OK line passes with an
        // empty fifth column or without one.
        EXPECT_EQ(lines[0].split(QLatin1Char('\t')).value(4), QString()) << lines[0].toStdString();
        EXPECT_EQ(lines[1].split(QLatin1Char('\t')).value(4).toStdString(), cause);

        // Both runs' records carry it, escaped like every value.
        const std::string record = "result=\"" + str(results[1], "status") + "\" sha256=";
        std::size_t found = 0;
        for (const QByteArray& line : QByteArray::fromStdString(auditText()).split('\n')) {
            // The record must be the second writer's save record with the same status and must end
            // with the cause, so the cause is the last field.
            if (line.contains(" Dev02 ") && line.contains(" RESULT Config Save ") && line.toStdString().find(record) != std::string::npos
                && line.endsWith(" cause=\"" + QByteArray::fromStdString(cause) + "\""))
                ++found;
        }
        // Two matches: one from the JSON run and one from the text run of this case.
        EXPECT_EQ(found, 2u) << auditText();
    }

    // The report lists each failure with its cause.
    const ToolRun report = run({QStringLiteral("report"), QStringLiteral("--json"), QStringLiteral("--dir"),
                                path(QStringLiteral("logs"))},
                               QString());
    ASSERT_EQ(report.exitCode, 0) << report.err;
    const QJsonArray failures =
        QJsonDocument::fromJson(QByteArray::fromStdString(report.out)).object()[QStringLiteral("failures")].toArray();
    // Two records per case, reported in case order: failures i and i + 1 share the cause of case i
    // / 2.
    ASSERT_EQ(failures.size(), qsizetype(2 * causes.size())) << report.out;
    for (qsizetype i = 0; i < failures.size(); ++i)
        EXPECT_EQ(failures[i].toObject()[QStringLiteral("cause")].toString().toStdString(), causes[std::size_t(i / 2)]);
}

// Runs init on a terminal and types each answer at the question. Only yes, in any case or as a
// single letter, may erase; anything else leaves the writers' files and ends with status 1.
TEST_F(CliProcessTest, InitOnATerminalErasesOnlyAfterAYes)
{
    struct Case {
        const char* name;
        std::optional<std::string> typed; // nullopt: end of input
        bool erases;
    };
    const Case cases[] = {
        {"y", "y", true},
        {"Y", "Y", true},
        {"yes", "yes", true},
        {"YES", "YES", true},
        {"Yes", "Yes", true},
        {"n", "n", false},
        {"an empty line", "", false},
        {"yess", "yess", false},
        {"end of input", std::nullopt, false},
    };
    // runOnTerminal types only once this exact text has shown, so the question is checked word for
    // word.
    const std::string question = "Initialize 2 writer(s) (Dev01, Dev02)? All their files are erased. [y/N] ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writer 2 waits out its quiet phase on a clock 100 times faster.
        const ToolRun r = runOnTerminal({QStringLiteral("init")}, QStringLiteral("normal,normal"), question, c.typed,
                                        {QStringLiteral("KESTO_EMULATED_CLOCK_SCALE=100")});
        ASSERT_NE(r.err.find(question), std::string::npos) << r.err;
        for (int n = 1; n <= 2; ++n) {
            EXPECT_EQ(received(n, CMD_FS_INITIAL), c.erases) << "writer " << n;
            // A writer not erased still holds the demo writer's four files.
            EXPECT_EQ(storedNames(n), c.erases ? "" : "boot.bin\napp.bin\nfat.img\nconfig.ini\n") << "writer " << n;
        }
        if (c.erases) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err.find("nothing was done"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_NE(r.err.find("nothing was done"), std::string::npos) << r.err;
            // A declined init must not even start an operation.
            EXPECT_EQ(r.err.find(">> VREN Kesto"), std::string::npos) << "no operation started:\n" << r.err;
        }
    }
}

// A SIGINT while the second writer is mid-save must end the tool normally with status 1. The
// finished writer keeps its OK and the interrupted one is failed, recorded and left holding its
// old configuration.
TEST_F(CliProcessTest, CtrlCDuringASaveFailsTheWriterStillWorkingAndRecordsIt)
{
    const std::string config = newConfiguration();
    const QString file = writeFile(QStringLiteral("new.ini"), config);
    QProcess p;
    p.setProcessEnvironment(toolEnvironment(QStringLiteral("normal,slow"), {}));
    p.start(QStringLiteral(KESTO_CLI_EMULATED_EXE), {QStringLiteral("save"), file, QStringLiteral("--json")});
    ASSERT_TRUE(p.waitForStarted(10000));
    p.closeWriteChannel();
    // waitForReadyRead waits on the current read channel, so it is set to standard error, where
    // the progress lines come.
    p.setReadChannel(QProcess::StandardError);
    // Writer 1 is done and writer 2, a reply every 100 ms, is in its save
    // with seconds of it still to go.
    std::string err;
    QElapsedTimer elapsed;
    elapsed.start();
    // Waits until writer 1 has finished and writer 2's progress has started before sending the
    // signal, so the stop hits writer 2 mid-save.
    while (err.find("Dev01: Finish!") == std::string::npos || err.find("USB Dev 02 -") == std::string::npos) {
        ASSERT_LT(elapsed.elapsed(), 30000) << err;
        ASSERT_EQ(p.state(), QProcess::Running) << "ended before the signal:\n" << err;
        p.waitForReadyRead(100);
        err += p.readAllStandardError().toStdString();
    }
    // Sent as a Ctrl-C at a terminal would send it.
    ASSERT_EQ(::kill(pid_t(p.processId()), SIGINT), 0);
    ASSERT_TRUE(p.waitForFinished(30000));
    err += p.readAllStandardError().toStdString();
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << "the signal is handled, not fatal:\n" << err;
    EXPECT_EQ(p.exitCode(), 1) << err;
    EXPECT_NE(err.find("Stopping: the writers stop after their current transfer."), std::string::npos) << err;

    const auto results = jsonLines(p.readAllStandardOutput().toStdString());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(str(results[0], "status"), "Config Save - OK!");
    const std::string stopped = str(results[1], "status");
    EXPECT_FALSE(results[1][QLatin1String("ok")].toBool());
    // Whether a write or a read was under way decides which status the stopped writer gets.
    EXPECT_TRUE(stopped == "WriteUSB Error!" || stopped == "ReadUSB Error!") << stopped;
    // Its cause tells a stop from a writer that failed by itself.
    EXPECT_EQ(str(results[1], "cause"), (stopped == "WriteUSB Error!" ? "WriteUSB Error! - Config Save: stopped"
                                                                     : "ReadUSB Error! - Config Save: stopped"));
    EXPECT_FALSE(received(2, CMD_END)) << "stopped before the end of its text";
    // Writer 2 still holds the demo configuration, while writer 1 holds the new one.
    EXPECT_EQ(storedConfig(2), demoConfiguration());
    EXPECT_EQ(storedConfig(1), config);

    const std::string audit = auditText();
    EXPECT_NE(audit.find("RESULT Config Save Dev01 id=\"VREN Kesto Writer SN-1001\" usb=usb:1-1 "
                         "result=\"Config Save - OK!\""),
              std::string::npos)
        << audit;
    EXPECT_NE(audit.find("RESULT Config Save Dev02 id=\"VREN Kesto Writer SN-1002\" usb=usb:1-2 result=\"" + stopped
                         + "\""),
              std::string::npos)
        << audit;
    // Counts every " RESULT " in the audit: exactly one record per writer, none extra for the
    // stop.
    std::size_t records = 0;
    for (std::size_t at = audit.find(" RESULT "); at != std::string::npos; at = audit.find(" RESULT ", at + 1))
        ++records;
    EXPECT_EQ(records, 2u) << audit;
}

// ---- save --auto: writers saved as they are plugged in

// The tool running in the background, its standard error read as it comes.
class RunningTool {
public:
    // Starts the tool with the given environment and arguments. started_ records whether it
    // started within 10 s, and standard input is closed at once.
    RunningTool(const QProcessEnvironment& env, const QStringList& args)
    {
        p_.setProcessEnvironment(env);
        p_.start(QStringLiteral(KESTO_CLI_EMULATED_EXE), args);
        started_ = p_.waitForStarted(10000);
        p_.closeWriteChannel();
    }
    // Kills a tool still running when the test ends early, for example after a failed ASSERT, so
    // no process is left behind.
    ~RunningTool()
    {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(10000);
        }
    }
    bool started() const { return started_; }
    // Until standard error holds `text` (false after 30 s or when the tool ended).
    bool waitForErr(const std::string& text, int times = 1)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        // Counts occurrences without overlap, so times = 2 needs two separate prints.
        while (count(err_, text) < times) {
            if (elapsed.elapsed() > 30000 || p_.state() != QProcess::Running)
                return false;
            p_.waitForReadyRead(50);
            err_ += p_.readAllStandardError().toStdString();
            out_ += p_.readAllStandardOutput().toStdString();
        }
        return true;
    }
    // Until standard output holds `lines` lines.
    bool waitForResults(int lines)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (count(out_, "\n") < lines) {
            if (elapsed.elapsed() > 60000 || p_.state() != QProcess::Running)
                return false;
            p_.waitForReadyRead(50);
            err_ += p_.readAllStandardError().toStdString();
            out_ += p_.readAllStandardOutput().toStdString();
        }
        return true;
    }
    // Sends the signal to the process itself, as a user or a service manager would.
    void sendSignal(int sig) { ::kill(pid_t(p_.processId()), sig); }
    // Waits for the end; the exit status, -1 for a crash or no end.
    int finish()
    {
        const bool ended = p_.waitForFinished(60000);
        err_ += p_.readAllStandardError().toStdString();
        out_ += p_.readAllStandardOutput().toStdString();
        return ended && p_.exitStatus() == QProcess::NormalExit ? p_.exitCode() : -1;
    }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    // Counts without overlap: each search starts after the previous match.
    static int count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
            ++n;
        return n;
    }
    QProcess p_;
    bool started_ = false;
    std::string out_;
    std::string err_;
};

// Writers plugged in one after another, each saved by itself: a result line
// per writer in the order they finish (the slow first writer last), a writer
// in JTAG mode left alone, a corrupting one and one pulled out in the middle
// of its write failed, the counts on standard error and the exit status.
TEST_F(CliProcessTest, AutoSaveSavesEachWriterPluggedInAndReportsItAsItFinishes)
{
    // Five writers of different kinds are plugged in one after another while save --auto runs. The
    // test checks the order of the result lines, the final counts, each writer's requests and
    // stored configuration, and the audit records.
    const std::string config = newConfiguration();
    const QString file = writeFile(QStringLiteral("new.ini"), config);
    // KESTO_EMULATED_PLUG_AT gives one plug-in time per writer, in the order the writers are
    // listed.
    RunningTool tool(toolEnvironment(QStringLiteral("slow,normal,jtag,corrupt,unplugging"),
                                     {QStringLiteral("KESTO_EMULATED_PLUG_AT=0,300,600,900,1200")}),
                     {QStringLiteral("save"), file, QStringLiteral("--auto")});
    ASSERT_TRUE(tool.started());
    // Five result lines means every writer has been handled, so SIGTERM only ends the waiting.
    ASSERT_TRUE(tool.waitForResults(5)) << tool.out() << tool.err();
    tool.sendSignal(SIGTERM);
    const int exitCode = tool.finish();
    // Status 1 because two writers failed.
    EXPECT_EQ(exitCode, 1) << tool.err();

    const std::string slowResult = "Dev01\tusb:1-1\tVREN Kesto Writer SN-1001\tConfig Save - OK!";
    std::vector<std::string> lines;
    for (const QByteArray& l : QByteArray::fromStdString(tool.out()).split('\n'))
        if (!l.isEmpty())
            lines.push_back(l.toStdString());
    ASSERT_EQ(lines.size(), 5u) << tool.out();
    // The fifth column, the cause, is empty but for a failed writer.
    EXPECT_EQ(lines[0], "Dev02\tusb:1-2\tVREN Kesto Writer SN-1002\tConfig Save - OK!\t");
    // The writer in JTAG mode gets an empty identification and its contact text in place of a save
    // result.
    EXPECT_EQ(lines[1], "Dev03\tusb:1-3\t\tKesto Contact - JTAG\t");
    EXPECT_TRUE(lines[2].starts_with("Dev04\tusb:1-4\tVREN Kesto Writer SN-1004\tVerify Error!\t"
                                     "<configuration> Verify Error at byte "))
        << lines[2];
    // The pulled writer's line is split into columns, because its status and cause vary with the
    // moment it was pulled.
    const std::vector<std::string> pulled = splitTabs(lines[3]);
    ASSERT_EQ(pulled.size(), 5u) << lines[3];
    EXPECT_EQ(pulled[0] + "\t" + pulled[1] + "\t" + pulled[2], "Dev05\tusb:1-5\tVREN Kesto Writer SN-1005");
    EXPECT_TRUE(pulled[3] == "WriteUSB Error!" || pulled[3] == "ReadUSB Error!") << lines[3];
    EXPECT_FALSE(pulled[4].empty()) << "a pulled writer says why";
    EXPECT_EQ(lines[4], slowResult + "\t") << "the slow writer plugged in first finishes last";
    // OK 2 is writers 1 and 2, Failed 2 is writers 4 and 5; the JTAG writer counts in neither.
    EXPECT_TRUE(tool.err().ends_with("OK 2 / Failed 2\n")) << tool.err();
    EXPECT_NE(tool.err().find(">> VREN Kesto Auto Save - START <<"), std::string::npos) << tool.err();

    // Each writer saved heard exactly the contact check, the common start,
    // the write with its line packets, the end and the read-back (its
    // request, then "next" until the text is in).
    std::vector<std::string> expected = {hexOf({CMD_FIRMWARE_VERSION}), hexOf({CMD_DEVICE_INFO}),
                                         hexOf({CMD_FIRMWARE_VERSION}), hexOf({CMD_CONFIG_WRITE})};
    for (const auto& packet : linePacketsOf(config))
        expected.push_back(hexOf(packet));
    expected.push_back(hexOf({CMD_END}));
    expected.push_back(hexOf({CMD_CONFIG_READ}));
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        const std::vector<std::string> wire = requests(n);
        // More than expected, because the read-back continues with "next" requests until the whole
        // text is in.
        ASSERT_GT(wire.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(wire.begin(), wire.begin() + std::ptrdiff_t(expected.size())), expected);
        // After the expected sequence, every remaining request is a "next".
        EXPECT_TRUE(std::all_of(wire.begin() + std::ptrdiff_t(expected.size()), wire.end(),
                                [](const std::string& r) { return r == hexOf({CMD_NEXT}); }));
    }
    // The JTAG writer heard the contact check and nothing else.
    EXPECT_EQ(requests(3), std::vector<std::string>{hexOf({CMD_FIRMWARE_VERSION})}) << "only its contact check";
    EXPECT_EQ(storedConfig(1), config);
    EXPECT_EQ(storedConfig(2), config);
    EXPECT_EQ(storedConfig(3), demoConfiguration());
    // The corrupting writer holds something other than the text sent.
    EXPECT_NE(storedConfig(4), config);
    // The pulled writer never got the end of its text.
    EXPECT_FALSE(received(5, CMD_END));

    // One record per writer written, named Auto Save; none for the one left alone.
    const std::string audit = auditText();
    EXPECT_NE(audit.find("RESULT Auto Save Dev01 id=\"VREN Kesto Writer SN-1001\" usb=usb:1-1 "
                         "result=\"Config Save - OK!\""),
              std::string::npos)
        << audit;
    EXPECT_NE(audit.find("RESULT Auto Save Dev04 id=\"VREN Kesto Writer SN-1004\" usb=usb:1-4 "
                         "result=\"Verify Error!\""),
              std::string::npos)
        << audit;
    EXPECT_NE(audit.find("RESULT Auto Save Dev05 "), std::string::npos) << audit;
    // The JTAG writer was left alone, so it has no record.
    EXPECT_EQ(audit.find("RESULT Auto Save Dev03 "), std::string::npos) << audit;
}

// A writer that stores a different byte and one pulled out in the middle of
// its write: each failure's cause is in its JSON object and its audit record.
TEST_F(CliProcessTest, AutoSaveJsonAndRecordsCarryEachFailuresCause)
{
    // Three writers are plugged in turn: one corrupting, one pulled out mid-write and one normal.
    // JSON results are asked for.
    const QString file = writeFile(QStringLiteral("new.ini"), newConfiguration());
    RunningTool tool(toolEnvironment(QStringLiteral("corrupt,unplugging,normal"),
                                     {QStringLiteral("KESTO_EMULATED_PLUG_AT=0,300,600")}),
                     {QStringLiteral("save"), file, QStringLiteral("--auto"), QStringLiteral("--json")});
    ASSERT_TRUE(tool.started());
    ASSERT_TRUE(tool.waitForResults(3)) << tool.out() << tool.err();
    tool.sendSignal(SIGTERM);
    EXPECT_EQ(tool.finish(), 1) << tool.err();

    // The pulled writer's row goes to the third: results are told apart by port.
    std::map<std::string, QJsonObject> byPort;
    // Keyed by location, because results arrive in finishing order rather than plug order.
    for (const QJsonObject& o : jsonLines(tool.out()))
        byPort[str(o, "location")] = o;
    ASSERT_EQ(byPort.size(), 3u) << tool.out();
    const std::string corrupt = str(byPort["usb:1-1"], "cause");
    const std::string pulled = str(byPort["usb:1-2"], "cause");
    // The corrupting writer is expected to differ first at byte 10 of this text.
    EXPECT_TRUE(corrupt.starts_with("<configuration> Verify Error at byte 10! ")) << corrupt;
    // The library's own name when the transfer failed first, "unplugged" when
    // the removal closed the writer's entry first: either way, a pulled writer.
    EXPECT_TRUE(pulled.starts_with("WriteUSB Error!")
                && (pulled.ends_with(": EMU_NO_DEVICE") || pulled.ends_with(": unplugged")))
        << "the cause ends with why the transfer failed: " << pulled;
    // The normal writer's result has no cause field at all.
    EXPECT_FALSE(byPort["usb:1-3"].contains(QLatin1String("cause"))) << "an OK result has no cause";

    const std::string audit = auditText();
    // Only the first 30 characters are matched, so the varying or escaped end of a cause does not
    // matter.
    for (const std::string& cause : {corrupt, pulled})
        EXPECT_NE(audit.find("cause=\"" + cause.substr(0, 30)), std::string::npos) << audit;
}

// --ports: a writer on another port gets its contact check only and a
// "skipped" result that is not a failure; the end line counts it.
TEST_F(CliProcessTest, AutoSaveWithPortsSkipsWritersOnOtherPorts)
{
    const std::string config = newConfiguration();
    const QString file = writeFile(QStringLiteral("new.ini"), config);
    // The same run is made in text form and in JSON form, since the skipped result looks different
    // in each.
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        // The list has a space after the comma; the tool must accept it.
        QStringList args{QStringLiteral("save"), file, QStringLiteral("--auto"), QStringLiteral("--ports"),
                         QStringLiteral("usb:1-1, usb:1-3")};
        if (json)
            args << QStringLiteral("--json");
        RunningTool tool(toolEnvironment(QStringLiteral("normal,normal,normal"),
                                         {QStringLiteral("KESTO_EMULATED_PLUG_AT=0,300,600")}),
                         args);
        ASSERT_TRUE(tool.started());
        ASSERT_TRUE(tool.waitForResults(3)) << tool.out() << tool.err();
        tool.sendSignal(SIGTERM);
        // A skipped writer counts as neither OK nor failed, so the exit status is 0.
        EXPECT_EQ(tool.finish(), 0) << "a skipped writer is no failure: " << tool.err();
        EXPECT_TRUE(tool.err().ends_with("OK 2 / Failed 0 / Skipped 1\n")) << tool.err();
        EXPECT_NE(tool.err().find("Station ports: usb:1-1, usb:1-3"), std::string::npos) << tool.err();
        // The skipped writer is named with its port and the reason.
        EXPECT_NE(tool.err().find("Dev02: usb:1-2 is not a station port: left alone."), std::string::npos)
            << tool.err();

        if (json) {
            std::map<std::string, QJsonObject> byDev;
            for (const QJsonObject& o : jsonLines(tool.out()))
                byDev[str(o, "dev")] = o;
            ASSERT_EQ(byDev.size(), 3u) << tool.out();
            // In JSON a skipped writer has ok false but skipped true, which tells it apart from a
            // failure.
            EXPECT_EQ(str(byDev["Dev02"], "result"), "Skipped: not a station port");
            EXPECT_FALSE(byDev["Dev02"][QLatin1String("ok")].toBool());
            EXPECT_TRUE(byDev["Dev02"][QLatin1String("skipped")].toBool());
            EXPECT_FALSE(byDev["Dev01"][QLatin1String("skipped")].toBool());
            EXPECT_TRUE(byDev["Dev01"][QLatin1String("ok")].toBool());
        } else {
            // In text form, the identification and cause columns are empty and the result column
            // says why the writer was skipped.
            EXPECT_NE(tool.out().find("Dev02\tusb:1-2\t\tSkipped: not a station port\t\n"), std::string::npos)
                << tool.out();
        }
        // The skipped writer heard its contact check only and keeps the demo configuration.
        EXPECT_EQ(requests(2), std::vector<std::string>{hexOf({CMD_FIRMWARE_VERSION})}) << "only its contact check";
        EXPECT_EQ(storedConfig(1), config);
        EXPECT_EQ(storedConfig(2), demoConfiguration());
        EXPECT_EQ(storedConfig(3), config);
        EXPECT_EQ(auditText().find(" Dev02 "), std::string::npos) << "no record for the skipped writer";
    }
}

// A list entry that is not a USB location refuses before any writer is
// looked at, naming the entry; so does --ports without --auto.
TEST_F(CliProcessTest, AutoSaveRefusesABadPortListNamingTheEntry)
{
    // A port list with a bad entry is refused with status 2 before any writer is contacted, and
    // the message names the entry in quotes.
    const QString file = writeFile(QStringLiteral("new.ini"), newConfiguration());
    ToolRun r = run({QStringLiteral("save"), file, QStringLiteral("--auto"), QStringLiteral("--ports"),
                     QStringLiteral("usb:1-1, 1-3")},
                    QStringLiteral("normal"));
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("\"1-3\""), std::string::npos) << r.err;
    EXPECT_TRUE(requests(1).empty());

    // --ports without --auto is bad usage.
    r = run({QStringLiteral("save"), file, QStringLiteral("--ports"), QStringLiteral("usb:1-1")},
            QStringLiteral("normal"));
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("--ports"), std::string::npos) << r.err;
    EXPECT_TRUE(requests(1).empty());

    // The settings file's list refuses the same way; nothing is written.
    writeFile(QStringLiteral("Config-VREN_Kesto_Configurator.ini"), "[Station]\nPorts=usb:1-1, usb:9\n");
    r = run({QStringLiteral("save"), file, QStringLiteral("--auto")}, QStringLiteral("normal"));
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("\"usb:9\""), std::string::npos) << r.err;
    // Writer 1 was never written.
    EXPECT_FALSE(received(1, CMD_CONFIG_WRITE));
}

// The first signal takes no more writers and lets the working one finish;
// a second one stops it after its current transfer, never with OK.
TEST_F(CliProcessTest, AutoSaveFirstSignalLetsWritersFinishASecondStopsThem)
{
    // Each case starts a slow writer, signals once or twice while it saves, and checks how it
    // ends. A second writer, plugged in after the signal, must never be touched.
    const std::string config = newConfiguration();
    const QString file = writeFile(QStringLiteral("new.ini"), config);
    struct Case {
        const char* name;
        int signalCount;
        int exitCode;
        const char* counts;
    };
    // One signal lets writer 1 finish: status 0 with one OK. Two signals stop it mid-save: status
    // 1 with one failure.
    for (const Case& c : {Case{"one signal", 1, 0, "OK 1 / Failed 0\n"}, Case{"two signals", 2, 1, "OK 0 / Failed 1\n"}}) {
        SCOPED_TRACE(c.name);
        // Writer 2 comes after the signal, while writer 1 (a reply every 100 ms) still works.
        RunningTool tool(toolEnvironment(QStringLiteral("slow,normal"), {QStringLiteral("KESTO_EMULATED_PLUG_AT=0,2500")}),
                         {QStringLiteral("save"), file, QStringLiteral("--auto"), QStringLiteral("--json")});
        ASSERT_TRUE(tool.started());
        // Waits for writer 1's contact, so the signal comes while its save is under way.
        ASSERT_TRUE(tool.waitForErr("VREN Kesto Device No.1 Contact - OK!")) << tool.err();
        tool.sendSignal(SIGINT);
        ASSERT_TRUE(tool.waitForErr("Stopping: no more writers are taken")) << tool.err();
        if (c.signalCount == 2) {
            // A different signal from the first; each signal counts toward the stop.
            tool.sendSignal(SIGTERM);
            ASSERT_TRUE(tool.waitForErr("Stopping: the writers stop after their current transfer.")) << tool.err();
        }
        EXPECT_EQ(tool.finish(), c.exitCode) << tool.err();
        EXPECT_TRUE(tool.err().ends_with(c.counts)) << tool.err();

        const auto results = jsonLines(tool.out());
        // Only writer 1 has a result; the writer plugged in later has none.
        ASSERT_EQ(results.size(), 1u) << tool.out();
        EXPECT_EQ(str(results[0], "dev"), "Dev01");
        EXPECT_EQ(str(results[0], "location"), "usb:1-1");
        EXPECT_EQ(str(results[0], "identification"), "VREN Kesto Writer SN-1001");
        // saved is true in both cases: the writer was taken and its save began, even when it was
        // then stopped.
        EXPECT_TRUE(results[0][QLatin1String("saved")].toBool());
        EXPECT_TRUE(requests(2).empty()) << "plugged in after the signal: never touched";
        if (c.signalCount == 1) {
            EXPECT_EQ(str(results[0], "result"), "Config Save - OK!");
            EXPECT_TRUE(results[0][QLatin1String("ok")].toBool());
            EXPECT_EQ(storedConfig(1), config);
        } else {
            const std::string stopped = str(results[0], "result");
            EXPECT_TRUE(stopped == "WriteUSB Error!" || stopped == "ReadUSB Error!") << stopped;
            EXPECT_FALSE(results[0][QLatin1String("ok")].toBool());
            // A stopped writer never got the end of its text.
            EXPECT_FALSE(received(1, CMD_END)) << "stopped before the end of its text";
            EXPECT_NE(auditText().find("RESULT Auto Save Dev01 id=\"VREN Kesto Writer SN-1001\" usb=usb:1-1 result=\""
                                       + stopped + "\""),
                      std::string::npos)
                << auditText();
        }
    }
}

// No writer at the start is normal; one connected before the start keeps
// what it holds (as in the window) and the tool says so.
TEST_F(CliProcessTest, AutoSaveWaitsForWritersAndLeavesThoseConnectedBeforeItsStart)
{
    // An auto-save with no writer at all, and one with a writer connected before the start. Both
    // must wait, end on SIGTERM with status 0 and report no saves.
    const QString file = writeFile(QStringLiteral("new.ini"), newConfiguration());
    for (const QString& writers : {QString(), QStringLiteral("normal")}) {
        SCOPED_TRACE(writers.toStdString());
        RunningTool tool(toolEnvironment(writers, {}), {QStringLiteral("save"), file, QStringLiteral("--auto")});
        ASSERT_TRUE(tool.started());
        // The tool announces that it is waiting, so the signal comes after start-up.
        ASSERT_TRUE(tool.waitForErr("Auto Save: waiting for writers")) << tool.err();
        tool.sendSignal(SIGTERM);
        EXPECT_EQ(tool.finish(), 0) << tool.err();
        // Nothing was saved, so there are no result lines.
        EXPECT_EQ(tool.out(), "");
        EXPECT_TRUE(tool.err().ends_with("OK 0 / Failed 0\n")) << tool.err();
        if (!writers.isEmpty()) {
            // The writer present at the start is counted and left alone.
            EXPECT_NE(tool.err().find("1 writer(s) connected before the start are left as they are"), std::string::npos)
                << tool.err();
            // The writer present at the start heard its contact check only and kept the demo
            // configuration.
            EXPECT_EQ(requests(1), std::vector<std::string>{hexOf({CMD_FIRMWARE_VERSION})}) << "its contact check only";
            EXPECT_EQ(storedConfig(1), demoConfiguration());
        }
    }
}

// --auto with another command or with --writers is bad usage: nothing is
// looked for on the bus.
TEST_F(CliProcessTest, AutoSaveWithAnotherCommandOrNamedWritersIsBadUsage)
{
    // --auto works only with save and without --writers; every other combination is refused with
    // status 2 before the bus is searched.
    const QString file = writeFile(QStringLiteral("new.ini"), newConfiguration());
    const QStringList cases[] = {
        {QStringLiteral("load"), QStringLiteral("--auto")},
        {QStringLiteral("init"), QStringLiteral("--yes"), QStringLiteral("--auto")},
        {QStringLiteral("save"), file, QStringLiteral("--auto"), QStringLiteral("--writers"), QStringLiteral("1")},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const ToolRun r = run(args, QStringLiteral("normal"));
        EXPECT_EQ(r.exitCode, 2) << r.err;
        // The message names --auto, so the user can see which option was misused.
        EXPECT_NE(r.err.find("--auto"), std::string::npos) << r.err;
        EXPECT_TRUE(requests(1).empty());
    }
}

} // namespace
