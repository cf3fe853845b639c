// The count's phone page in the system's headless Chromium, against a real qpx-server over TLS
// on demo data: the fake camera shows a label drawn by the labels' own code, and each read the
// page shows is checked against what the server stored (once, whatever was sent again).
#include "ServerProcess.h"
#include "reports/AssetReports.h"
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Readable values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(", ").toStdString() << ']';
}
inline void PrintTo(const QJsonArray &a, std::ostream *os)
{
    *os << QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString();
}

using namespace qpx;

namespace {

// Chromium from the setting QPX_CHROMIUM, or on PATH; empty when the machine has none.
QString findChromium()
{
    const QString set = qEnvironmentVariable("QPX_CHROMIUM");
    if (!set.isEmpty())
        return QFile::exists(set) ? set : QStandardPaths::findExecutable(set);
    for (const char *name : {"chromium", "chromium-browser"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

// A label as printed (company, QR code, patrimony code, short name) in the middle of a camera
// frame, written as a YUV4MPEG2 file that Chromium's fake camera plays in a loop.
bool writeLabelVideo(const QString &path, const AssetLabel &label)
{
    constexpr int W = 640, H = 480, Frames = 5;
    QImage frame(W, H, QImage::Format_RGB32);
    frame.fill(QColor(180, 175, 165)); // the wall behind the label
    {
        QPainter p(&frame);
        const QRectF rect(70, 110, 500, 300); // 63,5 × 38,1 mm, as the A4 sheet's labels
        p.fillRect(rect, Qt::white);
        DrawAssetLabel(p, rect, label);
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray y(W * H, '\0');
    for (int row = 0; row < H; ++row) {
        const QRgb *line = reinterpret_cast<const QRgb *>(frame.constScanLine(row));
        for (int x = 0; x < W; ++x)
            y[row * W + x] = char(qGray(line[x]));
    }
    const QByteArray chroma(W * H / 4, char(128)); // grey: no colour
    f.write(QByteArray("YUV4MPEG2 W") + QByteArray::number(W) + " H" + QByteArray::number(H) +
            " F10:1 Ip A1:1 C420jpeg\n");
    for (int i = 0; i < Frames; ++i)
        f.write("FRAME\n" + y + chroma + chroma);
    return f.error() == QFile::NoError;
}

// One JSON-RPC call over TLS, trusting only the test's certificate; the answer object.
QJsonObject tlsCall(int port, const QString &caFile, const QString &method, const QJsonArray &params,
                    const QByteArray &token = {})
{
    QSslSocket s;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(QSslCertificate::fromPath(caFile));
    s.setSslConfiguration(conf);
    s.connectToHostEncrypted("127.0.0.1", quint16(port));
    if (!s.waitForEncrypted(10000))
        return {};
    const QByteArray body =
        test::rpcBody("QPX00200.rdmBem." + method, QJsonDocument(params).toJson(QJsonDocument::Compact));
    QByteArray req = "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n";
    if (!token.isEmpty())
        req += "Authorization: Bearer " + token + "\r\n";
    s.write(req + "\r\n" + body);
    QByteArray raw;
    while (s.waitForReadyRead(10000)) {
        raw += s.readAll();
        const qsizetype end = raw.indexOf("\r\n\r\n");
        const qsizetype at = raw.toLower().indexOf("content-length:");
        if (end >= 0 && at >= 0 && at < end &&
            raw.size() >= end + 4 + raw.mid(at + 15, raw.indexOf('\r', at) - at - 15).trimmed().toLongLong())
            break;
    }
    return QJsonDocument::fromJson(raw.mid(raw.indexOf("\r\n\r\n") + 4)).object();
}

QJsonObject str(const QString &v)
{
    return QJsonObject{{"str", v}};
}

struct Asset {
    QString code, name, branch, centre, sector;
    bool sameLocation(const Asset &o) const { return branch == o.branch && centre == o.centre && sector == o.sector; }
};

class CountPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        chromium = findChromium();
        // A setting that names no browser is a mistake to report, not a reason to skip.
        ASSERT_FALSE(chromium.isEmpty() && qEnvironmentVariableIsSet("QPX_CHROMIUM"))
            << "QPX_CHROMIUM names no program: " << qEnvironmentVariable("QPX_CHROMIUM").toStdString();
        if (chromium.isEmpty())
            GTEST_SKIP() << "no chromium on PATH (nor QPX_CHROMIUM)";
        ASSERT_TRUE(dir.isValid());
        QProcess cert;
        cert.start("openssl",
                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir.filePath("key.pem"), "-out",
                    certFile(), "-days", "2", "-subj", "/CN=qpx-celular", "-addext", "subjectAltName=IP:127.0.0.1"});
        ASSERT_TRUE(cert.waitForFinished(60000) && cert.exitCode() == 0);
        QString error;
        ASSERT_TRUE(test::ServerProcess::init(db.dsn(), dir.filePath("senha"), &error)) << error.toStdString();
        QFile pw(dir.filePath("senha"));
        ASSERT_TRUE(pw.open(QIODevice::ReadOnly));
        password = QString::fromUtf8(pw.readAll()).trimmed();
        ASSERT_TRUE(server.start(db.dsn(), &error, 4, {"--tls-cert", certFile(), "--tls-key", dir.filePath("key.pem")}))
            << error.toStdString();
        sql = QSqlDatabase::addDatabase("QSQLITE", "count-page");
        sql.setDatabaseName(db.path());
        ASSERT_TRUE(sql.open()) << sql.lastError().text().toStdString();
    }
    void TearDown() override
    {
        sql.close();
        sql = {};
        QSqlDatabase::removeDatabase("count-page");
    }
    QString certFile() const { return dir.filePath("cert.pem"); }

    // Assets of company 01 not written off, first those at the first one's location.
    std::vector<Asset> assets()
    {
        QSqlQuery q(sql);
        EXPECT_TRUE(q.exec("SELECT CDPATRIBEMATIVO, NMBEMATIVO, CDFILIAL, CDCENTCUST, CDSETOR FROM BEMATIVO"
                           " WHERE CDEMPRESA = '01' AND DTBAIXATOTABEMA IS NULL AND CDPATRIBEMATIVO IS NOT NULL"
                           " AND CDSETOR IS NOT NULL ORDER BY CDBEMATIVO"))
            << q.lastError().text().toStdString();
        std::vector<Asset> out;
        while (q.next())
            out.push_back({q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                           q.value(2).toString().trimmed(), q.value(3).toString().trimmed(),
                           q.value(4).toString().trimmed()});
        return out;
    }

    // The stored reads of the count by code as read: their results, workstation and read ids.
    struct Stored {
        QStringList results, ids;
        QString workstation;
    };
    QMap<QString, Stored> storedReads(int count)
    {
        QSqlQuery q(sql);
        q.prepare("SELECT TRIM(DSLEITURA), IDRESULTADO, CDESTACAO, IDLEITURA FROM LEITURAINVENTARIO"
                  " WHERE CDEMPRESA = '01' AND NRINVENTARIO = ?");
        q.addBindValue(count);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        QMap<QString, Stored> out;
        while (q.next()) {
            Stored &s = out[q.value(0).toString()];
            s.results << q.value(1).toString().trimmed();
            s.workstation = q.value(2).toString();
            s.ids << q.value(3).toString();
        }
        return out;
    }

    QString chromium;
    QTemporaryDir dir;
    test::TempSqlite db;
    test::ServerProcess server;
    QSqlDatabase sql;
    QString password;
};

TEST_F(CountPage, ReadsByCameraAndByHandAreShownAndStoredOnceAndNoneIsLostWhenCutOff)
{
    const std::vector<Asset> all = assets();
    ASSERT_GE(all.size(), 4u);
    const Asset &camera = all[0];
    // The typed one lies elsewhere, so the page must say where it was expected.
    const auto elsewhere =
        std::find_if(all.begin(), all.end(), [&](const Asset &a) { return !a.sameLocation(camera); });
    ASSERT_NE(elsewhere, all.end());
    std::vector<Asset> rest;
    for (const Asset &a : all)
        if (a.code != camera.code && a.code != elsewhere->code && rest.size() < 7)
            rest.push_back(a);
    ASSERT_EQ(rest.size(), 7u);
    const Asset &offline = rest[0], &lost = rest[1], &afterSession = rest[2], &afterClose = rest[3],
                &onClosed = rest[4], &quick1 = rest[5], &quick2 = rest[6];
    const auto expected = [&](const Asset &a) { return a.sameLocation(camera) ? "OK" : "OUTRO_LOCAL"; };

    ASSERT_TRUE(
        writeLabelVideo(dir.filePath("camera.y4m"),
                        {.patrimony = camera.code, .shortName = camera.name, .company = "Metalúrgica Horizonte"}));

    const QByteArray token = tlsCall(server.port(), certFile(), "Login", {str("000000000099"), str(password)})["result"]
                                 .toObject()["value"]
                                 .toObject()["token"]
                                 .toString()
                                 .toLatin1();
    ASSERT_FALSE(token.isEmpty());
    const QJsonObject opened =
        tlsCall(server.port(), certFile(), "AbreInventario",
                {str("01"), str("Contagem pelo celular"), QJsonObject{{"var", QJsonObject{}}}}, token);
    ASSERT_TRUE(opened.contains("result")) << QJsonDocument(opened).toJson().toStdString();
    const int count = opened["result"].toObject()["value"].toVariant().toInt();
    ASSERT_GT(count, 0);

    const QJsonObject config{
        {"chromium", chromium},
        {"video", dir.filePath("camera.y4m")},
        {"url", QString("https://127.0.0.1:%1").arg(server.port())},
        {"operator", "000000000099"},
        {"password", password},
        {"company", "01"},
        {"count", count},
        {"branch", camera.branch},
        {"centre", camera.centre},
        {"sector", camera.sector},
        {"cameraCode", camera.code},
        {"typedCode", "  " + elsewhere->code + " "},
        {"typedAnswerCode", elsewhere->code},
        {"offlineCodes", QJsonArray{offline.code, camera.code}},
        {"quickCodes", QJsonArray{quick1.code, quick2.code}},
        {"lostCode", lost.code},
        {"sessionCode", afterSession.code},
        {"closedPageCode", afterClose.code},
        {"closedCountCode", onClosed.code},
        {"screenshot", dir.filePath("page.png")},
        {"modules", QStringLiteral(QPX_MOBILE_TEST_MODULES)},
    };
    QFile configFile(dir.filePath("config.json"));
    ASSERT_TRUE(configFile.open(QIODevice::WriteOnly));
    configFile.write(QJsonDocument(config).toJson());
    configFile.close();

    QProcess node;
    node.start("node", {QStringLiteral(QPX_MOBILE_TEST_SCRIPT), configFile.fileName()});
    ASSERT_TRUE(node.waitForFinished(180000)) << "the page's run did not end";
    const QByteArray out = node.readAllStandardOutput();
    const QString err = QString::fromUtf8(node.readAllStandardError());
    const QJsonObject seen = QJsonDocument::fromJson(out).object();
    ASSERT_EQ(node.exitCode(), 0) << out.toStdString() << "\n" << err.toStdString();
    if (qEnvironmentVariableIsSet("QPX_KEEP_SCREENSHOT"))
        QFile::copy(dir.filePath("page.png"), qEnvironmentVariable("QPX_KEEP_SCREENSHOT"));

    // Login: the refusal in Portuguese; the token kept for the tab only, never in the address.
    EXPECT_EQ(seen["wrongPassword"].toString(), "Operador ou senha inválidos.");
    EXPECT_FALSE(seen["tokenInUrl"].toBool());
    EXPECT_FALSE(seen["tokenInLocalStorage"].toBool());
    EXPECT_TRUE(seen["tokenInSessionStorage"].toBool());
    // Sized for a phone: nothing wider than the screen, buttons for a thumb.
    EXPECT_LE(seen["pageWidth"].toInt(), 360);
    EXPECT_GE(seen["buttonHeight"].toDouble(), 44.0);
    EXPECT_TRUE(seen["cspViolations"].toArray().isEmpty())
        << QJsonDocument(seen["cspViolations"].toArray()).toJson().toStdString();

    // What the page showed for each read.
    const QJsonObject cam = seen["camera"].toObject(), typed = seen["typed"].toObject();
    EXPECT_EQ(cam["result"].toString(), "OK");
    EXPECT_TRUE(cam["css"].toString().contains("ok"));
    EXPECT_TRUE(cam["detail"].toString().contains(camera.name.left(10))) << cam["detail"].toString().toStdString();
    EXPECT_EQ(typed["result"].toString(), "OUTRO_LOCAL");
    EXPECT_TRUE(typed["detail"].toString().contains("esperado em filial " + elsewhere->branch))
        << typed["detail"].toString().toStdString();
    EXPECT_EQ(seen["quick"].toObject()["result"].toString(), expected(quick2));
    EXPECT_EQ(seen["quick"].toObject()["outbox"].toInt(), 0);
    // Two reads while offline: kept in the outbox, then sent together in their order; the
    // second is the camera's label again.
    const QJsonObject off = seen["offline"].toObject();
    EXPECT_EQ(off["pendingText"].toString(), "Sem conexão: 2 leituras aguardando envio.");
    EXPECT_EQ(off["outbox"].toArray(), (QJsonArray{offline.code, camera.code}));
    EXPECT_EQ(off["batches"].toArray(), QJsonArray{QJsonValue(QJsonArray{offline.code, camera.code})});
    EXPECT_EQ(off["after"].toObject()["result"].toString(), "REPETIDA");
    EXPECT_EQ(off["outboxAfter"].toInt(), 0);
    EXPECT_FALSE(off["pendingShown"].toBool());
    const QJsonObject lostSeen = seen["lost"].toObject();
    EXPECT_EQ(lostSeen["result"].toString(), expected(lost)) << "the stored answer, given again";
    const QJsonArray sentIds = lostSeen["readIds"].toArray();
    ASSERT_GE(sentIds.size(), 2) << "sent again after the lost answer";
    for (const QJsonValue &id : sentIds)
        EXPECT_EQ(id, sentIds[0]) << "with the same read id";
    EXPECT_EQ(seen["totals"].toObject()["totLeituras"].toString(), "7");

    // The second phone, without the camera's permission: a clear note, typing still works.
    EXPECT_EQ(seen["noCamera"].toString(),
              "O acesso à câmera foi negado. Permita-o nas configurações do navegador ou digite o código.");
    // A session ended elsewhere: the login again, the read kept and then sent.
    const QJsonObject ended = seen["sessionEnded"].toObject();
    EXPECT_TRUE(ended["message"].toString().startsWith("Sua sessão terminou."))
        << ended["message"].toString().toStdString();
    EXPECT_EQ(ended["outbox"].toArray(), QJsonArray{afterSession.code});
    EXPECT_EQ(ended["after"].toObject()["result"].toString(), expected(afterSession));
    // A page closed with a read unanswered: the next visit has it and sends it after the login.
    const QJsonObject closedPage = seen["closedPage"].toObject();
    EXPECT_EQ(closedPage["outboxBefore"].toArray(), QJsonArray{afterClose.code});
    EXPECT_EQ(closedPage["outboxAfter"].toInt(), 0);
    // A closed count: the server's refusal shown, the read not kept.
    const QJsonObject closedCount = seen["closedCount"].toObject();
    EXPECT_TRUE(closedCount["close"].toObject().contains("result"));
    EXPECT_EQ(closedCount["title"].toString(), "Leitura recusada");
    EXPECT_EQ(closedCount["detail"].toString(),
              onClosed.code + ": O inventário " + QString::number(count) + " está fechado e não aceita mais leituras.");
    EXPECT_EQ(closedCount["outbox"].toInt(), 0);

    // What the server stored: each read once, with the result shown, from the phone it came from.
    const QMap<QString, Stored> stored = storedReads(count);
    EXPECT_EQ(stored.size(), 8);
    EXPECT_EQ(stored.value(quick1.code).results, QStringList{expected(quick1)});
    EXPECT_EQ(stored.value(quick2.code).results, QStringList{expected(quick2)});
    EXPECT_FALSE(stored.contains(onClosed.code));
    EXPECT_EQ(stored.value(afterSession.code).results, QStringList{expected(afterSession)});
    EXPECT_EQ(stored.value(afterClose.code).results, QStringList{expected(afterClose)});
    EXPECT_EQ(stored.value(afterSession.code).workstation, stored.value(afterClose.code).workstation);
    EXPECT_NE(stored.value(afterSession.code).workstation, stored.value(camera.code).workstation)
        << "another phone, another workstation";
    const struct {
        QString code;
        QStringList results;
    } reads[] = {{camera.code, {"OK", "REPETIDA"}},
                 {elsewhere->code, {"OUTRO_LOCAL"}},
                 {offline.code, {expected(offline)}},
                 {lost.code, {expected(lost)}}};
    QString station;
    for (const auto &r : reads) {
        const auto it = stored.find(r.code);
        ASSERT_NE(it, stored.end()) << r.code.toStdString();
        QStringList results = it->results;
        results.sort();
        EXPECT_EQ(results, r.results) << r.code.toStdString();
        EXPECT_TRUE(it->workstation.startsWith("CEL-")) << it->workstation.toStdString();
        if (station.isEmpty())
            station = it->workstation;
        EXPECT_EQ(it->workstation, station) << "one phone, one workstation";
    }
    EXPECT_EQ(stored.value(lost.code).ids, QStringList{sentIds[0].toString()});
}

} // namespace
