/*
 * Turns passwords into text that can be stored and checked later without keeping the password.
 * make() and verify() meet in that text: make() joins scheme, iteration count, salt and key with
 * dollar signs, and verify() splits them again, derives a key with the same salt and count and
 * compares the two. derive() also gives scramVerifier() its salted password, while randomSecret()
 * uses the system's random generator alone.
 */
#include "data/passwordhash.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace PasswordHash {

namespace {

constexpr int KeyLength = 32;

// PBKDF2-HMAC-SHA256 with one block of output, which is all KeyLength asks.
// Written on Qt Core's HMAC, so that start-up loads no network library.
QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    // The code below computes a single block, so a longer key would need a loop over block
    // numbers.
    static_assert(KeyLength == 32, "one SHA-256 block");
    QMessageAuthenticationCode hmac(QCryptographicHash::Sha256, password.toUtf8());
    hmac.addData(salt);
    hmac.addData("\0\0\0\1", 4); // block number 1, big-endian
    QByteArray u = hmac.result();
    QByteArray key = u;
    // The first round is done above, so the count starts at 1: with iterations 1 the loop is
    // skipped and the first HMAC is the key.
    for (int i = 1; i < iterations; ++i) {
        hmac.reset();
        hmac.addData(u);
        u = hmac.result();
        for (qsizetype j = 0; j < key.size(); ++j)
            key[j] = char(key[j] ^ u[j]);
    }
    return key;
}

// Differences are gathered over the whole length instead of stopping at the first, so the time
// taken does not tell how many leading bytes agree.
bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QString make(const QString &password, int iterations)
{
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    const QByteArray key = derive(password, salt, iterations);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

bool verify(const QString &password, const QString &stored)
{
    const QStringList parts = stored.split(u'$');
    if (parts.size() != 4 || parts[0] != u"pbkdf2-sha256")
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // The count comes from the stored text, so hashes made with another count than today's default
    // still verify.
    if (!ok || iterations < 1)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    if (salt.isEmpty() || expected.size() != KeyLength)
        return false;
    return constantTimeEqual(derive(password, salt, iterations), expected);
}

QString scramVerifier(const QString &password)
{
    // As the server's own client library computes it (RFC 5802, RFC 7677);
    // NFKC stands for SASLprep, which leaves everyday passwords as NFKC does.
    constexpr int Iterations = 4096;
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    const QByteArray salted = derive(password.normalized(QString::NormalizationForm_KC), salt, Iterations);
    const QByteArray clientKey =
        QMessageAuthenticationCode::hash("Client Key", salted, QCryptographicHash::Sha256);
    // The verifier carries a hash of the client key, not the client key itself.
    const QByteArray storedKey = QCryptographicHash::hash(clientKey, QCryptographicHash::Sha256);
    const QByteArray serverKey =
        QMessageAuthenticationCode::hash("Server Key", salted, QCryptographicHash::Sha256);
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(Iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(storedKey.toBase64()),
             QString::fromLatin1(serverKey.toBase64()));
}

QString randomSecret()
{
    // 24 bytes make exactly 32 base64 characters.
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace PasswordHash
