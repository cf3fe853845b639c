#pragma once
#include "qvl/screens/TfrmPadraoGrid.h"
#include "ui_TfrmManutBem.h"
#include <memory>

namespace qvl {
class TNetConnection;
}

namespace qpx {
class ManutBemScreen;
}

// The asset register screen ("Cadastro de Bem", QPX00200): the company panel on top of the
// framework's grid screen, the asset pages, its own tool-bar buttons and the connection to
// the application server that the module's other screens borrow. The controls of its .ui
// (panEmpresa, lblEmpresa, medEmpresa, btpEmpresa, edtNmEmpresa and the tool-bar buttons
// sbtFiltro, sbtCadAuto, sbtSuspAut, sbtCarregaEspecGrupo, sbtCarregaCtblGrupo, sbtEtiquetas,
// sbtFicha and the menu items mnuEtiquetas, mnuFicha) are its public members, set by setupUi. sbtImprimir prints
// the register listing of the current list.
class TfrmManutBem : public qvl::TfrmPadraoGrid, public Ui::TfrmManutBem {
    Q_OBJECT
public:
    explicit TfrmManutBem(QWidget *parent = nullptr);
    ~TfrmManutBem() override; // clears frmManutBem and boIdCriado when they still name it

    // Loads the asset list of the company in medEmpresa with these eleven filter values,
    // which become the current filter (also when the load fails). Keeps the current asset
    // when it is still in the list; showGrid brings the grid page to the front. A server
    // failure is shown and aborts the running event.
    void Atualiza_Bem(const QString &stCdBemA, const QString &stCdFilial, const QString &stGrupoBem,
                      const QString &stCentCusto, const QString &stDtIni, const QString &stDtFin,
                      const QString &stDataT, const QString &stSituacao, const QString &stFornecedor,
                      const QString &stNotaFiscal, const QString &stStatusLocal, bool showGrid);
    // Reloads what the page in view shows (nothing unless dtsPadrao's data set is browsing).
    void sbtVerificarClick() override;
    // The asset's insert and alter actions around the framework's.
    void sbtIncluirClick() override;
    void sbtAlterarClick() override;
    void sbtImprimirClick() override;
    // The framework's enabling of the standard buttons, then the screen's own.
    void dtsPadraoStateChange() override;

    // The screen's parts and routines (pages, data sets, current filter).
    qpx::ManutBemScreen &Screen() const { return *m_screen; }

    // ServerName "QPX00200.rdmBem", ThrowException false; host and port are the session's,
    // taken before each connect.
    qvl::TNetConnection *netBem = nullptr;

protected:
    // Opens netBem (a server that cannot be reached fails the creation: the error is shown
    // and no screen is left behind), then the session's edit masks, first pages and the
    // default filter.
    void FormCreate() override;
    // Refreshes the list, and the observation and photo change flags go back to "N".
    void FormActivate() override;
    // The apportionment check when its page is shown (a failure keeps the screen open), then
    // closes netBem and lets the next opening build a new screen.
    void FormClose() override;

private:
    void netBemBeforeConnect(qvl::TNetConnection &connection);
    std::unique_ptr<qpx::ManutBemScreen> m_screen;
};
