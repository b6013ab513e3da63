/*
 * Runs one update as a chain of Qt callbacks. start() locks the canonical program folder and
 * fetches the description; onDescription() then fetches its signature, and onSignature() verifies
 * it, parses the description and plans one Download per usable entry. startNextDownload() and
 * onDownloadFinished() loop one file at a time into a hidden temporary file beside its target,
 * hashing bytes as they arrive. Once current_ reaches the end, commitAll() stages a new local
 * description and hands all staged files to FileSwap. running_ is the shared flag each callback
 * checks first, so signals arriving after fail() or success do nothing.
 */
#include "UpdaterJob.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QTimer>

#include <sys/stat.h>

#include <optional>
#include <utility>

#include "update/UpdateFetch.h"

namespace {

bool inside(const QString& canonicalPath, const QString& canonicalFolder)
{
    // The added '/' keeps a sibling such as "/opt/app2" from passing as inside "/opt/app"; both
    // arguments must already be canonical for the prefix test to mean anything.
    return canonicalPath == canonicalFolder || canonicalPath.startsWith(canonicalFolder + u'/');
}

// The deepest folder of `path` that exists.
QString existingAncestor(QString path)
{
    // Climbs one parent at a time until something exists; the parent of "/" is "/" itself, which
    // stops the loop. Example: for "/p/a/b/c" with only "/p" present it returns "/p".
    while (!QFileInfo::exists(path)) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}

// A new file is executable when it looks like a program: an ELF image or a
// script with its interpreter line.
bool looksExecutable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A file shorter than four bytes, or one that cannot be opened, matches neither prefix and
    // gets plain permissions.
    const QByteArray head = file.read(4);
    return head.startsWith("\x7f" "ELF") || head.startsWith("#!");
}

