#include "rpc/Dispatcher.h"
#include "audit/History.h"
#include "rpc/MethodRights.h"
#include "store/Sql.h"
#include "store/StoreError.h"
#include "wire/DateText.h"
#include "wire/Json.h"
#include <QDebug>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSqlError>
#include <cmath>

namespace qpx::rpc {

namespace json = wire::json;

// One line per call; QT_LOGGING_RULES="qpx.rpc.call.info=false" turns it off under load.
Q_LOGGING_CATEGORY(lcCall, "qpx.rpc.call")

namespace {

// The answer gathered whole, for the buffered handle().
class BufferAnswer final : public AnswerSink {
public:
    void write(QByteArray piece) override { m_text.append(piece); }
    void finish(QByteArray last) override { m_text.append(last); }
    // The text has gone nowhere yet, so a failure midway can still be replaced by an error answer.
    bool discard() override
    {
        m_text.clear();
        return true;
    }
    QByteArray &text() { return m_text; }

private:
    QByteArray m_text;
};

// The result's envelope around the pieces a method streams: the prefix goes with the first
// piece (the refs are final by then) and the suffix with the last, so that an answer of one
// piece is handed over whole. One piece is held back, to go out with the suffix.
class Envelope final : public store::PacketSink {
public:
    // A first piece one byte over this goes out in three parts: prefix, piece, suffix. One of
    // exactly this size is still joined to its prefix, which takes it over the limit, so only the
    // suffix goes apart.
    static constexpr qsizetype LargePiece = 1024 * 1024;

    Envelope(AnswerSink &out, const QByteArray &rawId, const CallContext &ctx) : m_out(out), m_id(rawId), m_ctx(ctx) {}
    void write(QByteArray piece) override
    {
        // An empty piece must not count as a beginning: finish() would then skip its null and
        // leave "value": with nothing after it.
        if (piece.isEmpty())
            return;
        if (!m_begun) {
            m_begun = true;
            if (piece.size() > LargePiece) { // the envelope goes apart rather than copy the piece
                m_passed = true;
                m_out.write(prefix(0));
                m_held = std::move(piece);
                return;
            }
            QByteArray first = prefix(piece.size());
            first.append(piece);
            m_held = std::move(first);
            return;
        }
        m_passed = true;
        // Sends the piece held so far and keeps the new one. With small pieces A, B, C: A sends
        // nothing, B sends prefix+A, C sends B, and finish() sends C with the suffix.
        m_out.write(std::exchange(m_held, std::move(piece)));
    }
    // Hands over the held piece with the suffix; a producer that wrote nothing answers null.
    void finish()
    {
        if (!m_begun)
            m_held = prefix(8) + "null";
        // Appending to a large array could reallocate and copy it all, so the suffix goes as a
        // piece of its own.
        if (m_held.size() > LargePiece) {
            m_out.write(std::move(m_held));
            m_out.finish("}}");
            return;
        }
        m_held.append("}}");
        m_out.finish(std::move(m_held));
    }
    bool passedAny() const { return m_passed; }

private:
    QByteArray prefix(qsizetype room) const
    {
        QByteArray out;
        // The 96 bytes are only a hint for the fixed text, the id and a few refs; longer ones just
        // make the array grow.
        out.reserve(room + 96);
        out.append("{\"jsonrpc\":\"2.0\",\"id\":");
        out.append(m_id);
        out.append(",\"result\":{\"refs\":[");
        const QVector<QString> refs = m_ctx.refValues();
        for (int i = 0; i < refs.size(); ++i) {
            if (i)
                out.append(',');
            json::appendString(out, refs[i]);
        }
        out.append("],\"value\":");
        return out;
    }

