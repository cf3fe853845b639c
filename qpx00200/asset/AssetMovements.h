#pragma once
#include "shared/DetailSets.h"
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class QAction;
class QWidget;
class TfrmManutBem;

namespace Ui {
class MovementParts;
}

namespace qvl {
class TClientDataSet;
class TDataSource;
class TMessages;
class TSpeedButton;
class TTabSheet;
} // namespace qvl

namespace qpx {

struct ScreenParts;

// The asset screen's movements: the commands Baixa (sbtBaixa / actBaixa, Ctrl+Shift+B),
// Estornar Baixa (sbtEstornaBaixa / actEstornaBaixa, Ctrl+Shift+Z) and Transferência
// (sbtTransferencia / actTransferencia, Ctrl+Shift+T, for the rows selected in the list), and
// the read-only page Movimentações (tshMovimentacoes: grdMovimentacoes over
// cdsMovimentos, GetMovimentosBem of the current asset). After a movement the list is
// reloaded, keeping the current asset. The commands follow the screen's enabling: only while
// an asset is current and nothing is edited; a written-off asset takes no write-off or
// transfer, and only a written-off one can be undone.
//
// Use: construct with the screen; once its asset grid is set up, hand Part() to the screen.
// A child of the screen.
class AssetMovements : public QObject {
    Q_OBJECT
public:
    explicit AssetMovements(ScreenParts &parts);
    ~AssetMovements() override;

    AssetPart Part();

    void Baixa();
    void EstornaBaixa();
    void Transferencia();
    // Loads the current asset's movements into cdsMovimentos.
    void Atualiza_Movimentos();

    qvl::TClientDataSet *cdsMovimentos = nullptr;
    qvl::TDataSource *dtsMovimentos = nullptr;

private:
    void updateEnabling();
    void pageShown();
    void afterMovement();
    QString assetText(const char *field) const;
    const qvl::TMessages &texts() const;

    ScreenParts &p;
    std::unique_ptr<Ui::MovementParts> ui;
    QWidget *m_holder = nullptr;
    QString m_loaded; // the asset whose movements cdsMovimentos holds
    qvl::TMessages *m_texts = nullptr;
};

} // namespace qpx
