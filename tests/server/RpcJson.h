#pragma once
// Reading JSON-RPC answers in the server tests.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace qpx::test {

inline QJsonObject parse(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

// The message of an error answer ("" for a result).
inline QString errorText(const QJsonObject &answer)
{
    return answer["error"].toObject()["message"].toString();
}

} // namespace qpx::test
