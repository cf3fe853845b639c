#include "rpc/MethodRegistry.h"
#include "rpc/Password.h"
#include "rpc/SessionStore.h"
#include "wire/Json.h"
#include "store/Sql.h"

namespace qpx::rpc {

static const QString LoginRefused = QStringLiteral("Operador ou senha inválidos.");

// Login(str operator, str password) → {"token":…, "operator":…, "name":…}.
// An unknown, inactive or password-less operator gets the same answer, in the same time, as a
// wrong password.
static Result login(CallContext &ctx)
{
    const QString code = ctx.str(0).trimmed().toUpper();
    const QString &secret = ctx.str(1);
    QSqlQuery q = store::exec(ctx.db(),
                              QStringLiteral("SELECT CDOPERADOR, NMOPERADOR, IDOPERATIVO, HASHSENHA FROM OPERADOR "
                                             "WHERE CDOPERADOR = :P_CDOPERADOR"),
                              {{QStringLiteral(":P_CDOPERADOR"), code}});
    if (code.isEmpty() || !q.next()) {
        password::burnVerifyTime();
        return Result::error(LoginRefused);
    }
    const QString stored = q.value(3).toString();
    const bool active = q.value(2).isNull() || q.value(2).toString().trimmed() != QLatin1String("I");
    if (!password::verify(secret, stored) || !active)
        return Result::error(LoginRefused);

    Session s{q.value(0).toString().trimmed(), q.value(1).toString().trimmed()};
    const QString token = ctx.sessions().open(ctx.db(), ctx.dialect(), s);
    QByteArray out("{\"token\":");
    wire::json::appendString(out, token);
    out.append(",\"operator\":");
    wire::json::appendString(out, s.operatorCode);
    out.append(",\"name\":");
    wire::json::appendString(out, s.operatorName);
    out.append('}');
    return Result::json(out);
}

static Result logout(CallContext &ctx)
{
    ctx.sessions().close(ctx.db(), ctx.dialect(), ctx.sessionToken());
    return Result::null();
}

// Ping() → the session's operator code: a cheap check that the server and the session live.
static Result ping(CallContext &ctx) { return Result::string(ctx.operatorCode()); }

void registerSessionMethods(MethodRegistry &registry)
{
    registry.addPublic(QStringLiteral("Login"), {ArgKind::Str, ArgKind::Str}, login);
    registry.add(QStringLiteral("Logout"), {}, logout);
    registry.add(QStringLiteral("Ping"), {}, ping);
}

} // namespace qpx::rpc
