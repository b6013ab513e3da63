#pragma once
// Who may sign "update.xml": the maker's public keys built into the program
// and the PEM keys an administrator puts into a root-owned folder. The
// signature is the raw 64-byte Ed25519 signature of the description's exact
// bytes ("update.xml.sig"). The configurator's check and the updater both use
// this; verification is OpenSSL's libcrypto, nothing of our own.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <functional>
#include <vector>

inline constexpr const char* kSignatureFileName = "update.xml.sig";
inline constexpr int kUpdateSignatureBytes = 64;
inline constexpr int kUpdatePublicKeyBytes = 32;
inline constexpr const char* kUpdateKeysFolder = "/etc/vren-kesto/update-keys";
inline constexpr const char* kNotSignedText = "The update description is not signed by the maker: nothing was downloaded.";

// The maker's Ed25519 public keys (32 raw bytes each) this program trusts.
std::vector<QByteArray> builtInUpdateKeys();

struct UpdateTrust {
    std::vector<QByteArray> builtInKeys = builtInUpdateKeys();
    // Every "*.pem" here is a key too, when it belongs to `keysOwner` and
    // neither its group nor others may write it.
    QString keysFolder = QString::fromLatin1(kUpdateKeysFolder);
    uid_t keysOwner = 0;
};

struct SignatureVerdict {
    bool trusted = false;
    QStringList log; // one line per key file that was ignored, and why
};

// True when `signature` is the Ed25519 signature of `description` under one
// of the trusted keys.
SignatureVerdict verifyUpdateSignature(const QByteArray& description, const QByteArray& signature,
                                       const UpdateTrust& trust);

// The same verdict as both programs act on it: each line about an ignored key
// file goes to `log` (empty: qWarning), and only trust is returned.
bool updateSignatureTrusted(const QByteArray& description, const QByteArray& signature, const UpdateTrust& trust,
                            const std::function<void(const QString& line)>& log);
