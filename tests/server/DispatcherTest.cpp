// The JSON-RPC protocol in process: authentication, request checks, argument kinds, answers.
#include "rpc/Dispatcher.h"
#include "Backend.h"
#include "TestTables.h"
#include "methods/Helpers.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace qpx;
using namespace qpx::test;

namespace {

// Adds an inactive operator and two methods to the session fixture: Echo shows how each kind of
// argument arrives, Boom throws. No login is made during preparation, so each test opens the
// sessions it needs and the SESSAO table starts without any of its own.
class DispatcherTest : public SessionMethodsTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(SessionMethodsTest::prepare());
        // BIA shares ANA's password, so her inactive status is the only reason left for refusing
        // her.
        addOperator(m_db, "BIA", "Bia Lima", m_secret, "I");
        // Echoes every kind back, and writes the by-reference string.
        m_registry.add(
            "Echo", {rpc::ArgKind::Str, rpc::ArgKind::Ref, rpc::ArgKind::Date, rpc::ArgKind::Num, rpc::ArgKind::Var},
            [](rpc::CallContext &ctx) {
                // Joins the incoming by-reference value with the first argument: "in" and "x" give
                // "in+x". This shows that a ref is both read and written.
                ctx.setRef(1, ctx.str(1) + "+" + ctx.str(0));
                QJsonObject o{{"str", ctx.str(0)},
                              {"date", ctx.date(2).isValid() ? ctx.date(2).toString(Qt::ISODate) : QJsonValue()},
                              {"num", ctx.num(3)},
                              {"var", ctx.var(4)},
                              {"op", ctx.operatorCode()}};
                return rpc::Result::json(QJsonDocument(o).toJson(QJsonDocument::Compact));
            });
        // The exception text is a marker that a later test searches for in the answer.
        m_registry.add("Boom", {},
                       [](rpc::CallContext &) -> rpc::Result { throw std::runtime_error("secret detail"); });
    }

    // Returns the raw answer, so that refused logins can be examined as well as successful ones.
    QByteArray login(const QString &op, const QString &pw) { return dispatched(Module).loginAnswer(op, pw); }
    // Each call logs in anew, so a test that needs one session throughout keeps the result in a
    // variable.
    QByteArray token() { return tokenIn(login("ANA", m_secret)); }
};

TEST_P(DispatcherTest, LoginAnswersTokenOperatorAndName)
{
    const QJsonObject r = parseChecked(login("ana", m_secret)); // code typed in lower case
    const QJsonObject v = r["result"].toObject()["value"].toObject();
    // The answer has the code as stored, not as typed.
    EXPECT_EQ(v["operator"].toString(), "ANA");
    EXPECT_EQ(v["name"].toString(), "Ana Souza");
    // Each base64 character holds 6 bits, so 256 bits need 43 characters without padding: 42 would
    // hold only 252.
    EXPECT_GE(v["token"].toString().size(), 43); // 256 bits in base64url
    EXPECT_EQ(r["id"].toInt(), 1);
    // Uses the token at once: Ping answers the operator of the session, which proves that the
    // token belongs to ANA.
    const QByteArray ping = call("Ping", "[]", v["token"].toString().toLatin1());
    EXPECT_EQ(parseChecked(ping)["result"].toObject()["value"].toString(), "ANA") << ping.toStdString();
}

TEST_P(DispatcherTest, LoginRefusalsLookAlike)
{
    // Wrong password, unknown operator, empty code, inactive operator, empty password and a code
    // with quotes in it must give the same error code and text. A difference would tell the caller
    // which operators exist.
    const struct {
        const char *op;
        QString pw;
    } cases[] = {{"ANA", "wrong"}, {"NOBODY", m_secret},        {"", m_secret}, {"BIA", m_secret} /* inactive */,
                 {"ANA", ""},      {"ANA' OR '1'='1", m_secret}};
    for (const auto &c : cases) {
        const QByteArray r = login(c.op, c.pw);
        EXPECT_EQ(errorCode(r), rpc::ErrorCode::Application) << c.op;
        EXPECT_EQ(errorText(r), QString("Operador ou senha inválidos.")) << c.op;
        EXPECT_FALSE(r.contains("token")) << c.op;
    }
    // No login in this test succeeds, so a single row would mean that a refused one had opened a
    // session.
    EXPECT_EQ(value("SELECT COUNT(*) FROM SESSAO").toInt(), 0);
}

