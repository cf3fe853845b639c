#pragma once
#include "qvl/screens/TfrmRotiGeral.h"
#include <QStringList>
#include <memory>

namespace Ui {
class TfrmCadAutomatico;
}

namespace qvl {
class TADOIBQuery;
class TBtnPesquisa;
class TClientDataSet;
class TDataSource;
class TDBComboBox;
class TEdit;
} // namespace qvl

// Cadastramento Automático (QPX00202): gives every asset of the current company whose
// patrimony code lies in a range a new group, depreciation type and regime and/or the four
// PIS/COFINS indicators, in one CadastAuto call; the server decides asset by asset and
// answers a summary code, which the screen reports before it closes.
//
// Needs frmManutBem while it is used (company, connection, refresh button). Every refusal is
// a message of msgPadrao shown through MensErro: the event ends, the screen stays open with
// the focus on the control at fault. Writes the exported V_IDTPAPROP … V_PisCof and the
// asset screen's stmodifCadAuto and StUpdt.
class TfrmCadAutomatico : public qvl::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmCadAutomatico(QWidget *parent = nullptr);
    ~TfrmCadAutomatico() override; // clears frmCadAutomatico when it still names this screen

    void sbtConfirmaClick() override;
    void sbtCancelClick() override;

    // Range validation of the first / last asset (aborts on a refusal).
    void VdBemIni();
    void VdBemFin();
    // Optional code validation: nothing for an empty edit, else brought to width 6 and looked up.
    void VdGrupoBem();
    void VdTipoDeprec();
    void VdRegime();
    // The indicator rule: fills the four code variables and V_PisCof, or refuses the first gap.
    void Vd_PisCof();
    void dbcTpAprpPIS_CoChange();

    // The code texts of a combo's message keys, in item order.
    static QStringList TipoKeys();
    static QStringList IdentKeys();
    static QStringList IndicKeys();
    static QStringList ParcKeys();

    qvl::TClientDataSet *cdsPesqBem = nullptr, *cdsVd_BemCadAuto = nullptr, *cdsResultado = nullptr;
    qvl::TADOIBQuery *qryPesqGrupoBem = nullptr, *qryPesqTpDeprec = nullptr, *qryPesqRegime = nullptr;
    qvl::TADOIBQuery *qryVd_GrupoBem = nullptr, *qryVd_TipoDeprec = nullptr, *qryVd_RegimeBem = nullptr;
    qvl::TDataSource *dtsPesqGrupoBem = nullptr, *dtsPesqTpDeprec = nullptr, *dtsPesqRegime = nullptr;

protected:
    void FormClose() override;

private:
    void declareData();
    void connectEvents();
    void fillCombos();
    void rangePick(qvl::TEdit *code, qvl::TEdit *name);
    void vdBem(qvl::TEdit *code, qvl::TEdit *name, const char *emptyKey);
    void vdCode(qvl::TEdit *code, qvl::TEdit *name, qvl::TADOIBQuery *query, const char *param, const char *codeField,
                const char *nameField, const char *unknownKey);
    void setDependent(qvl::TDBComboBox *combo, bool enabled);
    QString codeOf(qvl::TDBComboBox *combo, const QStringList &keys) const;
    void showResult(const QString &code);

    std::unique_ptr<Ui::TfrmCadAutomatico> ui;
};
