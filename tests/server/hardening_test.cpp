// The server against hostile or unlucky callers: password guessing, NUL characters, numbers
// beyond range on the wire, sessions that must end with a password change or a deactivation,
// and the SQLite file's permissions.
#include "Backend.h"
#include "RpcJson.h"
#include "TestTables.h"
#include "rpc/Dispatcher.h"
#include "rpc/HttpServer.h"
#include "rpc/LoginThrottle.h"
#include "wire/ChangeSet.h"
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace qpx;
using namespace qpx::test;

namespace {

// The answer to a login whose password was checked and found wrong, the same for a code that does
// not exist. Tests count it to tell a guess that was checked from one turned away with the wait
// message.
const QString Refused = "Operador ou senha inválidos.";

// ---------------------------------------------------------------- the throttle's rule

TEST(LoginThrottle, FreeFailuresThenADoublingWaitUpToTheCap)
{
    // The throttle reads the time through the lambda, which captures now by reference, so moving
    // now forward is all it takes to let a wait run out.
    rpc::LoginThrottle t;
    QDateTime now(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);
    t.setClockForTesting([&] { return now; });
    for (int i = 0; i < rpc::LoginThrottle::FreeFailuresPerOperator; ++i) {
        EXPECT_EQ(t.waitSecs("ANA", {}), 0) << i;
        rpc::LoginThrottle::Attempt a = t.begin("ANA", {});
        EXPECT_EQ(a.waitSecs(), 0) << i;
        a.failed();
    }
    // The wait after the last free failure and after each one beyond, counted from it.
    const qint64 waits[] = {1, 2, 4, 8, 16, 32, 60, 60, 60};
    for (qint64 wait : waits) {
        EXPECT_EQ(t.waitSecs("ana ", {}), wait) << "code matched in any case";
        // Leaves one millisecond of the wait. The answer is still 1, so a remaining fraction of a
        // second is rounded up and a caller told 0 can really go ahead.
        now = now.addMSecs(wait * 1000 - 1);
        EXPECT_EQ(t.waitSecs("ANA", {}), 1) << "a millisecond before the end of the wait of " << wait;
        // This refused attempt is dropped without a result and must not lengthen the wait: one
        // millisecond later the operator is admitted again.
        EXPECT_EQ(t.begin("ANA", {}).waitSecs(), 1) << "refused within the wait of " << wait;
        now = now.addMSecs(1);
        EXPECT_EQ(t.waitSecs("ANA", {}), 0);
        rpc::LoginThrottle::Attempt a = t.begin("ANA", {});
        EXPECT_EQ(a.waitSecs(), 0) << "admitted after the wait of " << wait;
        a.failed();
    }
    EXPECT_EQ(t.waitSecs("BIA", {}), 0) << "another operator is not slowed";
    // Steps past the 60-second wait left by the last failure, since an attempt begun within it
    // would be refused and its success would not count.
    now = now.addSecs(rpc::LoginThrottle::MaxDelaySecs);
    t.begin("ANA", {}).succeeded();
    EXPECT_EQ(t.waitSecs("ANA", {}), 0);
    for (int i = 0; i < rpc::LoginThrottle::FreeFailuresPerOperator; ++i)
        t.begin("ANA", {}).failed();
    EXPECT_EQ(t.waitSecs("ANA", {}), 1) << "a success starts the count anew";

    // Counts are forgotten a while after the last failure.
    for (int i = 0; i < 5; ++i) {
        // Failures are spaced by the longest wait, so each one is admitted whatever the count has
        // reached.
        t.begin("RUI", {}).failed();
        now = now.addSecs(rpc::LoginThrottle::MaxDelaySecs);
    }
    // Takes back the loop's last step, putting the clock at the moment of the fifth failure, where
    // its wait has just begun.
    now = now.addSecs(-rpc::LoginThrottle::MaxDelaySecs);
    EXPECT_GT(t.waitSecs("RUI", {}), 0);
    // Exactly ForgetAfterSecs after the last failure. Had the old count survived, the next failure
    // would be the sixth and would bring a wait.
    now = now.addSecs(rpc::LoginThrottle::ForgetAfterSecs);
    t.begin("RUI", {}).failed();
    EXPECT_EQ(t.waitSecs("RUI", {}), 0) << "a failure after the quiet period starts a new count";
}

TEST(LoginThrottle, OneAddressTryingManyOperatorsIsSlowedToo)
{
    rpc::LoginThrottle t;
    QDateTime now(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);
    t.setClockForTesting([&] { return now; });
    for (int i = 0; i < rpc::LoginThrottle::FreeFailuresPerAddress; ++i) {
        EXPECT_EQ(t.waitSecs(QString("OP%1").arg(i), "10.0.0.7"), 0) << i;
        // Each failure is for a different operator, so no operator's count gets beyond one and the
        // wait that follows can come from the address alone.
        t.begin(QString("OP%1").arg(i), "10.0.0.7").failed();
    }
    EXPECT_EQ(t.waitSecs("NOVO", "10.0.0.7"), 1);
    EXPECT_EQ(t.begin("NOVO", "10.0.0.7").waitSecs(), 1);
    EXPECT_EQ(t.waitSecs("NOVO", "10.0.0.8"), 0) << "another address is not slowed";

    // The address's own valid login clears its operator's count, not the address's.
    now = now.addSecs(1);
    t.begin("OP1", "10.0.0.7").succeeded();
    EXPECT_EQ(t.waitSecs("OP1", {}), 0);
    t.begin("NOVO", "10.0.0.7").failed();
    // The failure after the free ones gives the second step of the doubling, 2 seconds. Had the
    // success of OP1 cleared the address's count, this failure would have been a free one and the
    // wait 0.
    EXPECT_EQ(t.waitSecs("NOVO", "10.0.0.7"), 2) << "the address's failures are still counted";
}

// Attempts begun at once from many threads, each resolved after a password check's time.
struct Burst {
    int admitted = 0, refused = 0;
};
Burst burst(rpc::LoginThrottle &t, int attempts, bool passwordRight, const std::function<QString(int)> &address)
{
    // ready is a starting gate: each thread adds itself and spins until all have arrived, so the
    // calls to begin() fall as close together as possible.
    std::atomic<int> admitted{0}, refused{0}, ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < attempts; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready < attempts)
                std::this_thread::yield();
            rpc::LoginThrottle::Attempt a = t.begin("ANA", address(i));
            // A refused attempt has nothing to resolve, so the thread leaves without calling
            // succeeded() or failed().
            if (a.waitSecs() > 0) {
                ++refused;
                return;
            }
            ++admitted;
            // Holds the attempt open while the others call begin(), so the throttle has to decide
            // about them before this result is known. Even eight in a row take about 240 ms, well
            // within the first wait of one second on the real clock used here.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            passwordRight ? a.succeeded() : a.failed();
        });
    for (std::thread &th : threads)
        th.join();
    return {admitted, refused};
}