TEST_P(DispatcherTest, CallsWithoutValidSessionAreRefused)
{
    const QByteArray good = token();
    // No token, an invented one, and a real one with a character added: a token has to match
    // whole, not just by its beginning.
    for (const QByteArray &t : {QByteArray(), QByteArray("forged-token"), good + "x"})
        EXPECT_EQ(errorCode(call("Ping", "[]", t)), rpc::ErrorCode::NotAuthenticated) << t.toStdString();
    // A token sent without the Bearer scheme does not count.
    EXPECT_EQ(errorCode(m_dispatcher->handle(rpcBody("Ping", "[]"), good)), rpc::ErrorCode::NotAuthenticated);

    // The same token is refused straight after the logout, so the session ends on the server and
    // not merely at the client.
    EXPECT_FALSE(parseChecked(call("Logout", "[]", good)).contains("error"));
    EXPECT_EQ(errorCode(call("Ping", "[]", good)), rpc::ErrorCode::NotAuthenticated);
}

TEST_P(DispatcherTest, MalformedRequestsGetStandardErrors)
{
    const QByteArray t = token();
    // All bodies are sent with a valid session, so the code reflects the body and not the login.
    // Text that is not JSON is a parse error; JSON without "jsonrpc" or with a numeric method is
    // an invalid request; an object in place of the params array is invalid params.
    const struct {
        QByteArray body;
        int code;
    } cases[] = {
        {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":", rpc::ErrorCode::ParseError},
        {"", rpc::ErrorCode::ParseError},
        {"\xff\xfe garbage", rpc::ErrorCode::ParseError},
        {"{\"id\":1,\"method\":\"Ping\",\"params\":[]}", rpc::ErrorCode::InvalidRequest},
        {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":5}", rpc::ErrorCode::InvalidRequest},
        {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"QPX00200.rdmBem.NaoExiste\",\"params\":[]}",
         rpc::ErrorCode::MethodNotFound},
        {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"Ping\",\"params\":{\"a\":1}}", rpc::ErrorCode::InvalidParams},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorCode(m_dispatcher->handle(c.body, "Bearer " + t)), c.code) << c.body.toStdString();
}

// Uses EXPECT because the ASSERT macros need a function that returns void. When parsing fails the
// array comes back empty, and the caller's size check then stops the test.
QJsonArray parseArray(const QByteArray &body)
{
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(body, &e);
    EXPECT_EQ(e.error, QJsonParseError::NoError) << body.toStdString();
    EXPECT_TRUE(d.isArray()) << body.toStdString();
    return d.array();
}

QByteArray request(const QByteArray &id, const QByteArray &method, const QByteArray &params = "[]")
{
    // A null id leaves the member out, which makes the call a notification. Otherwise the id is
    // inserted as raw JSON, so a string id must bring its own quotes, and the text "null" gives a
    // request whose id is null.
    return "{\"jsonrpc\":\"2.0\"" + (id.isNull() ? QByteArray() : ",\"id\":" + id) + ",\"method\":\"" + method +
           "\",\"params\":" + params + "}";
}

TEST_P(DispatcherTest, BatchesAreAnsweredCallByCallInOrder)
{
    const QByteArray t = "Bearer " + token();
    // Every element that is not a request gets its own error; an empty batch one error.
    const QJsonArray three = parseArray(m_dispatcher->handle("[1,2,3]", t));
    ASSERT_EQ(three.size(), 3);
    // The elements are bare numbers with no id to repeat, so each error carries a null one.
    for (const QJsonValue &a : three) {
        EXPECT_EQ(a["error"]["code"].toInt(), rpc::ErrorCode::InvalidRequest);
        EXPECT_TRUE(a["id"].isNull());
    }
    EXPECT_EQ(errorCode(m_dispatcher->handle("[]", t)), rpc::ErrorCode::InvalidRequest);

    // Answers in the order of the calls, by their ids; the notification's left out; an unknown
    // method and a malformed call refused on their own without touching the others.
    const QByteArray batch = "[" + request("1", "Ping") + "," + request({}, "Ping") + "," +
                             request("\"b\"", "QPX00200.rdmBem.NaoExiste") + ",{\"foo\":1}," + request("3", "Ping") +
                             "]";
    const QJsonArray answers = parseArray(m_dispatcher->handle(batch, t));
    // Five elements give four answers, as the notification in second place has none. The answers
    // after it therefore sit one index lower than their calls.
    ASSERT_EQ(answers.size(), 4) << QJsonDocument(answers).toJson().toStdString();
    EXPECT_EQ(answers[0]["id"].toInt(), 1);
    EXPECT_EQ(answers[0]["result"]["value"].toString(), "ANA");
    EXPECT_EQ(answers[1]["id"].toString(), "b");
    EXPECT_EQ(answers[1]["error"]["code"].toInt(), rpc::ErrorCode::MethodNotFound);
    EXPECT_TRUE(answers[2]["id"].isNull());
    EXPECT_EQ(answers[2]["error"]["code"].toInt(), rpc::ErrorCode::InvalidRequest);
    EXPECT_EQ(answers[3]["id"].toInt(), 3);
    EXPECT_EQ(answers[3]["result"]["value"].toString(), "ANA");

    // Each call is applied before the next one runs: a logout ends the session for the rest.
    const QJsonArray ended = parseArray(m_dispatcher->handle(
        "[" + request("1", "Ping") + "," + request("2", "Logout") + "," + request("3", "Ping") + "]", t));
    ASSERT_EQ(ended.size(), 3);
    EXPECT_EQ(ended[0]["result"]["value"].toString(), "ANA");
    EXPECT_FALSE(ended[1].toObject().contains("error"));
    // The token was good when the batch arrived and the first Ping was answered. This refusal
    // shows that the session is checked again for each call.
    EXPECT_EQ(ended[2]["error"]["code"].toInt(), rpc::ErrorCode::NotAuthenticated);
}

