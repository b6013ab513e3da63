/*
 * Turns a fetched update description and its signature into one UpgradeOutcome, showing the
 * matching box on the way. decide checks the fetch, then the signature, then evaluateUpgrade.
 * evaluateUpgrade parses the remote list, applies refusedDescription, and compares each entry with
 * the program folder and the newest versions in the local "update.xml". When something is newer
 * and the folder may be changed, the user is asked. On Yes, AutoUpdateProgramLoad writes out the
 * embedded updater, recordUpgradeTime stores the time, and the updater is started detached. Empty
 * startUpdater, folderUpdatable and now hooks fall back to QProcess, programFolderUpdatable and
 * the clock; without writeProfile, no time is recorded.
 */
#include "update/UpgradeCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSaveFile>

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "core/BoundedFile.h"
#include "core/CodePage.h"
#include "update/UpdateBoxes.h"
#include "update/UpdateDescription.h"
#include "update/UpdateVersion.h"

namespace {

constexpr const char* kNoInfoText = "update info can't find!";
constexpr const char* kLatestText = "Current Program is the latest.";
// The question and the package-managed text end in a blank line, so the report follows them
// directly.
constexpr const char* kQuestionText = "Current Program is not the latest.\r\nDo you want to upgrade?\r\n\r\n";
constexpr const char* kPackageManagedText =
    "Current Program is not the latest.\r\n"
    "This installation is upgraded by its package manager: please upgrade it there.\r\n\r\n";
constexpr const char* kLoadFailText = "AutoUpdateProgramLoad Fail!";
constexpr const char* kStartFailText = "AutoUpdator Start Fail!";
constexpr const char* kErrorCaption = "Error!";
constexpr const char* kFindResourceText = "FindResource Error!(IDR_AUTO_UPDATE)";
constexpr const char* kWriteFileText = "WriteFile Error!(IDR_AUTO_UPDATE)";

std::string shown(const QString& text)
{
    // Control characters become '?' before the conversion to code-page bytes, so a name containing
    // a line break cannot add a forged line to the report.
    return toCodePage(shownUpdateText(text));
}

std::optional<std::vector<UpdateFileEntry>> loadLocalDescription(const QString& programFolder)
{
    // None when the bounded read fails or the text does not parse; evaluateUpgrade then skips the
    // version comparison.
    const BoundedRead read =
        readBoundedFile(updateLocalPath(programFolder, QString::fromLatin1(kLocalDescriptionName)), kMaxLocalDescriptionBytes);
    if (!read.ok())
        return std::nullopt;
    return parseUpdateDescription(read.bytes);
}

// Looks without opening: a FIFO by a listed name must not block the check.
bool fileReadable(const QString& path)
{
    return isReadableRegularFile(path);
}

// The highest version the local description lists for each name; a local
// entry without a version says nothing. A hash, so that a description of
// tens of thousands of files is compared in one pass.
QHash<QString, QString> newestLocalVersions(const std::vector<UpdateFileEntry>& local)
{
    // A name listed more than once keeps the version compareVersions ranks highest. A name listed
    // only without a version is absent from the map, so its remote entry counts as a version up.
    QHash<QString, QString> newest;
    newest.reserve(qsizetype(local.size()));
    for (const UpdateFileEntry& entry : local) {
        if (entry.version.isEmpty())
            continue;
        auto it = newest.find(entry.name);
        if (it == newest.end())
            newest.insert(entry.name, entry.version);
        else if (compareVersions(entry.version, *it) > 0)
            *it = entry.version;
    }
    return newest;
}

// Up to date when the local description lists the name with a version not
// lower than the remote one.
bool listedUpToDate(const QHash<QString, QString>& newest, const UpdateFileEntry& remote)
{
    const auto it = newest.constFind(remote.name);
    // A name the local description does not list is never up to date.
    return it != newest.constEnd() && compareVersions(*it, remote.version) >= 0;
}

} // namespace

