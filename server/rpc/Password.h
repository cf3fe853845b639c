#pragma once
#include <QByteArray>
#include <QString>

namespace qpx::rpc {

// Operator passwords are kept only as salted PBKDF2-SHA256 hashes, in the text form
// "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>".
namespace password {

constexpr int DefaultIterations = 120000;
// The shortest password `qpx-server passwd` accepts.
constexpr int MinLength = 8;

// False for a password no operator may have: empty or holding a NUL character (the key
// derivation would not tell "pw" from "pw\0").
bool acceptable(const QString &password);

QString hash(const QString &password, int iterations = DefaultIterations);

// True when password matches stored. Compares in constant time; a stored text that is not
// of the form above, or a password that is not acceptable(), never matches.
bool verify(const QString &password, const QString &stored);

// Burns about the time of one verify(), so that an unknown operator answers as slowly as a
// wrong password.
void burnVerifyTime();

// A random password of n characters from an alphabet without look-alikes (no 0/O, 1/l/I).
QString generate(int n = 16);

bool constantTimeEqual(const QByteArray &a, const QByteArray &b);

} // namespace password
} // namespace qpx::rpc
