#pragma once
#include "qvl/Global.h"
#include "wire/ErrorCodes.h"
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <stdexcept>

namespace qvl {

// A failed remote call: the JSON-RPC error's code and the text to show the user. With
// ThrowException false, TNetConnection::call returns it in a QVariant instead of a result;
// Consiste::CheckResultServ reports it.
struct QVL_EXPORT ServerError {
    int code = 0;
    QString message;
    QString field{}; // the record's field the server refused, when it named one
};

// Codes a screen tells apart (all codes: wire/ErrorCodes.h). The first three are found on this
// side; seSessionEnded is the server's: the session is gone and a new login is needed, while
// the server itself is there.
enum ServerErrorCode {
    seConnect = qpx::wire::ErrorCode::ConnectionLost,
    seTimeout = qpx::wire::ErrorCode::Timeout,
    seBadAnswer = qpx::wire::ErrorCode::BadAnswer,
    seSessionEnded = qpx::wire::ErrorCode::SessionEnded,
};

// Thrown by TNetConnection when ThrowException is on, and by Open() when the server
// cannot be reached.
class QVL_EXPORT EServerError : public std::runtime_error {
public:
    explicit EServerError(const ServerError &e) : std::runtime_error(e.message.toStdString()), m_error(e) {}
    const ServerError &error() const { return m_error; }

private:
    ServerError m_error;
};

} // namespace qvl

Q_DECLARE_METATYPE(qvl::ServerError)

namespace qvl {
inline bool IsServerError(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<ServerError>();
}
inline ServerError ToServerError(const QVariant &v)
{
    return v.value<ServerError>();
}
inline QVariant MakeServerError(int code, const QString &message)
{
    return QVariant::fromValue(ServerError{code, message});
}
} // namespace qvl
