/*
 * Checks the Ed25519 signature of an update description with OpenSSL's libcrypto, against two sets
 * of keys: raw 32-byte keys from UpdateTrust::builtInKeys and PEM keys from
 * UpdateTrust::keysFolder. verifyUpdateSignature first loads the folder's keys through folderKeys,
 * logging each skipped file. It then tries the built-in keys and after them the folder keys,
 * stopping at the first one that verifies. The folder and each key file are used only when they
 * belong to keysOwner and no group or other user may write them. updateSignatureTrusted passes the
 * log lines to a callback or to qWarning and returns only the verdict.
 */
#include "update/UpdateSignature.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

// The placeholder key made for the repository; its private half was never
// kept. The maker replaces it (or adds theirs beside it) before a release.
constexpr unsigned char kMakerKey1[kUpdatePublicKeyBytes] = {
    0xd7, 0x80, 0xae, 0xf0, 0x13, 0xba, 0xd8, 0x4b, 0x14, 0x95, 0x4a, 0xf4, 0x61, 0x92, 0x10, 0x9a,
    0xde, 0xb5, 0x04, 0xe0, 0x4a, 0xa5, 0xd7, 0x34, 0xb2, 0x77, 0xb9, 0x4a, 0xc0, 0x9c, 0xbf, 0x85};

// A PEM public key is a few hundred bytes; anything much larger is not one.
constexpr qint64 kMaxKeyFileBytes = 16 * 1024;

// Deleters free each OpenSSL object on every return path; Key owns one EVP_PKEY.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

struct ContextFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// Any key that is not Ed25519 is refused before use. Ed25519 takes no separate digest, so the init
// passes a null digest and the check is one-shot over the whole message. Only a return of 1 counts
// as valid.
bool verifies(EVP_PKEY* key, const QByteArray& message, const QByteArray& signature)
{
    if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_ED25519)
        return false;
    std::unique_ptr<EVP_MD_CTX, ContextFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            std::size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.constData()),
                            std::size_t(message.size()))
           == 1;
}

Key rawKey(const QByteArray& raw)
{
    // A raw key of any other length gives no key, which verifies then rejects.
    if (raw.size() != kUpdatePublicKeyBytes)
        return nullptr;
    return Key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                           reinterpret_cast<const unsigned char*>(raw.constData()), std::size_t(raw.size())));
}

Key pemKey(const QByteArray& pem)
{
    // Reads a PEM "PUBLIC KEY" block from memory. The key type is checked by the caller and by
    // verifies, not here.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return nullptr;
    return Key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
}

bool writableByOthers(mode_t mode)
{
    // Only the group and other write bits count; the owner may write.
    return (mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The key file's text, or an empty array with `why` set. Opened without
// following a link and checked on the open file, so what is checked is what
// is read.
QByteArray readKeyFile(const QString& path, uid_t owner, QString* why)
{
    // O_NOFOLLOW makes a symbolic link fail to open. O_NONBLOCK keeps a FIFO from stalling the
    // open, and the fstat below then refuses it as not a regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = QStringLiteral("it cannot be opened (or is a link)");
        return {};
    }
    QByteArray text;
    struct stat st {};
    // Every check runs on the descriptor already open, so the file that was checked is the file
    // that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        *why = QStringLiteral("it is not a regular file");
    else if (st.st_uid != owner || writableByOthers(st.st_mode))
        *why = QStringLiteral("it must belong to user %1 and be writable by no one else").arg(owner);
    else if (st.st_size > kMaxKeyFileBytes)
        *why = QStringLiteral("it is too large for a key");
    else {
        text.resize(qsizetype(st.st_size));
        qsizetype got = 0;
        // read may return fewer bytes than asked, hence the loop. If the file shrinks or a read
        // fails, the text is cut to what arrived, and the shorter text then fails as PEM.
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, std::size_t(text.size() - got));
            if (n <= 0)
                break;
            got += n;
        }
        text.truncate(got);
    }
    ::close(fd);
    return text;
}

std::vector<Key> folderKeys(const UpdateTrust& trust, QStringList* log)
{
    std::vector<Key> keys;
    // An empty folder path means no folder keys and no log lines.
    if (trust.keysFolder.isEmpty())
        return keys;
    struct stat st {};
    // lstat does not follow links, so a folder reached through a link is not a directory and is
    // refused below.
    if (::lstat(QFile::encodeName(trust.keysFolder).constData(), &st) != 0)
        return keys; // no folder: no keys of the plant's own
    if (!S_ISDIR(st.st_mode) || st.st_uid != trust.keysOwner || writableByOthers(st.st_mode)) {
        log->append(QStringLiteral("Update keys in %1 ignored: the folder must belong to user %2 and be writable by "
                                   "no one else.")
                        .arg(trust.keysFolder)
                        .arg(trust.keysOwner));
        return keys;
    }
    // Lists only "*.pem" entries, hidden ones included, in name order, so keys and log lines keep
    // a stable order. Each file is still rechecked on its own descriptor.
    const QStringList names = QDir(trust.keysFolder).entryList({QStringLiteral("*.pem")},
                                                               QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const QString path = trust.keysFolder + u'/' + name;
        QString why;
        const QByteArray text = readKeyFile(path, trust.keysOwner, &why);
        // A file refused by readKeyFile is never parsed; a parsed key of another algorithm gets
        // its own reason.
        Key key = why.isEmpty() ? pemKey(text) : nullptr;
        if (why.isEmpty() && (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519))
            why = QStringLiteral("it is not an Ed25519 public key in PEM form");
        if (!why.isEmpty()) {
            log->append(QStringLiteral("Update key %1 ignored: %2.").arg(path, why));
            continue;
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

} // namespace

std::vector<QByteArray> builtInUpdateKeys()
{
    // The compiled-in key as one 32-byte array, the form UpdateTrust::builtInKeys holds.
    return {QByteArray(reinterpret_cast<const char*>(kMakerKey1), kUpdatePublicKeyBytes)};
}

SignatureVerdict verifyUpdateSignature(const QByteArray& description, const QByteArray& signature,
                                       const UpdateTrust& trust)
{
    SignatureVerdict verdict;
    // The folder is read (and its refusals logged) even when the signature
    // cannot be right, so a plant sees at once why its key is not used.
    const std::vector<Key> extra = folderKeys(trust, &verdict.log);
    // A signature of the wrong length cannot verify, so it is refused before any key is tried.
    // verdict.log still carries the folder's refusals.
    if (signature.size() != kUpdateSignatureBytes)
        return verdict;
    // A malformed built-in entry gives a null key, which verifies rejects, and the loop moves on
    // to the next key.
    for (const QByteArray& raw : trust.builtInKeys) {
        const Key key = rawKey(raw);
        if (verifies(key.get(), description, signature)) {
            verdict.trusted = true;
            return verdict;
        }
    }
    for (const Key& key : extra) {
        if (verifies(key.get(), description, signature)) {
            verdict.trusted = true;
            return verdict;
        }
    }
    return verdict;
}

bool updateSignatureTrusted(const QByteArray& description, const QByteArray& signature, const UpdateTrust& trust,
                            const std::function<void(const QString& line)>& log)
{
    const SignatureVerdict verdict = verifyUpdateSignature(description, signature, trust);
    // The lines are passed on whatever the verdict; a callback with no target sends them to
    // qWarning.
    for (const QString& line : verdict.log) {
        if (log)
            log(line);
        else
            qWarning("%s", qPrintable(line));
    }
    return verdict.trusted;
}
