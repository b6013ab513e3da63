#pragma once
// Signing for the update tests, through libcrypto: the key pair made when the
// build was set up (the test build of the updater trusts it), and fresh key
// pairs a test makes for itself.

#include <QByteArray>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#ifndef KESTO_TEST_UPDATE_PRIVATE_KEY
#error "the tests need the path of their private update key"
#endif

namespace testsigning {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

struct KeyPair {
    QByteArray privatePem;
    QByteArray publicPem; // as `openssl pkey -pubout` writes it
    QByteArray publicRaw; // the 32 bytes a program builds in
};

inline Pkey readPrivate(const QByteArray& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    Pkey key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return key;
}

inline KeyPair describe(EVP_PKEY* key)
{
    KeyPair pair;
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    pair.privatePem = QByteArray(data, int(n));
    BIO_free(bio);
    bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    n = BIO_get_mem_data(bio, &data);
    pair.publicPem = QByteArray(data, int(n));
    BIO_free(bio);
    std::size_t rawSize = 32;
    pair.publicRaw = QByteArray(32, '\0');
    EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(pair.publicRaw.data()), &rawSize);
    return pair;
}

// A new Ed25519 key pair.
inline KeyPair makeKeyPair()
{
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    return describe(key.get());
}

// The build's test key pair.
inline const KeyPair& testKeyPair()
{
    static const KeyPair pair = [] {
        QFile file(QStringLiteral(KESTO_TEST_UPDATE_PRIVATE_KEY));
        file.open(QIODevice::ReadOnly);
        const Pkey key = readPrivate(file.readAll());
        return describe(key.get());
    }();
    return pair;
}

// The raw 64-byte Ed25519 signature of `message`, as `openssl pkeyutl -sign
// -rawin` writes it.
inline QByteArray signWith(const QByteArray& privatePem, const QByteArray& message)
{
    const Pkey key = readPrivate(privatePem);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    QByteArray signature(64, '\0');
    std::size_t size = std::size_t(signature.size());
    const bool ok = key && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key.get()) == 1
                    && EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &size,
                                      reinterpret_cast<const unsigned char*>(message.constData()),
                                      std::size_t(message.size()))
                           == 1;
    EVP_MD_CTX_free(ctx);
    return ok ? signature : QByteArray();
}

// Signed with the build's test key: what every test that is not about the
// signature serves beside its description.
inline QByteArray signDescription(const QByteArray& xml)
{
    return signWith(testKeyPair().privatePem, xml);
}

} // namespace testsigning
