#include "audit/History.h"
#include "rpc/MethodRegistry.h"
#include "rpc/Password.h"
#include "rpc/SessionStore.h"
#include "store/Sql.h"
#include "wire/Json.h"
#include "wire/Methods.h"
#include <QDebug>

namespace qpx::rpc {

static const QString LoginRefused = QStringLiteral("Operador ou senha inválidos.");

// Login(str operator, str password) → {"token":…, "operator":…, "name":…}.
// An unknown, inactive or password-less operator gets the same answer, in the same time, as a
// wrong password. Failures are throttled per operator and per client address (LoginThrottle).
static Result login(CallContext &ctx)
{
    const QString code = ctx.str(0).trimmed().toUpper();
    const QString &secret = ctx.str(1);
    LoginThrottle::Attempt attempt = ctx.sessions().loginThrottle().begin(code, ctx.clientAddress());
    if (attempt.waitSecs() > 0)
        return Result::error(LoginThrottle::waitMessage(attempt.waitSecs()));

    // The row is read whole and its statement closed before the session is written: on SQLite
    // a statement still open would hold a read snapshot that cannot become a write.
    std::optional<Session> s;
    QString stored;
    bool active = false;
    {
        QSqlQuery q = store::exec(ctx.db(),
                                  QStringLiteral("SELECT CDOPERADOR, NMOPERADOR, IDOPERATIVO, HASHSENHA FROM OPERADOR "
                                                 "WHERE CDOPERADOR = :P_CDOPERADOR"),
                                  {{QStringLiteral(":P_CDOPERADOR"), code}});
        if (!code.isEmpty() && q.next()) {
            s = Session{q.value(0).toString().trimmed(), q.value(1).toString().trimmed()};
            stored = q.value(3).toString();
            active = q.value(2).isNull() || q.value(2).toString().trimmed() != QLatin1String("I");
        }
    }
    if (!s)
        password::burnVerifyTime();
    if (!s || !password::verify(secret, stored) || !active) {
        attempt.failed();
        QString why;
        if (audit::CallScope::current() &&
            !audit::recordAlone(
                ctx.db(), ctx.dialect(), code.left(12), ctx.clientAddress(),
                {{.kind = audit::Event::LoginRefused, .table = QStringLiteral("OPERADOR"), .key = code.left(12)}},
                &why))
            qWarning().noquote() << "refused login not recorded:" << why;
        return Result::error(LoginRefused);
    }
    attempt.succeeded();

    const QString token = ctx.sessions().open(ctx.db(), ctx.dialect(), *s);
    QByteArray out("{\"token\":");
    wire::json::appendString(out, token);
    out.append(",\"operator\":");
    wire::json::appendString(out, s->operatorCode);
    out.append(",\"name\":");
    wire::json::appendString(out, s->operatorName);
    out.append('}');
    return Result::json(out);
}

static Result logout(CallContext &ctx)
{
    ctx.sessions().close(ctx.db(), ctx.dialect(), ctx.sessionToken());
    return Result::null();
}

// Ping() → the session's operator code: a cheap check that the server and the session live.
static Result ping(CallContext &ctx)
{
    return Result::string(ctx.operatorCode());
}

void registerSessionMethods(MethodRegistry &registry)
{
    registry.addPublic(wire::method::Login, login);
    registry.add(wire::method::Logout, logout);
    registry.add(wire::method::Ping, ping);
}

} // namespace qpx::rpc
