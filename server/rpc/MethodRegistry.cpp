/*
 * Builds the answers of remote methods, gives handlers checked access to their arguments, and
 * keeps the table in which methods are looked up by name. Handlers are registered through add() or
 * addPublic(), which both end in insert(); find() then serves the lookups. A handler reads its
 * arguments from the CallContext, sets by-reference values before any streaming, and returns a
 * Result. Misuse by the program, such as a wrong index, a wrong kind or a duplicate name, throws
 * std::logic_error.
 */
#include "rpc/MethodRegistry.h"
#include "wire/Json.h"

namespace qpx::rpc {

Result Result::json(QByteArray rawJson)
{
    Result r;
    r.m_json = std::move(rawJson);
    return r;
}

Result Result::string(const QString &s)
{
    return json(wire::json::quoted(s));
}

Result Result::number(double d)
{
    QByteArray out;
    wire::json::appendNumber(out, d);
    return json(out);
}

Result Result::boolean(bool b)
{
    return json(b ? "true" : "false");
}

Result Result::null()
{
    return json("null");
}

// Empties the text, whose default is "null", so no second value stands beside the one already
// written.
Result Result::streamed()
{
    Result r;
    r.m_streamed = true;
    r.m_json.clear();
    return r;
}

Result Result::error(const QString &message, int code)
{
    Result r;
    r.m_isError = true;
    r.m_code = code;
    r.m_message = message;
    return r;
}

Result Result::refusal(const QString &message, const QString &field)
{
    Result r = error(message);
    r.m_field = field;
    return r;
}

CallContext::CallContext(QString operatorCode, QString token, QSqlDatabase db, store::Dialect dialect,
                         QVector<Arg> args, SessionStore *sessions)
    : m_operator(std::move(operatorCode)), m_token(std::move(token)), m_db(std::move(db)), m_dialect(dialect),
      m_args(std::move(args)), m_sessions(sessions)
{}

const Arg &CallContext::arg(int i) const
{
    if (i < 0 || i >= m_args.size())
        throw std::logic_error("argument index out of range");
    return m_args[i];
}

// Returns the reference it was given, so the accessors hand out references into m_args that live
// as long as the context.
static const Arg &checked(const Arg &a, std::initializer_list<ArgKind> kinds)
{
    for (ArgKind k : kinds)
        if (a.kind == k)
            return a;
    throw std::logic_error("argument read as the wrong kind");
}

const QString &CallContext::str(int i) const
{
    return checked(arg(i), {ArgKind::Str, ArgKind::Ref}).text;
}
double CallContext::num(int i) const
{
    return checked(arg(i), {ArgKind::Num}).num;
}
const QDateTime &CallContext::date(int i) const
{
    return checked(arg(i), {ArgKind::Date}).date;
}
const QJsonValue &CallContext::var(int i) const
{
    return checked(arg(i), {ArgKind::Var}).var;
}

// The new value goes to m_refs and not into the argument, so str(i) still returns what the client
// sent. Setting it twice keeps the last value.
void CallContext::setRef(int i, const QString &value)
{
    checked(arg(i), {ArgKind::Ref});
    if (m_streaming)
        throw std::logic_error("ref set after the answer began");
    m_refs.insert(i, value);
}

// For the arguments Str, Ref "a", Ref "b", after setRef(2, "c"), the result is "a", "c": by
// position, without the Str.
QVector<QString> CallContext::refValues() const
{
    QVector<QString> out;
    for (int i = 0; i < m_args.size(); ++i)
        if (m_args[i].kind == ArgKind::Ref)
            out.append(m_refs.value(i, m_args[i].text));
    return out;
}

Result CallContext::stream(const std::function<void(store::PacketSink &)> &producer)
{
    if (m_streaming)
        throw std::logic_error("one streamed answer per call");
    // Set before the producer runs, so a setRef() from inside it throws whether the answer is
    // streamed or gathered. It is not reset, even if the producer throws.
    m_streaming = true;
    if (!m_answer) {
        store::BufferSink whole;
        producer(whole);
        return Result::json(std::move(whole.text()));
    }
    producer(*m_answer);
    return Result::streamed();
}

SessionStore &CallContext::sessions()
{
    if (!m_sessions)
        throw std::logic_error("no session store");
    return *m_sessions;
}

void MethodRegistry::add(const QString &name, QVector<ArgKind> kinds, Handler handler)
{
    insert({name, std::move(kinds), std::move(handler), true});
}

void MethodRegistry::addPublic(const QString &name, QVector<ArgKind> kinds, Handler handler)
{
    insert({name, std::move(kinds), std::move(handler), false});
}

static QVector<ArgKind> kindsOf(const wire::Method &method)
{
    return QVector<ArgKind>(method.kinds, method.kinds + method.argCount);
}

void MethodRegistry::add(const wire::Method &method, Handler handler)
{
    insert({method.qname(), kindsOf(method), std::move(handler), true});
}

void MethodRegistry::addPublic(const wire::Method &method, Handler handler)
{
    insert({method.qname(), kindsOf(method), std::move(handler), false});
}

// Call after all methods are registered, since it also looks for table entries left out. Faults
// are gathered first, so one run reports them together.
void MethodRegistry::requireWireTable() const
{
    QStringList faults;
    for (const MethodInfo &m : m_methods) {
        const wire::Method *known = wire::findMethod(m.name);
        // The spelling is compared as well, because find() ignores letter case and would hide a
        // difference such as "getBem" for "GetBem".
        if (!known || m.name != QLatin1String(known->name))
            faults.append(m.name + QStringLiteral(": not in the wire's table"));
        else if (m.kinds != kindsOf(*known))
            faults.append(m.name + QStringLiteral(": argument kinds differ from the wire's table"));
    }
    for (auto it = wire::methodsBegin(); it != wire::methodsEnd(); ++it)
        if (!find(QLatin1String((*it)->name)))
            faults.append(QLatin1String((*it)->name) + QStringLiteral(": in the wire's table but not registered"));
    if (!faults.isEmpty()) {
        // QHash has no fixed order; sorting keeps the message the same from run to run.
        faults.sort();
        throw std::logic_error(("method registry: " + faults.join(QStringLiteral("; "))).toStdString());
    }
}

void MethodRegistry::insert(MethodInfo info)
{
    // The lower-case key makes "GetBem" and "getbem" clash here; the registered spelling stays in
    // info.name.
    const QString key = info.name.toLower();
    if (key.isEmpty() || m_methods.contains(key))
        throw std::logic_error(("duplicate or empty method name: " + info.name).toStdString());
    if (!info.handler)
        throw std::logic_error(("method without handler: " + info.name).toStdString());
    m_methods.insert(key, std::move(info));
}

// "qpx00200.RDMBEM.GetBem" loses its prefix and is looked up as "getbem". The pointer returned
// leads into m_methods, and a later insert may move the entries, so registration must be finished
// before pointers are kept.
const MethodInfo *MethodRegistry::find(const QString &methodName) const
{
    static const QString prefix = QString::fromLatin1(ServerName) + QLatin1Char('.');
    QString shortName = methodName;
    if (shortName.startsWith(prefix, Qt::CaseInsensitive))
        shortName = shortName.mid(prefix.size());
    auto it = m_methods.constFind(shortName.toLower());
    return it == m_methods.constEnd() ? nullptr : &it.value();
}

QStringList MethodRegistry::names() const
{
    QStringList out;
    for (const MethodInfo &m : m_methods)
        out.append(m.name);
    out.sort();
    return out;
}

} // namespace qpx::rpc
