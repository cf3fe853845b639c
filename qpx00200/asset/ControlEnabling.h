#pragma once
#include "shared/EnableRules.h"
#include <QString>
#include <functional>

class QAction;
class QWidget;

namespace qvl {
class TDataSet;
}

namespace qpx {

struct DetailPage;
struct ScreenParts;

// The screen's control enabling (HabilitaBotao), the operation count, the depreciation edits
// (campos), the data-state reaction of dtsPadrao and the page menu check marks.
class ControlEnabling {
public:
    explicit ControlEnabling(ScreenParts &parts) : p(parts) {}

    // Recomputes buttons, menu items (with their check marks), pages and edit areas.
    void HabilitaBotao();
    // GetOperacaoBem for the current asset (none when the list is closed or empty), then the
    // acquisition and parameter areas follow CONTADOR; withLocal extends it to grbLocalFisica.
    // A server failure is reported and aborts the running event.
    void OperationCount(bool withLocal = false);
    void campos();
    // After the framework's own handling of a state change of dtsPadrao.
    void dtsPadraoStateChange();
    void UpdateMenuChecks();
    void SyncPageMenuItems();

    // CONTADOR as the last count left it: text ("" when none was loaded) and number.
    QString ContadorText() const;
    double Contador() const;

    // Set while a save of the asset runs: its operations cannot change meanwhile, so the count
    // already read for it stands (OperationCount reads it only for another asset).
    bool holdOperationCount = false;

    // Vd_BemPrin(false) of the principal-asset lookup, when installed.
    std::function<void()> VdBemPrin;

private:
    unsigned stateOf(const qvl::TDataSet *ds) const;
    void applyBranch(const EnableBranch &b, const qvl::TDataSet *ds, unsigned state);
    void applyAssetPages(const qvl::TDataSet *ds);
    void applyDetailPages(const DetailPage &page, unsigned state);
    void setButton(QWidget *button, const EnableRule &rule, unsigned state);
    void setEmpresaChildren(bool enabled);
    void setMenuFromButton(QAction *menu, const QWidget *button);
    void setAmountFormats(bool editing);
    // The steps of HabilitaBotao around the branch's rules.
    void lockWrittenOffAsset();
    void showPrincipalAsset();
    void restrictDepreciationPage();
    void lockParametersOfOperatedAsset();
    void editOnFormularioPage();

    ScreenParts &p;
    QString m_countedAsset; // company and asset of the last count read
};

} // namespace qpx