TEST(LoginThrottle, AttemptsAtTheSameInstantAreCheckedNoMoreThanTheRuleAllows)
{
    rpc::LoginThrottle wrong;
    // Each guess comes from an address of its own, so the operator's count is the one that can
    // refuse.
    const Burst guesses = burst(wrong, 8, false, [](int i) { return QString("10.0.0.%1").arg(i); });
    EXPECT_EQ(guesses.admitted, rpc::LoginThrottle::FreeFailuresPerOperator);
    EXPECT_EQ(guesses.refused, 8 - rpc::LoginThrottle::FreeFailuresPerOperator);

    rpc::LoginThrottle fromOneAddress;
    // Brings the address to one failure short of its limit under other operators' codes, leaving
    // ANA's own count at zero.
    for (int i = 0; i < rpc::LoginThrottle::FreeFailuresPerAddress - 1; ++i)
        fromOneAddress.begin(QString("OP%1").arg(i), "10.0.0.7").failed();
    // The first attempt admitted takes the last free place, and its failure starts the address's
    // wait, which refuses the other five.
    const Burst last = burst(fromOneAddress, 6, false, [](int) { return QString("10.0.0.7"); });
    EXPECT_EQ(last.admitted, 1) << "one free place left at the address";

    // Right passwords all go through: each waits for the one ahead of it, none is refused.
    rpc::LoginThrottle right;
    const Burst logins = burst(right, 8, true, [](int) { return QString("10.0.0.9"); });
    EXPECT_EQ(logins.admitted, 8);
    EXPECT_EQ(logins.refused, 0);
}

