#pragma once
#include <QByteArray>
#include <QString>

namespace qpx::rpc {

// Operator passwords are kept only as salted PBKDF2-SHA256 hashes, in the text form
// "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>".
namespace password {

constexpr int DefaultIterations = 120000;

QString hash(const QString &password, int iterations = DefaultIterations);

// True when password matches stored. Compares in constant time; a stored text that is not
// of the form above never matches.
bool verify(const QString &password, const QString &stored);

// Burns about the time of one verify(), so that an unknown operator answers as slowly as a
// wrong password.
void burnVerifyTime();

// A random password of n characters from an alphabet without look-alikes (no 0/O, 1/l/I).
QString generate(int n = 16);

bool constantTimeEqual(const QByteArray &a, const QByteArray &b);

} // namespace password
} // namespace qpx::rpc
