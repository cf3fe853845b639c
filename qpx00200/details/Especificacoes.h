#pragma once
#include "details/DetailRegister.h"
#include "shared/DetailSets.h"

namespace qvl {
class TClientDataSet;
class TDataSource;
class TField;
} // namespace qvl

namespace qpx {

// The specifications page (tshEspecBemAtivo): the asset's specifications in dbgEspecBemAtivo,
// each value typed by its specification's kind through the presentation column VALOR, the
// specification lookup, and the load of the group's specifications (sbtCarregaEspecGrupo,
// mnuCarregaEspecGrupo; silent right after a new asset is saved).
class Especificacoes : public DetailRegister {
public:
    explicit Especificacoes(ScreenParts &parts);

    // Fields, messages and handlers; gives the page's record.
    DetailPage Install();

    void Atualiza_EspecBem();
    void Vd_EspecBemAtivo(bool required);
    // Normal mode reports an empty group list (ESPECGRUPO_N_CAD) and refreshes after the
    // load; the silent mode does neither.
    void CarregaEspecGrupo(bool silent);

    // Value text of a kind, and its parsing, as VALOR's get-text and set-text do them.
    static QString KindCode(const QString &shown, const QString &data, const QString &valor, const QString &texto);

    qvl::TClientDataSet *cdsPesqEspecificacao = nullptr, *cdsVdEspecificacao = nullptr,
                        *cdsEspecBemAtivoGrupo = nullptr;
    qvl::TDataSource *dtsPesqEspecific = nullptr;

private:
    void defineFields();
    void valorGetText(qvl::TField &field, QString &text);
    void valorSetText(const QString &typed);
    void kindGetText(qvl::TField &field, QString &text);
    void setValorMask();
    void beforePost();
    void editButtonClick();
    void colEnter();
    void colExit();
    void keyPress(QChar &key);
    void keyDown(int &key);
    qvl::TClientDataSet *cds() const;
};

} // namespace qpx
