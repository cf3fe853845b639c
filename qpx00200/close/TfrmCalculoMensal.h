#pragma once
#include "qvl/screens/FormBase.h"
#include <QDate>
#include <QWidget>
#include <memory>

namespace Ui {
class TfrmCalculoMensal;
}
namespace qvl {
class TClientDataSet;
class TDataSource;
class TMessages;
class TNetConnection;
} // namespace qvl
class QTimer;

namespace qpx {
class CompanyLookup;
}

// Cálculo Mensal de Depreciação (QPX00204): simulates, runs and reopens a company's monthly
// close and exports the month's ledger entries. The server does the work and keeps its rules
// (months in order, one run at a time, a closed month refused); this screen checks what is
// typed, asks before storing anything and shows the month per asset, its totals per group and
// per cost centre (computed here from the grid, close/CloseFigures.h), the run's errors, a
// chart of the accounting quota per group and the months closed so far.
//
// The run goes out on its own connection (netFechamento) under the busy panel; while it works
// a timer asks its progress on another one (netProgresso) and moves pbProgresso. An MDI child,
// shown by CriaCalculoMensal; frmCalculoMensal names it while it exists.
class TfrmCalculoMensal : public QWidget, public qvl::TFormBase {
    Q_OBJECT
public:
    explicit TfrmCalculoMensal(QWidget *parent = nullptr);
    ~TfrmCalculoMensal() override;
    QString CodTela() const override { return QStringLiteral("QPX00204"); }

    // Where the screen starts: the company field.
    void FocusCompany();
    void medEmpresaExit();
    void btnSimularClick();
    void btnCalcularClick();
    void btnEstornarClick();
    void btnExportarLanctosClick();
    // The tax-book files of the company, the month proposed when it is a closed one.
    void btnArquivosFiscaisClick();

    qvl::TNetConnection *netFechamento = nullptr, *netProgresso = nullptr;
    qvl::TClientDataSet *cdsResultado = nullptr, *cdsTotaisGrupo = nullptr, *cdsTotaisCentro = nullptr,
                        *cdsErros = nullptr, *cdsFechamentos = nullptr;
    qvl::TMessages *msgPadrao = nullptr;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void declareData();
    void wire();
    QString company() const;
    // The company checked (and its months loaded when it changed) / the typed month checked.
    void checkCompany();
    QDate checkCompetence();
    // The months closed so far and the next one to run, proposed in medCompetencia.
    void loadMonths();
    // Runs the month (simulation or close) with the progress shown; loads its answer.
    void runMonth(bool store, const QDate &month);
    void pollProgress();
    void showResult();
    void errorsFromGrid();
    void clearResult();
    // The commands as the operator's rights on the company checked allow (all while none is).
    void updateEnabling(const QString &checkedCompany);

    std::unique_ptr<Ui::TfrmCalculoMensal> ui;
    std::unique_ptr<qpx::CompanyLookup> m_companies;
    QTimer *m_poll = nullptr;
    QString m_loadedCompany{};
};