    AnswerSink &m_out;
    // Held by reference, like the sink and the context: all three must outlive the envelope, and
    // handle() declares it after them.
    const QByteArray &m_id;
    const CallContext &m_ctx;
    QByteArray m_held;
    bool m_begun = false;
    bool m_passed = false; // a piece reached m_out
};

} // namespace

// The registry and the session store are kept by reference and must outlive the dispatcher; the
// Dsn is its own copy.
Dispatcher::Dispatcher(const MethodRegistry &registry, SessionStore &sessions, store::Dsn dsn)
    : m_registry(registry), m_sessions(sessions), m_dsn(std::move(dsn))
{}

QByteArray Dispatcher::errorBody(const QByteArray &rawId, int code, const QString &message, const QString &field)
{
    QByteArray out = errorBody(rawId, code, message);
    if (field.isEmpty())
        return out;
    out.chop(2); // "}}"
    out.append(",\"data\":{\"field\":");
    json::appendString(out, field);
    out.append("}}}");
    return out;
}

// rawId is pasted in as it stands, so it must already be JSON text, as rawIdOf() gives it; empty
// means that no id could be read and becomes null.
QByteArray Dispatcher::errorBody(const QByteArray &rawId, int code, const QString &message)
{
    QByteArray out("{\"jsonrpc\":\"2.0\",\"id\":");
    out.append(rawId.isEmpty() ? QByteArray("null") : rawId);
    out.append(",\"error\":{\"code\":");
    json::appendInteger(out, code);
    out.append(",\"message\":");
    json::appendString(out, message);
    out.append("}}");
    return out;
}

// Gives the id back as JSON text: 7 stays 7 and "a" keeps its quotes. A missing id, null, a
// boolean, a list or an object becomes null.
static QByteArray rawIdOf(const QJsonValue &id)
{
    if (id.isString())
        return json::quoted(id.toString());
    if (id.isDouble()) {
        QByteArray out;
        const double d = id.toDouble();
        // Integers only where a double holds them exactly: converting a larger one is undefined.
        constexpr double ExactLimit = 9007199254740992.0; // 2^53
        if (std::isfinite(d) && std::fabs(d) <= ExactLimit && d == std::trunc(d))
            json::appendInteger(out, qint64(d));
        else if (std::isfinite(d))
            json::appendNumber(out, d);
        else
            out = "null";
        return out;
    }
    return "null";
}

// Checks and decodes the positional params against the method's kinds.
static bool decodeArgs(const QJsonValue &params, const MethodInfo &m, QVector<Arg> *out, QString *why)
{
    // Missing or null params count as an empty list, which suits only a method that takes none.
    if (!params.isArray() && !params.isUndefined() && !params.isNull()) {
        *why = QStringLiteral("Parâmetros devem ser uma lista.");
        return false;
    }
    const QJsonArray list = params.toArray();
    // Must come before the loop, which indexes m.kinds by the position in the list.
    if (list.size() != m.kinds.size()) {
        *why = QStringLiteral("O método %1 espera %2 parâmetro(s) e recebeu %3.")
                   .arg(m.name)
                   .arg(m.kinds.size())
                   .arg(list.size());
        return false;
    }
    for (int i = 0; i < list.size(); ++i) {
        const ArgKind kind = m.kinds[i];
        const QString key = QString::fromLatin1(argKindKey(kind));
        const QJsonObject o = list[i].toObject();
        const auto bad = [&] {
            *why = QStringLiteral("Parâmetro %1 do método %2: esperado {\"%3\": …}.").arg(i + 1).arg(m.name, key);
            return false;
        };
        // Each param is an object with exactly one key, which names its kind: a value tagged as
        // another kind is refused, not converted.
        if (!list[i].isObject() || o.size() != 1 || !o.contains(key))
            return bad();
        const QJsonValue v = o.value(key);
        Arg a;
        a.kind = kind;
        switch (kind) {
        case ArgKind::Str:
        case ArgKind::Ref:
            if (!v.isString())
                return bad();
            a.text = v.toString();
            break;
        case ArgKind::Num:
            if (!v.isDouble() || !std::isfinite(v.toDouble()))
                return bad();
            a.num = v.toDouble();
            break;
        case ArgKind::Date:
            // Null and blank text both leave the date invalid, which is how a handler sees "no
            // date"; other text that does not parse is refused.
            if (v.isString()) {
                a.date = wire::parseWireDate(v.toString());
                if (!a.date.isValid() && !v.toString().trimmed().isEmpty())
                    return bad();
            } else if (!v.isNull()) {
                return bad();
            }
            break;
        // Passed on as received, whatever its JSON type: no check is made here.
        case ArgKind::Var:
            a.var = v;
            break;
        }
        out->append(std::move(a));
    }
    return true;
}

// Accepts the scheme in these two spellings only, both 7 characters long with the space: "Bearer
// abc" gives "abc". Anything else gives an empty token.
static QString bearerToken(const QByteArray &authorization)
{
    const QByteArray a = authorization.trimmed();
    if (!a.startsWith("Bearer ") && !a.startsWith("bearer "))
        return {};
    return QString::fromLatin1(a.mid(7).trimmed());
}

// An unreachable database or a failing lookup counts as no session, so a large body is then
// refused unparsed.
bool Dispatcher::hasValidSession(const QByteArray &authorization) const
{
    const QString token = bearerToken(authorization);
    if (token.isEmpty())
        return false;
    QString dbError;
    QSqlDatabase db = store::threadConnection(m_dsn, &dbError);
    if (!db.isOpen())
        return false;
    try {
        return m_sessions.touch(db, m_dsn.dialect, token).has_value();
    } catch (const MethodError &) {
        return false;
    } catch (const store::StoreError &) {
        return false;
    }
}

// The streaming handle()'s verdict can be ignored: this sink can always discard, so a failure
// midway ends in a full error answer.
QByteArray Dispatcher::handle(const QByteArray &body, const QByteArray &authorization,
                              const QString &clientAddress) const
{
    BufferAnswer out;
    handle(body, authorization, clientAddress, out);
    return std::move(out.text());
}

bool Dispatcher::handle(const QByteArray &body, const QByteArray &authorization, const QString &clientAddress,
                        AnswerSink &out) const
{
    const auto refuse = [&out](const QByteArray &rawId, int code, const QString &message) {
        out.finish(errorBody(rawId, code, message));
        return true;
    };
    // A parsed document takes several times its text in memory: only a logged-in operator may
    // have a large body parsed, so that no one can exhaust the server's memory without a login.
    if (body.size() > SessionlessBodyLimit && !hasValidSession(authorization))
        return refuse({}, ErrorCode::NotAuthenticated,
                      QStringLiteral("Sessão inválida ou expirada. Entre novamente no sistema."));

    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &perr);
    if (perr.error != QJsonParseError::NoError)
        return refuse({}, ErrorCode::ParseError, QStringLiteral("Requisição com JSON malformado."));
    if (doc.isArray())
        return handleBatch(doc.array(), authorization, clientAddress, out);
    if (!doc.isObject())
        return refuse({}, ErrorCode::InvalidRequest, QStringLiteral("Requisição JSON-RPC inválida."));
    const QJsonObject req = doc.object();
    if (isNotification(req)) {
        BufferAnswer dropped;
        handleRequest(req, authorization, clientAddress, dropped);
        out.finish({});
        return true;
    }
    return handleRequest(req, authorization, clientAddress, out);
}