// The permission bits of `target` itself; nothing when it is missing or not
// a regular file (a link is replaced by a file, never looked through).
std::optional<QFile::Permissions> ownPermissions(const QString& target)
{
    // lstat rather than stat, so a symbolic link at the target counts as not a regular file and
    // the bits of whatever it points to are never copied.
    struct stat st {};
    if (::lstat(QFile::encodeName(target).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    QFile::Permissions p;
    const auto bit = [&](mode_t m, QFile::Permissions q) {
        if (st.st_mode & m)
            p |= q;
    };
    bit(S_IRUSR, QFile::ReadOwner | QFile::ReadUser);
    bit(S_IWUSR, QFile::WriteOwner | QFile::WriteUser);
    bit(S_IXUSR, QFile::ExeOwner | QFile::ExeUser);
    bit(S_IRGRP, QFile::ReadGroup);
    bit(S_IWGRP, QFile::WriteGroup);
    bit(S_IXGRP, QFile::ExeGroup);
    bit(S_IROTH, QFile::ReadOther);
    bit(S_IWOTH, QFile::WriteOther);
    bit(S_IXOTH, QFile::ExeOther);
    return p;
}

// The refusal of a file past the download limit, announced or received.
QString tooLargeText(const QString& name, qint64 limit)
{
    return QStringLiteral("%1 is larger than %2 bytes.").arg(name).arg(limit);
}

// kPlainFile is rw-r--r--; kProgramFile adds execute for owner, group and others.
constexpr QFile::Permissions kPlainFile = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions kProgramFile = kPlainFile | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

} // namespace

UpdaterJob::UpdaterJob(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), network_(new QNetworkAccessManager(this))
{
}

UpdaterJob::~UpdaterJob()
{
    // Cleans up without emitting finished(), since the object is going away.
    if (running_) {
        running_ = false;
        cleanUp();
    }
}

void UpdaterJob::start()
{
    running_ = true;
    // canonicalFilePath() resolves links and is empty for a missing path, which is what the check
    // below relies on; every later containment test compares against this resolved path.
    canonicalFolder_ = QFileInfo(options_.programFolder).canonicalFilePath();
    if (canonicalFolder_.isEmpty()) {
        fail(QStringLiteral("The program folder %1 does not exist.").arg(options_.programFolder));
        return;
    }
    // Two updaters at once would put their files over each other's.
    lock_ = std::make_unique<QLockFile>(canonicalFolder_ + QStringLiteral("/.AutoUpdator.lock"));
    lock_->setStaleLockTime(0);
    // A timeout of 0 means one attempt with no waiting, so a second updater fails at once instead
    // of queueing.
    if (!lock_->tryLock(0)) {
        lock_.reset();
        fail(QStringLiteral("Another update of this program is running."));
        return;
    }
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    // One timer serves every file: startNextDownload() restarts it and onDownloadFinished() stops
    // it. The bounds check covers a timeout that fires after the last file, when current_ equals
    // the size.
    connect(deadline_, &QTimer::timeout, this, [this] {
        if (running_ && current_ < downloads_.size())
            fail(QStringLiteral("%1 did not arrive within %2 s: the download is too slow.")
                     .arg(shownUpdateText(downloads_[current_].entry.name))
                     .arg(options_.fileDeadlineMs / 1000.0));
    });
    // Both fetchers are children of this object; the signature fetch starts only after the
    // description fetch succeeded.
    fetcher_ = new UpdateFetcher(this);
    connect(fetcher_, &UpdateFetcher::finished, this, &UpdaterJob::onDescription);
    signatureFetcher_ = new UpdateFetcher(this);
    connect(signatureFetcher_, &UpdateFetcher::finished, this, &UpdaterJob::onSignature);
    fetcher_->start(remoteDescriptionUrl(options_.baseUrl), options_.descriptionTimeoutMs, kMaxDescriptionBytes);
}

void UpdaterJob::cancel()
{
    if (running_)
        fail(QStringLiteral("The update was cancelled."));
}

void UpdaterJob::onDescription()
{
    if (!running_)
        return;
    const FetchResult& fetched = fetcher_->result();
    const QString url = remoteDescriptionUrl(options_.baseUrl).toString();
    if (fetched.status != FetchResult::Ok) {
        fail(QStringLiteral("Cannot fetch the update description %1: %2").arg(url, fetched.error));
        return;
    }
    signatureFetcher_->start(remoteFileUrl(options_.baseUrl, QString::fromLatin1(kSignatureFileName)),
                             options_.descriptionTimeoutMs, kUpdateSignatureBytes);
}

void UpdaterJob::onSignature()
{
    if (!running_)
        return;
    const FetchResult& signature = signatureFetcher_->result();
    // The description bytes stay in the first fetcher's result, so they are read from there rather
    // than copied in onDescription().
    const QByteArray description = fetcher_->result().body;
    // A failed signature fetch passes an empty signature instead of failing here, so the trust
    // check decides about a missing signature as well. Only after it passes are the bytes parsed
    // at all.
    if (!updateSignatureTrusted(description, signature.status == FetchResult::Ok ? signature.body : QByteArray(),
                                options_.trust, options_.log)) {
        fail(QString::fromLatin1(kNotSignedText));
        return;
    }
    const QString url = remoteDescriptionUrl(options_.baseUrl).toString();
    QString error;
    const std::optional<std::vector<UpdateFileEntry>> files = parseUpdateDescription(description, &error);
    if (!files) {
        fail(QStringLiteral("The update description %1 is not XML (%2).").arg(url, error));
        return;
    }
    if (const QString refusal = refusedDescription(*files); !refusal.isEmpty()) {
        fail(refusal);
        return;
    }
    if (!planDownloads(*files, &error)) {
        fail(error);
        return;
    }
    emit listed();
    startNextDownload();
}

bool UpdaterJob::planDownloads(const std::vector<UpdateFileEntry>& files, QString* error)
{
    // refusedDescription() has passed: every usable name is listed once and
    // has its sha256.
    for (const UpdateFileEntry& file : files) {
        // As the configurator's check: a file without name or version is no file.
        if (file.name.isEmpty() || file.version.isEmpty())
            continue;
        // A refused entry still gets a row so the window can show it, but it is neither downloaded
        // nor written into the new local description.
        const bool refused = !isUsableUpdateEntry(file);
        rows_.append({file.name, file.version, refused});
        if (refused)
            continue;
        accepted_.push_back(file);

        const QString target = updateLocalPath(canonicalFolder_, file.name);
        // Refused before any download: a folder at the target could not be replaced by a rename,
        // and finding that out during commit would come after other files had been swapped.
        if (QFileInfo(target).isDir()) {
            *error = QStringLiteral("%1 is a folder; it cannot be replaced by a file.").arg(target);
            return false;
        }
        // row indexes rows_, not downloads_, so signals reach the right line even with refused
        // rows in between. Example: entries A (refused) and B give rows 0 and 1, and B's download
        // at index 0 carries row 1.
        downloads_.push_back({int(rows_.size() - 1), file, target});
    }
    return true;
}

bool UpdaterJob::makeFolderFor(const QString& target, QString* error)
{
    const QString folder = QFileInfo(target).absolutePath();
    // A folder on the way may be a link to elsewhere; nothing is written
    // through it.
    const QString ancestor = QFileInfo(existingAncestor(folder)).canonicalFilePath();
    // Only the deepest existing folder needs resolving: everything below it is created here as a
    // real folder and cannot be a link.
    if (!inside(ancestor, canonicalFolder_)) {
        *error = QStringLiteral("%1 lies outside the program folder.").arg(target);
        return false;
    }
    QString missing = folder;
    QStringList toCreate;
    // Collects the missing folders outermost first. Example: folder "P/a/b" with only "P" present
    // gives ["P/a", "P/a/b"].
    while (!QFileInfo::exists(missing)) {
        toCreate.prepend(missing);
        missing = QFileInfo(missing).path();
    }
    for (const QString& f : toCreate) {
        // mkdir creates one level per call, so each folder actually made is recorded and cleanUp()
        // can remove exactly those.
        if (!QDir().mkdir(f)) {
            *error = QStringLiteral("Cannot create the folder %1.").arg(f);
            return false;
        }
        createdFolders_.append(f);
    }
    // The path may already exist as something that is not a folder, such as a regular file.
    if (!QFileInfo(folder).isDir()) {
        *error = QStringLiteral("%1 is not a folder.").arg(folder);
        return false;
    }
    return true;
}

void UpdaterJob::startNextDownload()
{
    if (!running_)
        return;
    const int total = int(downloads_.size());
    // Emitted before the end check, so the last call reports total done of total.
    emit overallProgress(int(current_), total, 0.0);
    if (current_ == downloads_.size()) {
        commitAll();
        return;
    }
    const Download& d = downloads_[current_];
    QString error;
    if (!makeFolderFor(d.target, &error)) {
        fail(error);
        return;
    }
    const QFileInfo info(d.target);
    // The temporary file sits in the target's own folder, hidden by the leading dot, so FileSwap's
    // later rename stays within one filesystem.
    part_ = std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                             + QStringLiteral(".XXXXXX.part"));
    // The file must outlive part_ so that FileSwap can rename it; cleanUp() or FileSwap removes it
    // explicitly instead.
    part_->setAutoRemove(false);
    if (!part_->open()) {
        fail(QStringLiteral("Cannot write into %1: %2").arg(info.absolutePath(), part_->errorString()));
        return;
    }
    // Hash and byte count start over for each file.
    hash_.reset();
    received_ = 0;

    const QUrl url = remoteFileUrl(options_.baseUrl, d.entry.name);
    QNetworkRequest request = updateRequest(url);
    request.setTransferTimeout(options_.transferTimeoutMs);
    reply_ = network_->get(request);
    // This timer bounds the whole file, while the transfer timeout above bounds only silence
    // between bytes.
    deadline_->start(options_.fileDeadlineMs);
    followRedirectsWithinOrigin(reply_, url, this, [this, url](const QUrl& to) {
        fail(QStringLiteral("Cannot download %1: redirected to another server (%2).")
                 .arg(url.toString(), to.toString()));
    });
    // A length announced past the limit is refused as the headers arrive:
    // the progress signal comes only with later data, and a server that
    // stalls would hold the refusal until the transfer's time-out.
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        if (!running_ || !reply_ || current_ >= downloads_.size())
            return;
        bool known = false;
        const qint64 announced = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > options_.maxFileBytes)
            fail(tooLargeText(downloads_[current_].entry.name, options_.maxFileBytes));
    });
    connect(reply_, &QNetworkReply::readyRead, this, &UpdaterJob::onDownloadData);
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (!running_ || current_ >= downloads_.size())
            return;
        emit fileProgress(downloads_[current_].row, received, total);
        // total is 0 or negative when the length is unknown, so no share is reported then.
        if (total > 0)
            emit overallProgress(int(current_), int(downloads_.size()), double(received) / double(total));
    });
    connect(reply_, &QNetworkReply::finished, this, &UpdaterJob::onDownloadFinished);
}

