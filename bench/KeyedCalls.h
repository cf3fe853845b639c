#pragma once
// The keyed calls of the load benches: the bodies the asset screen sends for one asset, codes
// spread over a company, and sessions logged in for the clients.
#include "LoadBench.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace qpx::loadbench {

inline qint64 assetCount(QSqlDatabase &db, const QString &company)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM BEMATIVO WHERE CDEMPRESA = ?"));
    q.addBindValue(company);
    return q.exec() && q.next() ? q.value(0).toLongLong() : 0;
}

// Codes spread over the whole company in a scattered order, so that consecutive calls do not
// touch neighbouring rows.
inline QStringList spreadCodes(QSqlDatabase &db, const QString &company, int count)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT CDBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = ? ORDER BY CDBEMATIVO"));
    q.addBindValue(company);
    if (!q.exec())
        die(q.lastError().text());
    QStringList all;
    while (q.next())
        all.append(q.value(0).toString());
    QStringList out;
    for (int i = 0; i < count && !all.isEmpty(); ++i)
        out.append(all.at(int((qint64(i) * 7919) % all.size())));
    return out;
}

inline std::string jsonString(const QString &s)
{
    return QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact).mid(1).chopped(1).toStdString();
}

inline std::string rpcBody(const char *method, const std::string &params)
{
    return std::string(R"({"jsonrpc":"2.0","id":1,"method":"QPX00200.rdmBem.)") + method + R"(","params":[)" + params +
           "]}";
}

// GetBem of the company restricted to one asset: the company, then the eleven filter values
// by reference, as the asset screen sends them (every other filter "T" or empty).
inline Call getBemCall(const QString &company, const QString &code)
{
    const QString filter[11] = {code, "T", "T", "T", "", "", "T", "T", "T", "T", "T"};
    std::string params = R"({"str":)" + jsonString(company) + "}";
    for (const QString &f : filter)
        params += R"(,{"ref":)" + jsonString(f) + "}";
    return {rpcBody("GetBem", params), jsonString(code)};
}

inline Call getOperacaoBemCall(const QString &company, const QString &code)
{
    return {rpcBody("GetOperacaoBem", R"({"str":)" + jsonString(company) + R"(},{"str":)" + jsonString(code) + "}"),
            {}};
}

inline QJsonObject resultOf(const std::string &answer, const char *what)
{
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object();
    if (!o.contains(QLatin1String("result")))
        die(QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromStdString(answer.substr(0, 300))));
    return o.value(QLatin1String("result")).toObject();
}

inline std::vector<std::string> logIn(unsigned short port, const QString &op, const QString &secret, int count)
{
    std::vector<std::string> tokens;
    const std::string body =
        rpcBody("Login", R"({"str":)" + jsonString(op) + R"(},{"str":)" + jsonString(secret) + "}");
    for (int i = 0; i < count; ++i) {
        const QJsonObject r = resultOf(callOnce(port, body), "Login");
        const QString token = r.value(QLatin1String("value")).toObject().value(QLatin1String("token")).toString();
        if (token.isEmpty())
            die("login answered no token");
        tokens.push_back(token.toStdString());
    }
    return tokens;
}

} // namespace qpx::loadbench