UpgradeReport evaluateUpgrade(const QByteArray& remoteDescription, const QString& programFolder)
{
    UpgradeReport report;
    const std::optional<std::vector<UpdateFileEntry>> remote = parseUpdateDescription(remoteDescription);
    // Not well-formed: described stays false, and decide shows the no-info box.
    if (!remote)
        return report;
    report.described = true;
    report.fileElements = static_cast<int>(remote->size());
    report.refusal = refusedDescription(*remote);
    // A refusal stops the evaluation before any file is looked at, so a refused description
    // produces no report lines.
    if (!report.refusal.isEmpty())
        return report;

    // Read once: nothing changes it while the check runs.
    const std::optional<std::vector<UpdateFileEntry>> localEntries = loadLocalDescription(programFolder);
    // Without a readable local description, local stays empty and only files missing from the
    // folder count as newer.
    const std::optional<QHash<QString, QString>> local =
        localEntries ? std::optional(newestLocalVersions(*localEntries)) : std::nullopt;

    for (const UpdateFileEntry& file : *remote) {
        // Entries without a name or version are skipped silently: neither counted nor reported.
        if (file.name.isEmpty() || file.version.isEmpty())
            continue;
        // An unsafe name is counted and reported but never turned into a path, and it never sets
        // newer.
        if (!isSafeUpdateName(file.name)) {
            ++report.refused;
            report.lines += "[ " + shown(file.name) + " ] File - Refused: outside the program folder\r\n";
            continue;
        }
        // Both checks run for the same entry. A file missing from the folder and also older in the
        // local list gets an Added line and a Version Up line, in that order.
        if (!fileReadable(updateLocalPath(programFolder, file.name))) {
            report.newer = true;
            report.lines += "[ " + shown(file.name) + " ] File - Added\r\n";
        }
        if (local && !listedUpToDate(*local, file)) {
            report.newer = true;
            report.lines += "[ " + shown(file.name) + " ] File - Version Up[ " + shown(file.version) + " ]\r\n";
        }
    }
    return report;
}

std::string shownReport(const std::string& lines)
{
    std::size_t end = 0;
    // Finds the end of line kMaxReportLinesShown and returns the text unchanged when it has no
    // more lines than that. Otherwise it counts the remaining line breaks. For example, 32 lines
    // each ending in "\r\n" keep the first 30 and gain "... and 2 more line(s)".
    for (int i = 0; i < kMaxReportLinesShown; ++i) {
        end = lines.find('\n', end);
        if (end == std::string::npos)
            return lines;
        ++end;
    }
    if (end >= lines.size())
        return lines;
    int rest = 0;
    for (std::size_t i = end; i < lines.size(); ++i)
        rest += lines[i] == '\n';
    // An unterminated last line counts as one more.
    if (lines.back() != '\n')
        ++rest;
    char more[64];
    std::snprintf(more, sizeof more, "... and %d more line(s)\r\n", rest);
    return lines.substr(0, end) + more;
}

ProgramUpgradeCheck::ProgramUpgradeCheck(UpgradeCheckEnvironment environment)
    : env_(std::move(environment))
{
}

QUrl ProgramUpgradeCheck::remoteUrl() const
{
    // The settings file is read on each call, so a changed BaseUrl applies to the next check.
    return remoteDescriptionUrl(updateBaseUrl(env_.settingsFilePath));
}

QUrl ProgramUpgradeCheck::signatureUrl() const
{
    return remoteFileUrl(updateBaseUrl(env_.settingsFilePath), QString::fromLatin1(kSignatureFileName));
}

QString ProgramUpgradeCheck::updaterPath() const
{
    return updateLocalPath(env_.programFolder, QString::fromLatin1(kUpdaterFileName));
}

UpgradeOutcome ProgramUpgradeCheck::decide(const FetchResult& description, const FetchResult& signature)
{
    UpdateBoxes& boxes = *env_.boxes;
    // A failed or timed-out description fetch ends here, whatever happened to the signature fetch.
    if (description.status != FetchResult::Ok) {
        boxes.information("", kNoInfoText);
        return UpgradeOutcome::NoInfo;
    }
    // Nothing of an unsigned description is believed, not even its list.
    if (!updateSignatureTrusted(description.body, signature.status == FetchResult::Ok ? signature.body : QByteArray(),
                                env_.trust, env_.log)) {
        // A signature that was not fetched is checked as an empty array, which fails on its
        // length, so it also ends as NotSigned.
        boxes.information(kUpgradeCheckCaption, kNotSignedText);
        return UpgradeOutcome::NotSigned;
    }

    // The same bytes that were verified are parsed, so what is listed is exactly what was signed.
    const UpgradeReport report = evaluateUpgrade(description.body, env_.programFolder);
    if (!report.described) {
        boxes.information("", kNoInfoText);
        return UpgradeOutcome::NoInfo;
    }
    if (!report.refusal.isEmpty()) {
        boxes.information(kUpgradeCheckCaption, toCodePage(report.refusal));
        return UpgradeOutcome::Refused;
    }
    if (!report.newer) {
        // Refused names are not an upgrade (the updater would refuse them
        // too), but the user hears of them.
        boxes.information(kUpgradeCheckCaption,
                          report.refused ? kLatestText + std::string("\r\n\r\n") + shownReport(report.lines)
                                         : std::string(kLatestText));
        return UpgradeOutcome::Latest;
    }

    // Consulted only once something is newer. A folder that fails this check gets the list without
    // the question.
    const bool updatable = env_.folderUpdatable ? env_.folderUpdatable(env_.programFolder)
                                                : programFolderUpdatable(env_.programFolder);
    if (!updatable) {
        boxes.information(kUpgradeCheckCaption, kPackageManagedText + shownReport(report.lines));
        return UpgradeOutcome::PackageManaged;
    }
    // No ends here with nothing written: the folder and the profile stay as they were.
    if (!boxes.askYesNo(kUpgradeCheckCaption, kQuestionText + shownReport(report.lines)))
        return UpgradeOutcome::Declined;

    // The updater is written before the time is recorded, so a failed write leaves the recorded
    // check time unchanged.
    if (!AutoUpdateProgramLoad()) {
        boxes.information("", kLoadFailText);
        return UpgradeOutcome::UpdaterUnavailable;
    }
    recordUpgradeTime();

    const QString program = updaterPath();
    // The updater starts with no arguments and with the program folder as its working directory.
    const bool started = env_.startUpdater ? env_.startUpdater(program, env_.programFolder)
                                           : QProcess::startDetached(program, {}, env_.programFolder);
    if (!started) {
        // Closing now would leave the user with neither program running.
        boxes.information("", kStartFailText);
        return UpgradeOutcome::UpdaterNotStarted;
    }
    return UpgradeOutcome::HandedOver;
}