TEST_P(DispatcherTest, NotificationsRunAndAreNeverAnswered)
{
    const QByteArray t = "Bearer " + token();
    // Not even a failing one, alone or in a batch of notifications.
    EXPECT_EQ(m_dispatcher->handle(request({}, "QPX00200.rdmBem.NaoExiste"), t), QByteArray());
    // The answer is empty, not "[]", although one of the two calls throws.
    EXPECT_EQ(m_dispatcher->handle("[" + request({}, "Ping") + "," + request({}, "Boom") + "]", t), QByteArray());
    // The session still works after the exception thrown by Boom.
    ASSERT_EQ(parseChecked(m_dispatcher->handle(request("1", "Ping"), t))["result"].toObject()["value"].toString(),
              "ANA");
    // A null id is an id: that request is answered.
    EXPECT_EQ(parseChecked(m_dispatcher->handle(request("null", "Ping"), t))["result"].toObject()["value"].toString(),
              "ANA");

    // It did run: the logout sent as a notification ended the session.
    EXPECT_EQ(m_dispatcher->handle(request({}, "Logout"), t), QByteArray());
    // The logout gave no answer, so its effect on the session is the only evidence that it ran.
    EXPECT_EQ(errorCode(m_dispatcher->handle(request("2", "Ping"), t)), rpc::ErrorCode::NotAuthenticated);
}

TEST_P(DispatcherTest, ABatchLargerThanTheLimitIsRefusedWhole)
{
    QByteArray batch = "[";
    // The loop includes its upper bound, so the batch holds MaxBatchCalls + 1 requests, the
    // smallest size that is refused.
    for (qsizetype i = 0; i <= rpc::Dispatcher::MaxBatchCalls; ++i)
        batch += (i ? "," : "") + request(QByteArray::number(i), "Ping");
    // The answer is a single error object, not an array with one error for each call.
    const QByteArray answer = m_dispatcher->handle(batch + "]", "Bearer " + token());
    EXPECT_EQ(errorCode(answer), rpc::ErrorCode::InvalidRequest) << answer.left(200).toStdString();
}

TEST_P(DispatcherTest, ArgumentCountAndKindsAreCheckedBeforeTheMethodRuns)
{
    const QByteArray t = token();
    // Must succeed first: each bad list below departs from it in one respect, so the refusal can
    // only come from that.
    const QByteArray good = R"([{"str":"a"},{"ref":"r"},{"date":null},{"num":2},{"var":null}])";
    ASSERT_FALSE(parseChecked(call("Echo", good, t)).contains("error"));
    const QByteArray bad[] = {
        R"([{"str":"a"},{"ref":"r"},{"date":null},{"num":2}])",                       // one short
        R"([{"str":"a"},{"ref":"r"},{"date":null},{"num":2},{"var":1},{"str":"x"}])", // one more
        R"([{"ref":"a"},{"ref":"r"},{"date":null},{"num":2},{"var":null}])",          // ref for str
        R"([{"str":1},{"ref":"r"},{"date":null},{"num":2},{"var":null}])",            // number as str
        R"([{"str":"a"},{"ref":"r"},{"date":"31/12/2024"},{"num":2},{"var":null}])",  // not ISO
        R"([{"str":"a"},{"ref":"r"},{"date":null},{"num":"2"},{"var":null}])",        // text as num
        R"([{"str":"a","num":1},{"ref":"r"},{"date":null},{"num":2},{"var":null}])",  // two keys
        R"(["a",{"ref":"r"},{"date":null},{"num":2},{"var":null}])",                  // bare value
    };
    for (const QByteArray &p : bad)
        EXPECT_EQ(errorCode(call("Echo", p, t)), rpc::ErrorCode::InvalidParams) << p.toStdString();
}

