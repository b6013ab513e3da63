// Start-up rules: platform code, single instance, window placement.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "app/PlatformVersion.h"
#include "app/SingleInstance.h"
#include "widgets/WindowPlacement.h"
#include "recording.h"
#include "scoped_env.h"
#include "test_support.h"
#include "transport/TransportBackend.h"

namespace {

using Family = OsVersionRecord::Family;

// Builds a version record with only the family and version numbers set and every other field left
// at its default, so each case changes only what it tests.
OsVersionRecord record(Family family, int major, int minor)
{
    OsVersionRecord r;
    r.family = family;
    r.major = major;
    r.minor = minor;
    return r;
}

TEST(PlatformVersion, OnlyWindows98MeAnd2000SelectLibUsb)
{
    const struct {
        const char* what;
        OsVersionRecord record;
        std::int32_t code;
    } cases[] = {
        {"Windows 95", record(Family::Win9x, 4, 0), 2001},
        {"Windows 98", record(Family::Win9x, 4, 10), 1998},
        {"Windows ME", record(Family::Win9x, 4, 90), 1999},
        {"Windows NT 4", record(Family::WinNT, 4, 0), 2001},
        {"Windows 2000", record(Family::WinNT, 5, 0), 2000},
        {"Windows XP", record(Family::WinNT, 5, 1), 2001},
        {"Windows 10", record(Family::WinNT, 10, 0), 2001},
        {"NT 4.10 is not Windows 98", record(Family::WinNT, 4, 10), 2001},
        {"this machine", currentOsVersion(), 2001},
    };
    // Each case gets a fresh log and a code that starts at kOsCodeOther, so a detection that never
    // writes the code, or writes a stray line, shows up in that case alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingLog log;
        std::int32_t code = kOsCodeOther;
        EXPECT_TRUE(detectOsVersion(c.record, code, log));
        EXPECT_EQ(code, c.code);
        // The backend is chosen from the code alone: 2001 gives WinUsb and any other code gives
        // LibUsb. For example, the Windows 98 case yields 1998 and so LibUsb.
        EXPECT_EQ(backendForOsVersion(code), c.code == 2001 ? BackendKind::WinUsb : BackendKind::LibUsb);
        // Detecting these plain records must write nothing; log lines come only from the edition
        // details tested below.
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST(PlatformVersion, FailedDetectionKeepsTheCodeAndEditionsAreLogged)
{
    RecordingLog log;
    std::int32_t code = kOsCodeOther;
    // A record that was never queried makes detection fail and leaves the caller's code untouched.
    OsVersionRecord none;
    none.queried = false;
    EXPECT_FALSE(detectOsVersion(none, code, log));
    EXPECT_EQ(code, kOsCodeOther);

    // The basic numbers 5.0 already set the code before the missing extended query makes the call
    // fail, so the caller keeps a partial result rather than a reset one.
    OsVersionRecord basicOnly = record(Family::WinNT, 5, 0);
    basicOnly.extendedQuery = false;
    EXPECT_FALSE(detectOsVersion(basicOnly, code, log)) << "no product type to read";
    EXPECT_EQ(code, kOsCodeWindows2000) << "the code reached so far stays";

    // With a product type present, the same record now succeeds and logs an edition text.
    basicOnly.productType = "ServerNT";
    EXPECT_TRUE(detectOsVersion(basicOnly, code, log));
    OsVersionRecord x64 = record(Family::WinNT, 5, 2);
    x64.serverOrDomainController = x64.x64Processor = true;
    EXPECT_TRUE(detectOsVersion(x64, code, log));
    // The one log spans all three calls, and the two failing calls left no text. The two texts
    // come in call order, and each ends in a space.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Advanced Server ", "Standard x64 Edition "}));
}

TEST(SingleInstance, SecondCopyIsRefusedAndTheFirstIsAskedForAttention)
{
    // The process id in the key keeps parallel test runs from meeting each other's instance.
    const QString key = QStringLiteral("VREN Kesto Configurator  [V test-%1]").arg(QCoreApplication::applicationPid());
    SingleInstance first(key);
    ASSERT_TRUE(first.acquire());
    int requests = 0;
    // The counter is connected after acquiring, so it counts only requests made by later copies.
    QObject::connect(&first, &SingleInstance::attentionRequested, [&] { ++requests; });

    SingleInstance second(key);
    // The refused copy's request reaches the first copy through the event loop, so the test waits
    // for it instead of checking at once.
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(testsupport::waitUntil([&] { return requests == 1; }));

    // The key alone separates programs, so a different key acquires even while the first copy
    // holds its own.
    SingleInstance other(key + QStringLiteral(" other"));
    EXPECT_TRUE(other.acquire()) << "another caption is another program";

    // The socket is in the session's runtime folder (the test main's own),
    // not in the temporary folder that all users share.
    EXPECT_EQ(QFileInfo(first.socketPath()).path(), QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR")));
}

// Two runtime folders stand for two user sessions (two users of one machine
// each have their own): copies see each other only inside one folder.
TEST(SingleInstance, CopiesSeeEachOtherOnlyWithinOneRuntimeFolder)
{
    QTemporaryDir sessionA, sessionB;
    ASSERT_TRUE(sessionA.isValid() && sessionB.isValid());
    const QString key = QStringLiteral("VREN Kesto Configurator  [V sessions-%1]").arg(QCoreApplication::applicationPid());

    // Each emplace destroys the previous ScopedEnv before building the new one, so the variable is
    // restored and then set again rather than stacked.
    std::optional<ScopedEnv> env;
    env.emplace("XDG_RUNTIME_DIR", QFile::encodeName(sessionA.path()));
    SingleInstance firstA(key);
    ASSERT_TRUE(firstA.acquire());
    EXPECT_EQ(QFileInfo(firstA.socketPath()).path(), sessionA.path());
    int requestsA = 0;
    QObject::connect(&firstA, &SingleInstance::attentionRequested, [&] { ++requestsA; });

    env.emplace("XDG_RUNTIME_DIR", QFile::encodeName(sessionB.path()));
    SingleInstance firstB(key);
    EXPECT_TRUE(firstB.acquire()) << "a copy in another session does not see the first";
    EXPECT_EQ(QFileInfo(firstB.socketPath()).path(), sessionB.path());
    int requestsB = 0;
    QObject::connect(&firstB, &SingleInstance::attentionRequested, [&] { ++requestsB; });

    SingleInstance secondB(key);
    EXPECT_FALSE(secondB.acquire()) << "within one session the second copy is refused";
    env.emplace("XDG_RUNTIME_DIR", QFile::encodeName(sessionA.path()));
    SingleInstance secondA(key);
    EXPECT_FALSE(secondA.acquire());

    // Each first copy is asked for attention once, by its own session's copy.
    EXPECT_TRUE(testsupport::waitUntil([&] { return requestsA == 1 && requestsB == 1; }));
    // The predicate is never true, so this just runs the event loop for 100 ms, giving a late
    // duplicate request the chance to be counted before the final checks.
    testsupport::waitUntil([] { return false; }, 100);
    EXPECT_EQ(requestsA, 1);
    EXPECT_EQ(requestsB, 1);
}

// Without a usable runtime folder, or with one too deep for a socket address
// (sun_path holds 108 bytes), the socket goes into "<temp>/vren-kesto-<uid>",
// a folder only this user can enter; copies still find each other there.
TEST(SingleInstance, UnusableRuntimeFolderFallsBackToAPrivatePerUserFolder)
{
    // The fallback folder is named after the effective uid, the same one the ownership check below
    // compares against.
    const QString uid = QString::number(::geteuid());
    const struct {
        const char* what;
        // XDG_RUNTIME_DIR, made under the scratch folder; nullopt: unset
        std::function<std::optional<QByteArray>(const QString& scratch)> runtime;
        mode_t existingFallbackMode; // 0: the fallback folder is not there yet
    } cases[] = {
        {"not set", [](const QString&) -> std::optional<QByteArray> { return std::nullopt; }, 0},
        {"relative", [](const QString&) -> std::optional<QByteArray> { return QByteArray("run/user"); }, 0},
        {"missing", [](const QString& s) -> std::optional<QByteArray> { return QFile::encodeName(s + QStringLiteral("/gone")); }, 0},
        {"others may write into it",
            [](const QString& s) -> std::optional<QByteArray> {
                // The folder exists and is absolute, but mode 01777 lets every user write into it,
                // so it must be refused.
                const QString open = s + QStringLiteral("/open");
                QDir().mkpath(open);
                ::chmod(QFile::encodeName(open).constData(), 01777);
                return QFile::encodeName(open);
            },
            0},
        {"too deep for a socket address",
            [](const QString& s) -> std::optional<QByteArray> {
                // The folder's own name is 90 bytes, so with the scratch path before it and the
                // socket name after it the address passes kMaxSocketPathBytes. Mode 0700 makes
                // depth the only thing wrong with it.
                const QString deep = s + QStringLiteral("/") + QString(90, u'd');
                QDir().mkpath(deep);
                ::chmod(QFile::encodeName(deep).constData(), 0700);
                return QFile::encodeName(deep);
            },
            0},
        {"fallback folder left open", [](const QString&) -> std::optional<QByteArray> { return std::nullopt; }, 0755},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh scratch and temp folders for each case mean no fallback folder survives from an
        // earlier case.
        QTemporaryDir scratch, temp;
        ASSERT_TRUE(scratch.isValid() && temp.isValid());
        const QString fallback = temp.path() + QStringLiteral("/vren-kesto-") + uid;
        // A mode of 0 means no folder is made in advance. The last case makes one with 0755, and
        // the checks below then require 0700.
        if (c.existingFallbackMode) {
            ASSERT_TRUE(QDir().mkdir(fallback));
            ::chmod(QFile::encodeName(fallback).constData(), c.existingFallbackMode);
        }
        // Pointing TMPDIR at the test's own folder makes the expected fallback path known and
        // keeps it out of the shared temporary folder.
        ScopedEnv tmpdir("TMPDIR", QFile::encodeName(temp.path()));
        ScopedEnv xdg("XDG_RUNTIME_DIR", c.runtime(scratch.path()));

        const QString key = QStringLiteral("VREN Kesto Configurator  [V fallback-%1]").arg(QCoreApplication::applicationPid());
        SingleInstance first(key);
        ASSERT_TRUE(first.acquire());
        EXPECT_EQ(QFileInfo(first.socketPath()).path(), fallback);
        // The length is measured in encoded bytes, as the socket address stores them, not in
        // QString characters.
        EXPECT_LE(QFile::encodeName(first.socketPath()).size(), SingleInstance::kMaxSocketPathBytes);
        struct stat st {};
        // lstat, unlike stat, does not follow a link, so a symlink in place of the folder would
        // fail the directory check.
        ASSERT_EQ(::lstat(QFile::encodeName(fallback).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());

        SingleInstance second(key);
        // The second copy works out the same fallback path on its own and is refused there.
        EXPECT_FALSE(second.acquire()) << "both copies take the same way";
    }
}

TEST(WindowPlacement, DefaultsThenWhatWasSaved)
{
    QTemporaryDir dir;
    QSettings profile(dir.filePath(QStringLiteral("profile.ini")), QSettings::IniFormat);
    // The profile file does not exist yet, so every field comes from the defaults: 1026 by 539 at
    // 0,0.
    const WindowPlacement fresh = readWindowPlacement(profile);
    EXPECT_EQ(fresh.left, 0);
    EXPECT_EQ(fresh.top, 0);
    EXPECT_EQ(fresh.height, 539);
    EXPECT_EQ(fresh.width, 1026);

    // QRect takes x, y, width, height, so this saves left 120, top 80, width 900 and height 560.
    writeWindowPlacement(profile, QRect(120, 80, 900, 560));
    // A second QSettings on the same file has to see what the first one wrote.
    QSettings reread(dir.filePath(QStringLiteral("profile.ini")), QSettings::IniFormat);
    const WindowPlacement saved = readWindowPlacement(reread);
    EXPECT_EQ(saved.left, 120);
    EXPECT_EQ(saved.top, 80);
    EXPECT_EQ(saved.width, 900);
    EXPECT_EQ(saved.height, 560);
    // The top edge is stored as an integer under Initialization/TopPos.
    EXPECT_EQ(reread.value(QStringLiteral("Initialization/TopPos")).toInt(), 80);
}

} // namespace
