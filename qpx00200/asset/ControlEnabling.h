#pragma once
#include <QString>
#include <functional>

class QAction;
class QWidget;

namespace qvl {
class TDataSet;
}

namespace qpx {

struct ScreenParts;

// SetChildEnabledNovo: the direct children of container take the state, except a child with
// tag 99 and a plain, mask, data-bound or date edit on the button-face colour (display-only
// fields stay disabled).
void SetChildEnabledNovo(QWidget *container, bool enabled);

// The state a rule of the enabling table depends on.
enum EnableNeed : unsigned {
    nB = 1u << 0, // the data set is browsing
    nE = 1u << 1, // it is editing or inserting
    nR = 1u << 2, // it has records
    nA = 1u << 3, // cdsBem has records
    nW = 1u << 4, // the current asset is not written off
    nG = 1u << 5, // the grid page is in view
    nRateioPage = 1u << 6,
    nSuspPage = 1u << 7,
    nNotCompet = 1u << 8, // the tax credit's COMPETCAD ≤ 0
};

// One cell of the table: on when every need holds, or fixed on / off, or left as it is.
struct EnableRule {
    enum Kind { When, On, Off, Keep } kind = Off;
    unsigned needs = 0;
    static EnableRule when(unsigned n) { return {When, n}; }
    static EnableRule on() { return {On, 0}; }
    static EnableRule off() { return {Off, 0}; }
    static EnableRule keep() { return {Keep, 0}; }
};

// One row per data set that dtsPadrao can show; a control a row leaves out is off.
struct EnableBranch {
    const char *dataSet = nullptr; // object name of the client data set
    const char *ownPage = nullptr; // nullptr for cdsBem (its pages follow their own rule)
    EnableRule insert{}, alter{}, del{}, search{}, refresh{}, postCancel{}, filtro{}, cadAuto{}, carregaEspec{},
        carregaCtbl{};
};

const EnableBranch *EnableTable(int *count);
const EnableBranch *BranchFor(const qvl::TDataSet *ds);
// Evaluates a rule; nullopt-like: returns -1 for Keep.
int EvalRule(const EnableRule &rule, unsigned state);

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
    // Runs at the end of HabilitaBotao: the screen's other commands follow the same state.
    std::function<void()> AfterEnabling;

private:
    unsigned stateOf(const qvl::TDataSet *ds) const;
    void applyBranch(const EnableBranch &b, const qvl::TDataSet *ds, unsigned state);
    void applyAssetPages(const qvl::TDataSet *ds);
    void applyDetailPages(const EnableBranch &b, unsigned state);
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