// A well-formed request without an id: run, never answered, not even with an error.
bool Dispatcher::isNotification(const QJsonObject &req)
{
    return !req.contains(QLatin1String("id")) &&
           req.value(QLatin1String("jsonrpc")).toString() == QLatin1String("2.0") &&
           req.value(QLatin1String("method")).isString();
}

// Each call of a batch on its own, in its own transaction, in order; the answers in one array,
// without those of the notifications (none at all when every call was one).
bool Dispatcher::handleBatch(const QJsonArray &calls, const QByteArray &authorization, const QString &clientAddress,
                             AnswerSink &out) const
{
    const auto refuse = [&out](const QString &message) {
        out.finish(errorBody({}, ErrorCode::InvalidRequest, message));
        return true;
    };
    if (calls.isEmpty())
        return refuse(QStringLiteral("Requisição JSON-RPC inválida."));
    if (calls.size() > MaxBatchCalls)
        return refuse(QStringLiteral("Lote com mais de %1 chamadas.").arg(MaxBatchCalls));
    QByteArray answers("[");
    for (const QJsonValue &call : calls) {
        BufferAnswer one;
        if (!call.isObject()) {
            one.finish(errorBody({}, ErrorCode::InvalidRequest, QStringLiteral("Requisição JSON-RPC inválida.")));
        } else {
            handleRequest(call.toObject(), authorization, clientAddress, one);
            if (isNotification(call.toObject()))
                continue;
        }
        if (answers.size() > 1)
            answers.append(',');
        answers.append(one.text());
    }
    if (answers.size() == 1)
        answers.clear();
    else
        answers.append(']');
    out.finish(std::move(answers));
    return true;
}