// ---------------------------------------------------------------- through the dispatcher

class HardeningDispatchTest : public SessionMethodsTest {
protected:
    QByteArray login(const QString &op, const QString &pw, const QString &address = "192.0.2.1")
    {
        return dispatched().loginAnswer(op, pw, address);
    }
};

TEST_P(HardeningDispatchTest, GuessingIsSlowedAndTheRightPasswordWaitsToo)
{
    // Each of these guesses must get the wrong-password answer, which shows that it was checked
    // and not held back early.
    for (int i = 0; i < rpc::LoginThrottle::FreeFailuresPerOperator; ++i)
        EXPECT_EQ(errorText(login("ANA", "errada" + QString::number(i))), Refused);
    // The right password gets the same wait message as a wrong one, so during a wait the answer
    // does not reveal that a guess has hit.
    const QString waiting = errorText(login("ANA", m_secret));
    EXPECT_EQ(waiting, rpc::LoginThrottle::waitMessage(1)) << waiting.toStdString();
    EXPECT_TRUE(tokenIn(login("ANA", m_secret)).isEmpty()) << "still within the wait";
}

TEST_P(HardeningDispatchTest, AnAddressSprayingCodesIsNotLetOffByItsOwnValidLogins)
{
    // 40 made-up codes, 3 guesses each, with the caller's own valid login after every 9 guesses.
    const QString address = "198.51.100.4";
    int checked = 0, guesses = 0;
    for (int code = 0; code < 40; ++code)
        for (int guess = 0; guess < 3; ++guess) {
            // Counts the guesses whose password was really checked; those answered with the wait
            // message are left out.
            if (errorText(login(QString("X%1").arg(code), "errada" + QString::number(guess), address)) == Refused)
                ++checked;
            if (++guesses % 9 == 0)
                login("ANA", m_secret, address);
        }
    // The rule lets ten through; a second more may pass on a slow machine, not a hundred.
    EXPECT_GE(checked, rpc::LoginThrottle::FreeFailuresPerAddress);
    // After the free failures, the next guess gets through a second later and another two seconds
    // after that, then the wait is four. The margin of 2 therefore covers a run of several
    // seconds.
    EXPECT_LE(checked, rpc::LoginThrottle::FreeFailuresPerAddress + 2);
    // Only the start of the message is compared, since the wait may have grown beyond one second
    // by now.
    EXPECT_EQ(errorText(login("X0", "errada", address)).left(30), rpc::LoginThrottle::waitMessage(1).left(30));
}

TEST_P(HardeningDispatchTest, APasswordWithANulCharacterNeverLogsIn)
{
    // Stores the hash of a known short password directly, so the attempts below differ from it by
    // nothing but the NUL.
    sql("UPDATE OPERADOR SET HASHSENHA = ? WHERE CDOPERADOR = 'ANA'", {rpc::password::hash("pw")});
    // Code that treats the password as a C string would stop at the NUL and see "pw", the right
    // password.
    EXPECT_EQ(errorText(login("ANA", QString("pw") + QChar(0))), Refused);
    EXPECT_EQ(errorText(login("ANA", QString("p") + QChar(0) + "w")), Refused);
    EXPECT_FALSE(rpc::password::acceptable(QString("pw") + QChar(0)));
    // The two refusals above must stay within the free failures, or this login would get the wait
    // message instead.
    EXPECT_FALSE(tokenIn(login("ANA", "pw")).isEmpty()) << "the password itself still works";
}

