#pragma once
#include "inventory/ReadQueue.h"
#include "qvl/screens/FormBase.h"
#include <QHash>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace Ui {
class TfrmInventario;
}

namespace qvl {
class TClientDataSet;
class TDataSource;
class TDBGrid;
class TMessages;
class TNetConnection;
} // namespace qvl

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Inventário Físico: a physical count of a company's assets, shown as an MDI child. The user
// chooses a count of the company (or opens one with a description and a scope of branches,
// cost centres and sectors), says where the reads are made, and scans: a hand scanner types
// the label's code and Enter into edtLeitura. Each read is kept on disk at once (ReadJournal),
// listed in grdLeituras, and sent in order by a ReadSender on its own thread, so that typing
// never waits for the network; the answer colours its row, sounds and shows in lblMensagem.
// While the server cannot be reached the reads wait on disk and go, as one batch, when it
// answers again. lblTotais follows the count of every workstation (polled every few seconds).
// After the reads: "Fechar Inventário" (confirmed), the reconciliation in grdConciliacao
// (exportable as every grid), its PDF report, the transfer of the assets found elsewhere and
// the list of those not found, each confirmed.
class TfrmInventario : public QWidget, public qvl::TFormBase {
    Q_OBJECT
public:
    explicit TfrmInventario(QWidget *parent = nullptr);
    ~TfrmInventario() override; // clears frmInventario when it still names this screen

    QString CodTela() const override { return QStringLiteral("QPX00204"); }

    // Where this workstation's reads wait for the server, and the name it gives them.
    static QString dataFolder();
    static QString workstationName();

    static constexpr int PollMs = 3000;

    void medEmpresaExit();
    void cmbInventarioChange();
    void btnAbrirClick();
    void edtLeituraEnter();
    void btnFecharInventarioClick();
    void btnConciliacaoClick();
    void btnRelatorioClick();
    void btnMoverClick();
    void btnNaoEncontradosClick();

    qvl::TNetConnection *netInventario = nullptr; // the screen's own calls (UI thread)
    qvl::TClientDataSet *cdsConciliacao = nullptr;
    qvl::TDataSource *dtsConciliacao = nullptr;
    qvl::TMessages *msgPadrao = nullptr;

    int pendingReads() const { return int(m_pending.size()); }

protected:
    void FormCreate() override;
    void closeEvent(QCloseEvent *e) override;

private:
    void connectEvents();
    void loadCounts(int select);
    void selectCount(int number, bool open);
    void updateEnabling();
    ReadSender::Target target() const;
    void onAnswered(const QString &readId, const QVariantMap &answer);
    void onRefused(const QString &readId, const QString &message);
    void onTotals(const QVariantMap &totals);
    void onOffline(const QString &message);
    void showQueue();
    void markAnswered(const QString &readId);
    void showRead(int row, const QString &text, const QColor &colour);
    void loadReconciliation();
    QString company() const;

    std::unique_ptr<Ui::TfrmInventario> ui;
    QThread m_senderThread;
    ReadSender *m_sender = nullptr; // lives on m_senderThread
    std::unique_ptr<ReadJournal> m_journal;
    QHash<QString, int> m_rowOfRead; // readId → row of grdLeituras
    QStringList m_pending;           // readIds sent, not yet answered
    QTimer m_poll;
    int m_count = 0;
    bool m_open = false;
    bool m_offline = false; // the sender could not reach the server with its last call
};
