#pragma once
#include "qvl/screens/TfrmFiltroPadrao.h"
#include "ui_TfrmFiltroCadastroBem.h"

namespace qvl {
class TADOIBQuery;
class TBtnPesquisa;
class TCheckBox;
class TClientDataSet;
class TDataSource;
class TDateEditPlus;
class TField;
class TGroupBox;
class TMaskEdit;
class TNetConnection;
class TRadioButton;
} // namespace qvl

// Filtro de Cadastro de Bem (QPX00201): decides which assets of the company shown in the
// asset screen (frmManutBem) that screen loads. Confirming turns the choices into the eleven
// exported filter values (stCdBemA … stStatusLocal), remembers them in Filtro and calls
// frmManutBem->Atualiza_Bem. Created once per module load and only hidden when it closes,
// so the supplier, the dates and the location boxes keep what the user left in them.
//
// Needs frmManutBem while it is used: the company is the text of its medEmpresa, the server
// calls go through its netBem. Every refusal is a message of msgPadrao shown through
// MensErro (the event ends, the screen stays open, the focus on the control at fault).
//
// The controls of its .ui are its public members (grbBem, rbtBemTodos, btpBem, chkAtivo,
// dteIni, medCdFornec, …), set by setupUi.
class TfrmFiltroCadastroBem : public qvl::TfrmFiltroPadrao, public Ui::TfrmFiltroCadastroBem {
    Q_OBJECT
public:
    explicit TfrmFiltroCadastroBem(QWidget *parent = nullptr);
    ~TfrmFiltroCadastroBem() override; // clears frmFiltroCadastroBem when it still names this screen

    void sbtConfirmaClick() override;
    void btfSaveOpcClick() override;
    void btfLoadOpcClick() override;

    // Pick lists (IDMARCADO, shown columns, hidden key) and the supplier data sets.
    qvl::TADOIBQuery *qryBem = nullptr, *qryGrupoBem = nullptr, *qryFilial = nullptr;
    qvl::TClientDataSet *cdsCentCusto = nullptr, *qryPesqNF = nullptr, *cdsPesqFornec = nullptr, *cdsVdFornec = nullptr;
    qvl::TDataSource *dtsPesqFornec = nullptr;

protected:
    // Opening defaults: boTeste true, Filtro reset, both dates cleared (once per module load).
    void FormCreate() override;
    // Each showing: the remembered filter back into the values and the controls.
    void FormActivate() override;

private:
    // One "Todos"/"Lista" pair with its pick button and the filter value it drives.
    struct ListGroup {
        qvl::TRadioButton *todos;
        qvl::TRadioButton *lista;
        qvl::TBtnPesquisa *button;
        QString *value;
    };

    void declareFields();
    void connectEvents();
    QList<ListGroup> listGroups() const;
    void todosClick(const ListGroup &g);
    void listaClick(const ListGroup &g);
    void selectTodos(const ListGroup &g, bool todos);

    void btpBemClick();
    void btpGrupoClick();
    void btpFilialClick();
    void btpCentCustoClick();
    void btpPesqNFClick();
    void btpPesqFornecBeforePesq();
    void btpPesqFornecAfterPesq();
    void medCdFornecChange();
    void cdsPesqFornecNRINSJURFORNGetText(qvl::TField &field, QString &text, bool displayText);

    void pickFromQuery(qvl::TADOIBQuery *query, bool withCompany, const QString &keyField, const QString &captionKey,
                       const QString &emptyKey, QString &list);
    QString pickTitle(const QString &captionKey, const QString &emptyKey) const;
    void vd_fornec();
    void Vd_data();
    void refuseEmptyLists();
    void rememberFilter();

    // The asset screen's company and connection; reports and aborts when it is not open.
    QString empresa() const;
    qvl::TNetConnection &netBem() const;
};