TEST_P(HardeningDispatchTest, NumbersBeyondRangeGetAnAnswerNotUndefinedBehaviour)
{
    // Ids come back as a double would hold them. 1e19 is above the largest 64-bit signed integer,
    // about 9.22e18, so converting it to one would be undefined. 9007199254740993 is 2^53 + 1,
    // which a double cannot hold, so it returns as 9007199254740992. Smaller whole numbers come
    // back without an exponent and 2.5 keeps its fraction.
    const struct {
        const char *id;
        const char *answered;
    } ids[] = {
        {"1e300", "1e+300"}, {"-1e300", "-1e+300"}, {"1e19", "1e+19"}, {"9007199254740993", "9007199254740992"},
        {"12", "12"},        {"-7", "-7"},          {"2.5", "2.5"},
    };
    for (const auto &c : ids) {
        // The request is put together as text so that the id reaches the parser exactly as spelled
        // in the table.
        const QByteArray body =
            QByteArray("{\"jsonrpc\":\"2.0\",\"id\":") + c.id + ",\"method\":\"Ping\",\"params\":[]}";
        const QByteArray answer = m_dispatcher->handle(body, {});
        // The comma after the id makes the match cover the whole number: 12 would not be found in
        // 123.
        EXPECT_TRUE(answer.contains(QByteArray("\"id\":") + c.answered + ",")) << c.id << " → " << answer.toStdString();
        EXPECT_EQ(errorCode(answer), rpc::ErrorCode::NotAuthenticated);
    }
}

QPX_BACKENDS(HardeningDispatchTest);

// Logins sent at the same instant over the network, each on a connection and a worker of its own.
class ConcurrentLoginTest : public SessionMethodsTest {
protected:
    void prepare() override
    {
        // A failed ASSERT in a called function returns from that function only. The wrapper makes
        // prepare() stop as well, so the HTTP server is not started on a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(SessionMethodsTest::prepare());
        rpc::HttpOptions options;
        // One worker for each of the eight logins sent together; with fewer, some would queue and
        // not overlap.
        options.threads = 8;
        ASSERT_NO_FATAL_FAILURE(startHttp(options));
    }
    // The error message of each of n logins of op sent at once.
    QStringList atOnce(int n, const QString &op, const QString &password)
    {
        // Sized before the threads start, so each one writes to its own element and the list does
        // not grow while they run.
        QStringList answers(n);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i] {
                ++ready;
                while (ready < n)
                    std::this_thread::yield();
                QByteArray answer;
                httpLogin(m_http->port(), op, password, &answer);
                // A login that succeeds has no error message and leaves an empty string.
                answers[i] = errorText(answer);
            });
        for (std::thread &t : threads)
            t.join();
        return answers;
    }
};

TEST_P(ConcurrentLoginTest, GuessesSentTogetherAreCheckedOnlyAsOftenAsOneAfterAnother)
{
    // An unknown code: its answer takes a whole password check, so the guesses overlap.
    const QStringList answers = atOnce(8, "INTRUSO", "errada");
    EXPECT_EQ(answers.count(Refused), rpc::LoginThrottle::FreeFailuresPerOperator) << answers.join(" | ").toStdString();
    // Matches by part of the message, so the number of seconds each refused caller was told does
    // not matter.
    EXPECT_EQ(answers.filter("Muitas tentativas").size(), 8 - rpc::LoginThrottle::FreeFailuresPerOperator)
        << answers.join(" | ").toStdString();

    // The right password sent by several at once is not taken for guessing.
    const QStringList right = atOnce(6, "ANA", m_secret);
    EXPECT_EQ(right.count(QString()), 6) << right.join(" | ").toStdString();
}

QPX_BACKENDS(ConcurrentLoginTest);

TEST(ChangeSetDecoding, SizesBeyondRangeAndRepeatedNamesAreRefused)
{
    // A size must be a number, not negative and within range: the string "9" is refused and not
    // converted. Field names are compared without regard to case, so "A" and "a" are the same
    // name.
    const struct {
        const char *json;
        const char *error;
    } cases[] = {
        {R"({"fields":[{"name":"A","type":"String","size":1e19}],"changes":[]})", "tamanho inválido no campo A"},
        {R"({"fields":[{"name":"A","type":"String","size":-1}],"changes":[]})", "tamanho inválido no campo A"},
        {R"({"fields":[{"name":"A","type":"String","size":"9"}],"changes":[]})", "tamanho inválido no campo A"},
        {R"({"fields":[{"name":"A","type":"String"},{"name":"a","type":"Float"}],"changes":[]})", "campo A repetido"},
    };
    for (const auto &c : cases) {
        wire::ChangeSet set;
        QString error;
        EXPECT_FALSE(wire::ChangeSet::decode(QJsonDocument::fromJson(c.json).object(), &set, &error)) << c.json;
        EXPECT_TRUE(error.contains(c.error)) << c.json << " → " << error.toStdString();
    }
}

