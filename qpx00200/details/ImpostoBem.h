#pragma once
#include "shared/DetailSets.h"
#include "validation/PisCofinsIndicators.h"
#include <QObject>
#include <QString>
#include <functional>

namespace qvl {
class TClientDataSet;
class TDataSource;
} // namespace qvl

namespace qpx {

struct ScreenParts;

// The asset's tax credits (cdsImpostoBem, page tshImpostoBem of tshCiap): loading, the tax
// code check, the before-post, after-post and after-delete sequences that store a credit
// with its PIS/COFINS codes and have the server generate or delete its installments, the
// tax lookup, the grid's editing rules and the load from the incoming invoice.
//
// Every server answer passes the result check: a failure is reported and aborts the event,
// the rest of the sequence is left undone, and the busy indicator is removed.
class ImpostoBemRegister : public QObject {
    Q_OBJECT
public:
    // habilitaBotao: the screen's control enabling, run after each change of the list.
    ImpostoBemRegister(ScreenParts &parts, std::function<void()> habilitaBotao, QObject *owner);

    qvl::TClientDataSet *cdsImpostoBem;
    qvl::TDataSource *dtsImpostoBem;
    // The page's record for the credits (the inner page tshImpostoBem).
    DetailPage Page();
    qvl::TClientDataSet *cdsImposto, *cds_Vd_Imposto, *cdsVdImpost, *cdsRetPisCof;
    qvl::TDataSource *dtsImposto;
    PisCofinsIndicators pisCofins;

    // Loads the asset's credits, keeping the current one (by LOCATE) when it is still there.
    void AtualizaImposto();
    // Checks the typed tax code; fails with its message, the focus on the code.
    void Vd_ImpostoBem(bool required);

    void cdsImpostoBemBeforePost();
    void cdsImpostoBemAfterPost();
    void cdsImpostoBemBeforeDelete();
    void cdsImpostoBemAfterDelete();
    void cdsImpostoBemAfterCancel();
    void cdsImpostoBemAfterScroll();
    void dbgImpostoBemEditButtonClick();
    void sbtCarregaImpostoClick();
    // A PIS/COFINS list changed: the credit list goes into edit (insert when empty).
    void PisCofinsChanged();

    // Runs when another credit becomes current while the installments are shown.
    std::function<void()> AtualizaParcela;

private:
    void preselectIdentification();
    enum class GridEditing { ValueOnly, AllButName, None };
    void setGridEditing(GridEditing mode);
    void dbgImpostoBemEnter();
    void dbgImpostoBemColEnter();
    void dbgImpostoBemColExit();
    void dbgImpostoBemKeyPress(QChar &key);
    void storeInstallments(const QString &code, double itemExist);
    void focusCode();
    QString assetText(const char *field) const;
    QString company() const;
    QString asset() const;
    bool installmentsInView() const;

    ScreenParts &p;
    std::function<void()> m_habilitaBotao;
    QString m_lastColumn;           // the grid's column before a column change
    bool m_pisCofinsStored = false; // this store sent the asset's codes with SetImpostoPis
};

} // namespace qpx
