/*
 * Turns passwords into salted PBKDF2-SHA256 texts and checks passwords against them. hash() and
 * verify() both go through derive(), so they agree on algorithm, encoding and key length; verify()
 * takes salt and iteration count from the stored text. The refusals in verify() first spend one
 * derivation in burnVerifyTime(), so that a malformed text does not answer faster than a wrong
 * password.
 */
#include "rpc/Password.h"
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace qpx::rpc::password {

static constexpr int KeyLength = 32;
static constexpr int MinIterations = 100000;
static constexpr int MaxIterations = 10000000; // refuses stored texts that would stall a login

static QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              KeyLength);
}

QString hash(const QString &password, int iterations)
{
    // A lower request is raised, not refused: 5000 is stored and derived as 100000.
    iterations = std::max(iterations, MinIterations);
    QByteArray salt(16, Qt::Uninitialized);
    // fillRange counts 32-bit words: 16 bytes are 4 words, so no byte stays uninitialized.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(derive(password, salt, iterations).toBase64()));
}

bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    // A length difference is recorded up front and the loop has no early exit, so its time does
    // not tell where the first difference lies.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool acceptable(const QString &password)
{
    return !password.isEmpty() && !password.contains(QChar(0));
}

bool verify(const QString &password, const QString &stored)
{
    // HMAC pads its key with zero bytes: "pw" and "pw\0" would derive the same hash.
    if (password.contains(QChar(0))) {
        burnVerifyTime();
        return false;
    }
    const QStringList parts = stored.trimmed().split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256")) {
        burnVerifyTime();
        return false;
    }
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto expected = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The count is bounded before derive() runs, since the stored text decides how long that
    // takes.
    if (!ok || iterations < 1 || iterations > MaxIterations || !salt || !expected ||
        expected.decoded.size() != KeyLength) {
        burnVerifyTime();
        return false;
    }
    return constantTimeEqual(derive(password, salt.decoded, iterations), expected.decoded);
}

void burnVerifyTime()
{
    static const QByteArray salt(16, '\x5a');
    (void)derive(QStringLiteral("-"), salt, DefaultIterations);
}

QString generate(int n)
{
    // 56 characters give about 5.8 bits each, so 16 of them hold about 93 bits.
    static const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789");
    QString out;
    out.reserve(n);
    auto *rng = QRandomGenerator::system();
    for (int i = 0; i < n; ++i)
        out += alphabet[int(rng->bounded(quint32(alphabet.size())))];
    return out;
}

} // namespace qpx::rpc::password