TEST(ChangeSetDecoding, ALargeSetIsDecodedWhole)
{
    // 40,000 fields: once quadratic in the number of fields.
    constexpr int FieldCount = 40000;
    // The two arrays grow in step: the value at position i of the row belongs to field i.
    QJsonArray fields, row;
    for (int i = 0; i < FieldCount; ++i) {
        fields.append(QJsonObject{{"name", QString("F%1").arg(i)}, {"type", "String"}, {"size", 10}});
        row.append(QString::number(i));
    }
    const QJsonObject value{{"fields", fields}, {"changes", QJsonArray{QJsonObject{{"op", "insert"}, {"new", row}}}}};
    wire::ChangeSet set;
    QString error;
    ASSERT_TRUE(wire::ChangeSet::decode(value, &set, &error)) << error.toStdString();
    ASSERT_EQ(set.fields.size(), FieldCount);
    // The lookup ignores case as well: "f39999" finds F39999.
    EXPECT_EQ(set.indexOf("f39999"), FieldCount - 1);
    EXPECT_EQ(set.changes[0].newValues[FieldCount - 1].toString(), "39999");

    // Repeats F123 in another case, some 40,000 places after the first, so the check has to cover
    // the whole list.
    fields.append(QJsonObject{{"name", "f123"}, {"type", "String"}});
    // The row gets a value for the extra field too, so the repeated name is the one thing wrong
    // with the set.
    row.append("x");
    EXPECT_FALSE(wire::ChangeSet::decode(
        QJsonObject{{"fields", fields}, {"changes", QJsonArray{QJsonObject{{"op", "insert"}, {"new", row}}}}}, &set,
        &error));
    EXPECT_TRUE(error.contains("campo F123 repetido")) << error.toStdString();
}

// ---------------------------------------------------------------- sessions end at once

// Two server processes on one database, ANA logged in on the first.
class OperatorSessionEndTest : public ServedTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
        addOperator(m_db, "ANA", "Ana Souza", m_secret);
        m_methodPrefix.clear();
        for (ServerProcess *s : {&m_a, &m_b})
            ASSERT_NO_FATAL_FAILURE(startServer(*s, 2));
        m_token = login("ANA", &m_a);
        ASSERT_FALSE(m_token.isEmpty());
        // The token was issued by the first process and must be accepted by the second before the
        // tests can show that it ends on both.
        ASSERT_TRUE(works(m_a) && works(m_b));
    }
    // True if the process answers Ping with the operator's code for the current m_token; an error
    // answer gives false.
    bool works(const ServerProcess &s) const
    {
        return resultValue(parseChecked(served(&s).send("Ping", "[]", m_token))) == "ANA";
    }

    // Another name for the base class's server, so the helpers that use m_server act on the first
    // process. Only m_b is an additional one.
    ServerProcess &m_a = m_server;
    ServerProcess m_b;
};

TEST_P(OperatorSessionEndTest, APasswordChangeEndsTheOperatorsSessionsOnEveryProcess)
{
    const QString fresh = rpc::password::generate(14);
    QString error;
    // The change is given the database, not either running server, so both have to learn of it
    // from what is stored there.
    ASSERT_TRUE(ServerProcess::setPassword(m_dsnText, "ANA", fresh, &error)) << error.toStdString();
    EXPECT_FALSE(works(m_a));
    EXPECT_FALSE(works(m_b));
    EXPECT_TRUE(httpLogin(m_b.port(), "ANA", m_secret).isEmpty());
    // works() sends m_token, so it has to be replaced. The new session is taken on the second
    // process and then tried on both.
    m_token = httpLogin(m_b.port(), "ANA", fresh);
    EXPECT_TRUE(works(m_a) && works(m_b)) << "a session taken with the new password works";
}