TEST_P(DispatcherTest, AnswerCarriesRefsBeforeValue)
{
    const QByteArray r = call(
        "qpx00200.rdmbem.echo", // names match in any letter case
        R"([{"str":"x\"y"},{"ref":"in"},{"date":"2024-02-29T10:20:30"},{"num":1.5},{"var":{"k":[1,null]}}])", token());
    // The order is checked in the raw text because a parsed QJsonObject does not keep the order in
    // which members arrived.
    const int refsAt = r.indexOf("\"refs\""), valueAt = r.indexOf("\"value\"");
    ASSERT_GE(refsAt, 0) << r.toStdString();
    EXPECT_LT(refsAt, valueAt);
    const QJsonObject res = parseChecked(r)["result"].toObject();
    // "in" plus "+" plus x"y. The quote inside the string checks the escaping in both directions.
    EXPECT_EQ(res["refs"].toArray(), QJsonArray({"in+x\"y"}));
    const QJsonObject v = res["value"].toObject();
    EXPECT_EQ(v["str"].toString(), "x\"y");
    EXPECT_EQ(v["date"].toString(), "2024-02-29T10:20:30");
    EXPECT_EQ(v["num"].toDouble(), 1.5);
    EXPECT_EQ(v["var"].toObject()["k"].toArray(), QJsonArray({1, QJsonValue()}));
    EXPECT_EQ(v["op"].toString(), "ANA");
}

// Parsing multiplies a body's size in memory, so a large one is parsed only for a session.
TEST_P(DispatcherTest, LargeBodyIsParsedOnlyForAValidSession)
{
    const QByteArray t = token();
    // The padding alone is as long as the limit, so whatever is put around it takes the body over.
    const QByteArray pad(rpc::Dispatcher::SessionlessBodyLimit, 'x');
    const QByteArray params = R"([{"str":"a"},{"ref":"r"},{"date":null},{"num":2},{"var":")" + pad + R"("}])";
    // Refused before parsing: even the public login and a malformed body get no further.
    const QByteArray bigLogin = rpcBody("Login", R"([{"str":"ANA"},{"str":")" + pad + R"("}])");
    // "[" followed by the padding is not valid JSON. Had it been parsed, the code would be
    // ParseError, so NotAuthenticated shows that the session check came first.
    for (const QByteArray &body : {bigLogin, QByteArray("[" + pad), rpcBody("Echo", params)})
        for (const QByteArray &auth : {QByteArray(), QByteArray("Bearer forged-token")})
            EXPECT_EQ(errorCode(m_dispatcher->handle(body, auth)), rpc::ErrorCode::NotAuthenticated)
                << body.left(40).toStdString() << " | " << auth.toStdString();
    // The same Echo arguments pass with a real token, and the size check shows that the long
    // string arrived uncut.
    const QByteArray ok = call("Echo", params, t);
    EXPECT_EQ(parseChecked(ok)["result"].toObject()["value"].toObject()["var"].toString().size(), pad.size());
}

TEST_P(DispatcherTest, UnexpectedFailureIsInternalErrorWithoutDetail)
{
    const QByteArray r = call("Boom", "[]", token());
    // The caller learns only that something failed inside; the exception's text must not reach the
    // answer.
    EXPECT_EQ(errorCode(r), rpc::ErrorCode::InternalError);
    EXPECT_FALSE(r.contains("secret detail"));
}

// Runs the tests above for the backends; the registry test below needs no database and is a plain
// TEST.
QPX_BACKENDS(DispatcherTest);

TEST(MethodRegistry, RefusesDuplicateNamesInAnyCase)
{
    rpc::MethodRegistry r;
    r.add("GetBem", {}, [](rpc::CallContext &) { return rpc::Result::null(); });
    // The names differ only in letter case. As lookup ignores case, a second entry would be
    // ambiguous, so add throws instead of replacing the first.
    EXPECT_THROW(r.add("getbem", {}, [](rpc::CallContext &) { return rpc::Result::null(); }), std::logic_error);
    // The method was added by its bare name but is found under this prefix. The same name behind
    // another prefix is not matched.
    EXPECT_NE(r.find("QPX00200.rdmBem.GETBEM"), nullptr);
    EXPECT_EQ(r.find("OUTRO.rdmX.GetBem"), nullptr);
}

} // namespace
