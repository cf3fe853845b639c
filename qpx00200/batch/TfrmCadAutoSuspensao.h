#pragma once
#include "qvl/screens/TfrmRotiGeral.h"
#include <memory>

namespace Ui {
class TfrmCadAutoSuspensao;
}

namespace qvl {
class TADOIBQuery;
class TBtnPesquisa;
class TClientDataSet;
class TRadioButton;
} // namespace qvl

// Cadastramento Automático - Suspensão (QPX00203): registers one depreciation suspension
// period, with one motive, for the assets of the current company selected by group, branch
// and asset ("Todos" or the marked lists stListaGrupo, stListaFil, stListaBem). The assets
// whose stored periods conflict are passed over silently; the others receive a new record,
// and all new records go to the server in one change set (SetSuspensao).
//
// The server selects, tests and stores in one call and one transaction (SetSuspensaoLote),
// under a panel whose bar moves while the window keeps painting; then the screen tells how
// many assets were suspended and kept, with the list on request. It opens with "Todos" in
// the three groups and the current month as the period, so a first Confirmar goes through.
// Needs frmManutBem while it is used (company, connection, refresh button). Refusals are
// messages of msgPadrao shown through MensErro with the focus on the control at fault.
class TfrmCadAutoSuspensao : public qvl::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmCadAutoSuspensao(QWidget *parent = nullptr);
    ~TfrmCadAutoSuspensao() override; // clears frmCadAutoSuspensao when it still names this screen

    void sbtConfirmaClick() override;
    void sbtCancelClick() override;

    void btpGrupoClick();
    void BtnPesqFilialClick();
    void btpBemClick();

    qvl::TADOIBQuery *qryPesqGrupoBem = nullptr, *qryFilial = nullptr, *qryBem = nullptr, *qryBemListados = nullptr;
    qvl::TClientDataSet *cdsSuspensao = nullptr; // the new records (the suspension register's fields)
    qvl::TClientDataSet *cdsBensLote = nullptr;  // the batch's answer: each selected asset's outcome

protected:
    void FormClose() override;

private:
    void declareData();
    void connectEvents();
    void refuseIncompleteChoice();
    QString listOrAll(const qvl::TRadioButton *todos, const QString &list) const;

    std::unique_ptr<Ui::TfrmCadAutoSuspensao> ui;
};