bool Dispatcher::handleRequest(const QJsonObject &req, const QByteArray &authorization, const QString &clientAddress,
                               AnswerSink &out) const
{
    const auto refuse = [&out](const QByteArray &rawId, int code, const QString &message) {
        out.finish(errorBody(rawId, code, message));
        return true;
    };
    const QByteArray rawId = rawIdOf(req.value(QLatin1String("id")));
    const QJsonValue methodValue = req.value(QLatin1String("method"));
    if (req.value(QLatin1String("jsonrpc")).toString() != QLatin1String("2.0") || !methodValue.isString())
        return refuse(rawId, ErrorCode::InvalidRequest, QStringLiteral("Requisição JSON-RPC inválida."));

    const QString methodName = methodValue.toString();
    const MethodInfo *m = m_registry.find(methodName);
    if (!m)
        return refuse(rawId, ErrorCode::MethodNotFound,
                      QStringLiteral("Método desconhecido: %1.").arg(methodName.left(100)));

    // Sessions live in the database, so the connection comes before the session check.
    QString dbError;
    QSqlDatabase db = store::threadConnection(m_dsn, &dbError);
    if (!db.isOpen()) {
        qWarning().noquote() << "database unavailable:" << dbError;
        return refuse(rawId, ErrorCode::Application,
                      QStringLiteral("Banco de dados indisponível. Tente novamente em instantes."));
    }

    Session session;
    const QString token = bearerToken(authorization);
    // A check this call leaves pending never reaches the next one.
    const auto dropCheck = qScopeGuard([&db] { store::dropPendingCheck(db); });
    if (m->needsSession) {
        std::optional<Session> s;
        try {
            s = m_sessions.touchDeferred(db, m_dsn.dialect, token);
        } catch (const MethodError &e) {
            return refuse(rawId, e.code(), e.message());
        } catch (const store::StoreError &e) {
            return refuse(rawId, ErrorCode::Application, e.message());
        }
        if (!s)
            return refuse(rawId, ErrorCode::NotAuthenticated,
                          QStringLiteral("Sessão inválida ou expirada. Entre novamente no sistema."));
        session = std::move(*s);
    }

    QVector<Arg> args;
    QString why;
    if (!decodeArgs(req.value(QLatin1String("params")), *m, &args, &why))
        return refuse(rawId, ErrorCode::InvalidParams, why);

    QElapsedTimer timer;
    timer.start();
    std::optional<CallContext> ctx;
    std::optional<Envelope> envelope;
    const auto start = [&] {
        envelope.reset();
        ctx.emplace(session.operatorCode, token, db, m_dsn.dialect, args, &m_sessions);
        ctx->setClientAddress(clientAddress);
        envelope.emplace(out, rawId, *ctx);
        ctx->setAnswerSink(&*envelope);
    };
    start();
    Result result = Result::null();
    // The register's methods run by the operator's rights, read afresh at each call, and their
    // changes go to the history with the operator and the workstation.
    const MethodRule *rule = ruleOf(m->name);
    std::optional<audit::CallScope> scope;
    if (rule)
        scope.emplace(session.operatorCode, clientAddress);
    int runs = 0;
    const auto run = [&] {
        // The first time the check goes with the call's first statement; a call made again
        // (the check refused it, or the session needed reading) checks at once, for the reason.
        if (scope && (runs++ > 0 || !deferCall(*rule, *ctx)))
            if (std::optional<QString> refused = refuseCall(*rule, *ctx))
                return Result::error(*refused, ErrorCode::Application);
        return m->handler(*ctx);
    };
    // A session confirmed at its last call is read with the call's first statement: its answer
    // stands only when that read confirms it again. Else the session is read on its own, as
    // for a new one, and the call runs again (nothing of it was stored or sent).
    const auto settled = [&] {
        try {
            store::runPendingCheck(db);
            return true;
        } catch (const store::CheckRefused &) {
            return false;
        }
    };
    try {
        for (int attempt = 0;; ++attempt) {
            bool confirmed = true;
            try {
                result = run();
                store::runPendingCheck(db);
            } catch (const store::CheckRefused &) {
                confirmed = false;
            } catch (const MethodError &) {
                if (settled())
                    throw;
                confirmed = false;
            } catch (const store::StoreError &) {
                if (settled())
                    throw;
                confirmed = false;
            }
            if (confirmed)
                break;
            store::dropPendingCheck(db);
            if (envelope->passedAny()) {
                qWarning().noquote() << "method" << m->name << "answered for a session that had ended: answer cut";
                return false;
            }
            if (attempt > 0 || !m_sessions.touch(db, m_dsn.dialect, token))
                return refuse(rawId, ErrorCode::NotAuthenticated,
                              QStringLiteral("Sessão inválida ou expirada. Entre novamente no sistema."));
            result = Result::null();
            start();
        }
    } catch (const AnswerAbandoned &) {
        qCInfo(lcCall).noquote() << m->name << "abandoned by the client after" << timer.elapsed() << "ms";
        return false;
    } catch (const MethodError &e) {
        result = Result::error(e.message(), e.code());
    } catch (const store::StoreError &e) {
        result = Result::error(e.message(), ErrorCode::Application);
    } catch (const std::exception &e) {
        qWarning().noquote() << "method" << m->name << "failed:" << e.what();
        result = Result::error(QStringLiteral("Erro interno do servidor."), ErrorCode::InternalError);
    }
    qCInfo(lcCall).noquote() << m->name << (result.isError() ? "error" : "ok") << timer.elapsed() << "ms";
    if (result.isError()) {
        if (envelope->passedAny() && !out.discard()) {
            qWarning().noquote() << "method" << m->name << "failed after part of its answer was sent: answer cut";
            return false;
        }
        out.finish(errorBody(rawId, result.errorCode(), result.errorMessage(), result.errorField()));
        return true;
    }
    if (!result.isStreamed())
        envelope->write(result.rawJson());
    envelope->finish();
    return true;
}
} // namespace qpx::rpc
