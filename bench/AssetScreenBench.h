#pragma once
// What a benchmark that drives the asset screen itself needs: its companies filled, a real
// qpx-server, the framework's session logged in, a host window with its MDI area, and the
// screen opened through the module's entry point, offscreen.
#include "BenchServer.h"
#include "asset/TfrmManutBem.h"
#include "module/Exports.h"
#include "qvl/core/Interaction.h"
#include "qvl/core/Quorvel.h"
#include "qvl/screens/Application.h"
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QTemporaryDir>

namespace bench {

// Hands what a bench does not script to the production dialogs.
class ForwardingInteraction : public qvl::IInteraction {
public:
    explicit ForwardingInteraction(qvl::IInteraction &real) : m_real(real) {}

    int message(QWidget *parent, const QString &text, qvl::MsgType type, int buttons) override
    {
        return m_real.message(parent, text, type, buttons);
    }
    bool lookup(QWidget *parent, qvl::TDataSet &source, const QString &title) override
    {
        return m_real.lookup(parent, source, title);
    }
    QString pickList(QWidget *parent, qvl::TDataSet &source, const QString &keyField, const QString &title,
                     bool *cancelled) override
    {
        return m_real.pickList(parent, source, keyField, title, cancelled);
    }
    QString openFile(QWidget *parent, const QString &title, const QString &filter) override
    {
        return m_real.openFile(parent, title, filter);
    }
    int execModal(QDialog *dialog) override { return m_real.execModal(dialog); }

protected:
    qvl::IInteraction &m_real;
};

class AssetScreenBench {
public:
    // On a throwaway SQLite database, or on QPX_PG_DSN when pg. Needs the QApplication.
    explicit AssetScreenBench(bool pg)
    {
        m_dsnText = QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("bench.db"));
        if (pg) {
            if (qEnvironmentVariableIsEmpty("QPX_PG_DSN"))
                die("--pg needs QPX_PG_DSN");
            m_dsnText = qEnvironmentVariable("QPX_PG_DSN");
        }
        QString error;
        if (!qpx::store::Dsn::parse(m_dsnText, &m_dsn, &error))
            die(error);
    }
    ~AssetScreenBench()
    {
        if (!m_opened)
            return;
        Finalize();
        m_tapp.DestroyForms();
        qvl::SetInteraction(nullptr);
    }
    AssetScreenBench(const AssetScreenBench &) = delete;
    AssetScreenBench &operator=(const AssetScreenBench &) = delete;

    // One company a size, numbered from firstCompany (the company field takes digits), and the
    // bench's operator; answers the companies' codes.
    QStringList fill(const QList<int> &sizes, int firstCompany)
    {
        QString error;
        QSqlDatabase db = qpx::store::openConnection(m_dsn, QStringLiteral("bench-fill"), &error);
        if (!db.isOpen())
            die(error);
        QStringList companies;
        for (int i = 0; i < sizes.size(); ++i) {
            companies << QString::number(firstCompany + i);
            fillCompany(db, m_dsn.dialect, companies.last(), sizes[i]);
        }
        if (!qpx::schema::refreshStatistics(db, m_dsn.dialect, &error))
            die(error);
        setOperator(db, m_secret);
        return companies;
    }

    // Starts the server, logs net and the framework's session in, shows the host window and
    // opens the asset screen with interaction answering its dialogs.
    QWidget *open(qvl::IInteraction &interaction)
    {
        m_server.start(m_dsnText);
        connect(net, m_server.port(), m_secret);
        qvl::Quorvel::SetWebURL(QStringLiteral("127.0.0.1"));
        qvl::Quorvel::SetWebPort(m_server.port());
        qvl::Quorvel::SetToken(net.Token);
        qvl::Quorvel::SetOperador(QString::fromLatin1(Operator));

        auto *mdi = new QMdiArea;
        host.setCentralWidget(mdi);
        host.resize(1280, 900);
        host.show();
        m_tapp.SetMainWindow(&host);
        m_tapp.SetMdiArea(mdi);
        qvl::SetInteraction(&interaction);
        m_opened = true;
        Initialize();
        IniProc();
        if (!frmManutBem)
            die("IniProc opened no screen");
        QApplication::setActiveWindow(&host);
        QCoreApplication::processEvents();
        return static_cast<QWidget *>(frmManutBem);
    }

    qvl::TNetConnection net;
    QMainWindow host;

private:
    QTemporaryDir m_dir;
    QString m_dsnText{};
    qpx::store::Dsn m_dsn{};
    const QString m_secret = qpx::rpc::password::generate(16);
    ServerProcess m_server;
    qvl::TApplication m_tapp;
    bool m_opened = false;
};

} // namespace bench
