#pragma once
#include <QObject>
#include <functional>

namespace qvl {
class TClientDataSet;
}

namespace qpx {

struct ScreenParts;

// The installments of the current tax credit (cdsParcela, page tshParcela of tshCiap), made
// and deleted by the server when a credit is stored or deleted; shown read-only here.
class ParcelaRegister : public QObject {
    Q_OBJECT
public:
    ParcelaRegister(ScreenParts &parts, std::function<void()> habilitaBotao, QObject *owner);

    qvl::TClientDataSet *cdsParcela; // the detail set of DetailSets

    // Loads the current credit's installments, keeping the current one (by LOCATE, the
    // installment number) when the new list has it.
    void AtualizaParcela();

    void cdsParcelaBeforePost();
    void cdsParcelaAfterPost();
    void cdsParcelaAfterDelete();

private:
    void storeChanges();
    ScreenParts &p;
    std::function<void()> m_habilitaBotao;
};

} // namespace qpx
