// What the package's screen suites share: one server per suite on a database made by
// `qpx-server init`, the framework's session on it, and the host window whose MDI area the
// package's screens open in.
#pragma once
#include "module/Exports.h"
#include "qvl/core/Quorvel.h"
#include "qvl/net/NetConnection.h"
#include "qvl/screens/Application.h"
#include "support/ServerProcess.h"
#include <QCoreApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QSize>
#include <gtest/gtest.h>
#include <memory>

namespace qpx::test {

// A throwaway database with the application schema and a server on it, kept from a suite's
// SetUpTestSuite to its TearDownTestSuite. Every step ends in a fatal failure when it fails.
struct SuiteServer {
    std::unique_ptr<TempSqlite> db;
    std::unique_ptr<ServerProcess> server;

    void init()
    {
        db = std::make_unique<TempSqlite>();
        server = std::make_unique<ServerProcess>();
        QString error;
        ASSERT_TRUE(ServerProcess::init(db->dsn(), QString(), &error)) << error.toStdString();
    }
    void setPassword(const QString &op, const QString &secret)
    {
        QString error;
        ASSERT_TRUE(ServerProcess::setPassword(db->dsn(), op, secret, &error)) << error.toStdString();
    }
    void start()
    {
        QString error;
        ASSERT_TRUE(server->start(db->dsn(), &error)) << error.toStdString();
    }
    // Logs in as the host does; *token receives the session token.
    void login(const QString &op, const QString &secret, QString *token) const
    {
        QString error;
        *token = qvl::TNetConnection::Login(server->host(), server->port(), op, secret, &error);
        ASSERT_FALSE(token->isEmpty()) << error.toStdString();
    }
    bool isRunning() const { return server && server->isRunning(); }
    void reset()
    {
        server.reset();
        db.reset();
    }

    // Points the framework's connection at the server.
    void connectFramework() const
    {
        qvl::Quorvel::SetWebURL(server->host());
        qvl::Quorvel::SetWebPort(server->port());
    }
    // The connection and the operator's session, as the host sets them after its login: the
    // lookups run on the server, from its query catalogue.
    void openSession(const QString &token, const QString &op) const
    {
        connectFramework();
        qvl::Quorvel::SetToken(token);
        qvl::Quorvel::SetOperador(op);
    }
};

// Puts a new MDI area in the host window, shows the window (at `size` when it is valid) and
// makes both the application's. Answers the area, owned by the window.
inline QMdiArea *showHost(QMainWindow &host, qvl::TApplication &app, const QSize &size = QSize())
{
    auto *mdi = new QMdiArea;
    host.setCentralWidget(mdi);
    if (size.isValid())
        host.resize(size);
    host.show();
    app.SetMainWindow(&host);
    app.SetMdiArea(mdi);
    return mdi;
}

// Runs the deletions the closed screens left queued, and what they post in turn.
inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The package's Finalize, then its forms destroyed and gone.
inline void closePackage(qvl::TApplication &app)
{
    Finalize();
    app.DestroyForms();
    flushDeletes();
}

} // namespace qpx::test