TEST_P(OperatorSessionEndTest, DeactivationEndsTheOperatorsSessionsOnEveryProcess)
{
    sql("UPDATE OPERADOR SET IDOPERATIVO = 'I' WHERE CDOPERADOR = 'ANA'");
    // The process that did not issue the token is asked first, so it cannot depend on the other
    // having noticed the deactivation.
    EXPECT_FALSE(works(m_b));
    EXPECT_FALSE(works(m_a));
    sql("UPDATE OPERADOR SET IDOPERATIVO = 'A' WHERE CDOPERADOR = 'ANA'");
    // Looking at IDOPERATIVO alone would let the token work again here. The session has to be gone
    // for good, and the count of SESSAO rows below confirms it.
    EXPECT_FALSE(works(m_a)) << "reactivation does not bring the old session back";
    EXPECT_EQ(value("SELECT COUNT(*) FROM SESSAO").toInt(), 0);
}

TEST_P(OperatorSessionEndTest, PasswdRefusesShortPasswordsAndNulCharacters)
{
    // Each input breaks one rule. "curta7!" has 7 characters, one short of the minimum. The second
    // is long enough, and its length of 19 is given because a plain C string would end at the NUL:
    // 16 characters, the NUL, x and the newline. The third is empty once the newline is taken off.
    const struct {
        QByteArray input;
        const char *error;
    } cases[] = {
        {"curta7!\n", "ao menos 8 caracteres"},
        {QByteArray("longa-o-bastante\0x\n", 19), "NUL"},
        {"\n", "senha vazia"},
    };
    for (const auto &c : cases) {
        QString out, err;
        EXPECT_NE(ServerProcess::run({"passwd", "--db", m_dsnText, "--operator", "ANA"}, c.input, &out, &err), 0);
        EXPECT_TRUE(err.contains(c.error)) << err.toStdString();
    }
    // A changed password would have ended this session, so the token still working shows that none
    // of the refused inputs was stored.
    EXPECT_TRUE(works(m_a)) << "nothing was changed";
    EXPECT_FALSE(httpLogin(m_a.port(), "ANA", m_secret).isEmpty());
}

QPX_BACKENDS(OperatorSessionEndTest);

// ---------------------------------------------------------------- the SQLite file

TEST(SqliteFile, CreatedPrivateWithItsJournalsAndANewFolder)
{
    TempSqlite tmp;
    // Two levels that do not exist yet, so the folder and its parent both have to be created, and
    // both are checked below.
    const QString folder = tmp.dir() + "/dados/qpx";
    const QString path = folder + "/bens.db";
    QString error;
    ASSERT_TRUE(ServerProcess::init("sqlite:" + path, {}, &error)) << error.toStdString();
    {
        // An open connection keeps the WAL and shared-memory files.
        store::Dsn dsn;
        ASSERT_TRUE(store::Dsn::parse("sqlite:" + path, &dsn, &error));
        QSqlDatabase db = store::openConnection(dsn, "perm-check", &error);
        ASSERT_TRUE(db.isOpen()) << error.toStdString();
        QSqlQuery q(db);
        // A write makes SQLite create the -wal and -shm files whose permissions are checked.
        ASSERT_TRUE(q.exec("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR) VALUES ('ZE', 'Zé')"));
        const auto mode = [](const QString &p) {
            // Keeps the permission bits and drops the file type. A file that is missing gives -1,
            // which matches no expected mode, so its absence fails the test.
            struct stat st {};
            return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
        };
        EXPECT_EQ(mode(path), 0600);
        EXPECT_EQ(mode(path + "-wal"), 0600);
        EXPECT_EQ(mode(path + "-shm"), 0600);
        EXPECT_EQ(mode(folder), 0700);
        EXPECT_EQ(mode(tmp.dir() + "/dados"), 0700);
        q.finish();
        db.close();
    }
    // Called after the block so that db and q are already destroyed; Qt warns when a connection is
    // removed while objects still use it.
    QSqlDatabase::removeDatabase("perm-check");
}

} // namespace