void UpdaterJob::onDownloadData()
{
    if (!running_ || !reply_)
        return;
    const QByteArray data = reply_->readAll();
    // Counted before hashing or writing, so a chunk that crosses the limit is never stored.
    // Example: with the default 512 MiB, the first chunk that brings received_ past 536870912
    // fails the job.
    received_ += data.size();
    if (received_ > options_.maxFileBytes) {
        fail(tooLargeText(downloads_[current_].entry.name, options_.maxFileBytes));
        return;
    }
    hash_.addData(data);
    // A short write fails the job; cleanUp() then removes the partial file.
    if (part_->write(data) != data.size())
        fail(QStringLiteral("Cannot write %1: %2").arg(part_->fileName(), part_->errorString()));
}

void UpdaterJob::onDownloadFinished()
{
    if (!running_ || !reply_)
        return;
    // Drains any bytes still buffered so the hash covers the whole body; running_ is checked again
    // because the drain itself may fail.
    onDownloadData();
    if (!running_)
        return;
    const Download& d = downloads_[current_];
    const QString url = reply_->url().toString();
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply_->error() != QNetworkReply::NoError) {
        fail(QStringLiteral("Cannot download %1: %2").arg(url, reply_->errorString()));
        return;
    }
    if (status != 200) {
        fail(QStringLiteral("Cannot download %1: HTTP status %2").arg(url).arg(status));
        return;
    }
    // The reply is released here, so a failure below does not make cleanUp() abort a transfer that
    // has already ended.
    reply_->deleteLater();
    reply_ = nullptr;
    deadline_->stop();

    // The expected hex is lowercased to match toHex(), so "AB12..." in the description matches a
    // computed "ab12...".
    if (hash_.result().toHex() != d.entry.sha256.toLower().toLatin1()) {
        fail(QStringLiteral("%1 does not match its sha256: it was damaged or changed on the way.").arg(d.entry.name));
        return;
    }
    // flush() hands Qt's buffer to the system; the sync to disk happens later in
    // FileSwap::commit().
    if (!part_->flush()) {
        fail(QStringLiteral("Cannot write %1: %2").arg(part_->fileName(), part_->errorString()));
        return;
    }
    const QString staged = part_->fileName();
    part_->close();
    part_.reset();
    // A replaced file keeps its permissions (an executable stays one).
    const std::optional<QFile::Permissions> own = ownPermissions(d.target);
    const QFile::Permissions permissions = own ? *own : looksExecutable(staged) ? kProgramFile : kPlainFile;
    // Recorded before setting permissions, so a failure there still lets cleanUp() discard this
    // staged file.
    staged_.push_back({d.target, staged});
    if (!QFile::setPermissions(staged, permissions)) {
        fail(QStringLiteral("Cannot set the permissions of %1.").arg(staged));
        return;
    }
    emit fileProgress(d.row, received_, received_);
    emit fileDone(d.row);
    ++current_;
    // Moves on to the next file, or on to commitAll() after the last one.
    startNextDownload();
}