int ProgramUpgradeCheck::AutoUpdateProgramLoad()
{
    const QString target = updaterPath();
    // The resource is read whole. The file already in place is read bounded by the resource's size
    // and compared byte for byte, so an identical updater is left untouched.
    QFile resource(env_.updaterResource);
    if (!resource.open(QIODevice::ReadOnly)) {
        env_.boxes->information(kErrorCaption, kFindResourceText);
        return 0;
    }
    const QByteArray program = resource.readAll();
    // Read with the embedded updater's size as the bound: a larger file, or
    // one that is no regular file, is not it.
    const BoundedRead there = readBoundedFile(target, program.size());
    if (there.ok() && there.bytes == program)
        return 1; // already this program's own updater

    // Written under a temporary name and renamed: a half-written updater is
    // never left behind to be "used as it is" by the next upgrade.
    QSaveFile out(target);
    // commit replaces the target only after every byte was written; a failed open or short write
    // leaves the old file in place.
    const bool written = out.open(QIODevice::WriteOnly) && out.write(program) == program.size() && out.commit();
    // The mode is rwxr-xr-x: only the owner may write, everyone may read and run.
    const bool executable = written && QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner
                                                                         | QFile::ExeOwner | QFile::ReadGroup
                                                                         | QFile::ExeGroup | QFile::ReadOther
                                                                         | QFile::ExeOther);
    if (!executable) {
        // Removed only after a successful write whose permissions could not be set, so no updater
        // that cannot run stays behind. After a failed write, the old file is kept.
        if (written)
            QFile::remove(target);
        env_.boxes->information(kErrorCaption, kWriteFileText);
        return 0;
    }
    return 1;
}

void ProgramUpgradeCheck::recordUpgradeTime()
{
    if (!env_.writeProfile)
        return;
    // Each field goes to its own profile key; for example, 14:05:09 gives Chk_Hour 14, Chk_Min 5
    // and Chk_Sec 9.
    const QDateTime now = env_.now ? env_.now() : QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    env_.writeProfile("Chk_Year", date.year());
    env_.writeProfile("Chk_Month", date.month());
    env_.writeProfile("Chk_Day", date.day());
    env_.writeProfile("Chk_Hour", time.hour());
    env_.writeProfile("Chk_Min", time.minute());
    env_.writeProfile("Chk_Sec", time.second());
    // The flag is written under the key name exactly as it stands.
    env_.writeProfile("UpgrageCheckEnable", 1);
}

bool ProgramUpgradeCheck::programFolderUpdatable(const QString& folder)
{
    const QFileInfo info(folder);
    // A missing path, a path that is not a folder, or a folder this user cannot write is refused.
    if (!info.isDir() || !info.isWritable())
        return false;
    // Run as root, a package's folder is writable too; its files still
    // belong to the package manager.
    const QString canonical = info.canonicalFilePath() + u'/';
    // Compared on the canonical path with a trailing '/'. So /usr/lib/x is refused, /usr/local/x
    // and /usrx/ are allowed, and a link that leads into /usr counts as /usr.
    return !(canonical.startsWith(QStringLiteral("/usr/")) && !canonical.startsWith(QStringLiteral("/usr/local/")));
}
