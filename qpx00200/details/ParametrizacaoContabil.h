#pragma once
#include "details/DetailRegister.h"
#include "shared/DetailSets.h"

namespace qvl {
class TADOIBQuery;
class TClientDataSet;
class TDataSource;
} // namespace qvl

namespace qpx {

// The accounting parameters page (tshCtblBemAtivo): for each account type of the company,
// the asset's account (masked with the accounting picture, stored without its dots) and
// standard history, in dbgCtblBemAtivo, with their lookups and the load of the group's
// accounts (sbtCarregaCtblGrupo, mnuCarregaCtblGrupo; silent after a new asset is saved).
class ParametrizacaoContabil : public DetailRegister {
public:
    explicit ParametrizacaoContabil(ScreenParts &parts);

    // Fields, messages and handlers; gives the page's record.
    DetailPage Install();

    void Atualiza_CtblBem();
    void Vd_TipoConta(bool required);
    void Vd_ContCtbl(bool required);
    void Vd_HistPadr(bool required);
    void CarregaCtblGrupo(bool silent);

    qvl::TClientDataSet *cdsPesqTipoContaBem = nullptr, *cdsPesqContCtbl = nullptr, *cdsVd_TipoConta = nullptr,
                        *cdsVd_ContCtbl = nullptr, *cdsCtblGrupoBem = nullptr;
    qvl::TADOIBQuery *qryPesqHistPadr = nullptr, *qryContCtbl = nullptr;
    qvl::TDataSource *dtsPesqTipoContaBem = nullptr, *dtsPesqContCtbl = nullptr, *dtsHistPadr = nullptr,
                     *dtsContCtbl = nullptr;

private:
    void defineFields();
    void beforePost();
    void afterPostOrDelete();
    void editButtonClick();
    void colEnter();
    void colExit();
    void keyPress(QChar &key);
    void openHistPadr(const QString &code, bool all);
    qvl::TClientDataSet *cds() const;
};

} // namespace qpx
