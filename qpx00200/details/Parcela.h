#pragma once
#include "shared/DetailSets.h"
#include <QObject>
#include <functional>

namespace qvl {
class TClientDataSet;
class TDataSource;
} // namespace qvl

namespace qpx {

struct ScreenParts;

// The installments of the current tax credit (cdsParcela, page tshParcela of tshCiap), made
// and deleted by the server when a credit is stored or deleted; shown read-only here.
class ParcelaRegister : public QObject {
    Q_OBJECT
public:
    // credits: the list whose current credit the installments are of.
    ParcelaRegister(ScreenParts &parts, qvl::TClientDataSet *credits, std::function<void()> habilitaBotao,
                    QObject *owner);

    qvl::TClientDataSet *cdsParcela;
    qvl::TDataSource *dtsParcela;
    // The page's record for the installments (the inner page tshParcela).
    DetailPage Page();

    // Loads the current credit's installments, keeping the current one (by LOCATE, the
    // installment number) when the new list has it.
    void AtualizaParcela();

    void cdsParcelaBeforePost();
    void cdsParcelaAfterPost();
    void cdsParcelaAfterDelete();

private:
    void storeChanges();
    ScreenParts &p;
    qvl::TClientDataSet *m_credits;
    std::function<void()> m_habilitaBotao;
};

} // namespace qpx