void UpdaterJob::commitAll()
{
    // The local description goes last: it says the files above are there.
    QTemporaryFile description(canonicalFolder_ + QStringLiteral("/.update.xml.XXXXXX.part"));
    description.setAutoRemove(false);
    const QByteArray text = writeUpdateDescription(accepted_);
    if (!description.open() || description.write(text) != text.size() || !description.flush()) {
        // Auto-removal is off, so a failed write must delete its own temporary file.
        description.remove();
        fail(QStringLiteral("Cannot write the new %1 in %2.").arg(QLatin1String(kLocalDescriptionName), canonicalFolder_));
        return;
    }
    description.close();
    QFile::setPermissions(description.fileName(), kPlainFile);
    staged_.push_back({updateLocalPath(canonicalFolder_, QString::fromLatin1(kLocalDescriptionName)),
                       description.fileName()});

    QString error;
    FileSwap swap(options_.rename, options_.sync);
    const FileSwap::Result result = swap.commit(staged_, &error);
    // FileSwap removes or uses up the staged files in every outcome, so none are left for
    // cleanUp() to discard.
    staged_.clear();
    if (result == FileSwap::NotCommitted) {
        fail(QStringLiteral("The files could not be put into place (%1); the program is as it was.").arg(error));
        return;
    }
    if (result == FileSwap::RollbackFailed) {
        leftChanged_ = true;
        // The new folders may hold files that could not be removed.
        createdFolders_.clear();
        fail(QStringLiteral("The files could not be put into place, and the old files could not all be put back "
                            "(%1). The program is NOT as it was: install it again.")
                 .arg(error));
        return;
    }
    createdFolders_.clear();
    // Success ends without cleanUp(): nothing is left to undo, and only the lock has to be
    // released.
    running_ = false;
    lock_.reset();
    emit finished(true, QStringLiteral("%1 file(s) updated.").arg(downloads_.size()));
}

void UpdaterJob::cleanUp()
{
    if (reply_) {
        QNetworkReply* reply = reply_;
        // reply_ is cleared and the reply disconnected before abort(), so the signals an abort
        // emits never reach this object's download callbacks.
        reply_ = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (deadline_)
        deadline_->stop();
    if (part_) {
        part_->remove();
        part_.reset();
    }
    FileSwap::discard(staged_);
    staged_.clear();
    // Folders made for new files go again, when nothing else is in them.
    for (auto it = createdFolders_.crbegin(); it != createdFolders_.crend(); ++it)
        QDir().rmdir(*it);
    createdFolders_.clear();
    lock_.reset();
}

void UpdaterJob::fail(const QString& message)
{
    if (!running_)
        return;
    // Clearing running_ first makes any signal emitted during cleanUp() a no-op and guarantees
    // finished() is emitted only once.
    running_ = false;
    cleanUp();
    emit finished(false, message);
}
