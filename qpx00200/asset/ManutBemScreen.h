#pragma once
#include "asset/AssetList.h"
#include "asset/ControlEnabling.h"
#include "asset/EditingCycle.h"
#include "shared/DetailSets.h"
#include "shared/ScreenParts.h"
#include <QList>
#include <memory>

class QAction;
class QWidget;
class TfrmManutBem;

namespace Ui {
class ManutBemPages;
}

namespace qvl {
class TfrmPadraoGrid;
class TNetConnection;
class TTabSheet;
} // namespace qvl

namespace qpx {

class AssetParts;
class AssetReports;
class DetailRegisters;

// Everything the asset screen adds to the framework's grid screen: the asset record and the
// detail data sets, the pages and menu items of ManutBemPages.ui, and the routines of the
// list and of the control enabling, connected to the controls' events.
//
// Use: construct with the screen; place Pages(), PageMenuItems() and ManutencaoItems() into
// the base screen's page control and menus; then Wire(); then place the pages, page items and
// buttons of the other parts' records (details->Parts()) and others->WireCommands(). The
// screen owns every object made here (they are children of the screen).
class ManutBemScreen {
public:
    ManutBemScreen(TfrmManutBem *form, qvl::TNetConnection *netBem);
    ~ManutBemScreen();

    QList<qvl::TTabSheet *> Pages() const;    // in page order, after tshPadrao
    QList<QAction *> PageMenuItems() const;   // for mnuOperacao
    QList<QAction *> ManutencaoItems() const; // for mnuManutencao, after a separator
    void Wire();

    // After the framework's creation step, which binds its grid and name text to dtsPadrao:
    // here they show the asset list whatever page is in view.
    void FormCreate();
    void FormActivate() { list->FormActivate(); }
    void FormClose() { list->CheckBeforeLeaving(); }

    ScreenParts parts;
    std::unique_ptr<DetailSets> details = std::make_unique<DetailSets>();
    std::unique_ptr<ControlEnabling> enabling;
    std::unique_ptr<AssetList> list;
    std::unique_ptr<EditingCycle> editing;
    std::unique_ptr<DetailRegisters> registers;
    std::unique_ptr<AssetReports> reports;
    std::unique_ptr<AssetParts> others; // the parts beside the list pages

private:
    void wireMenus();
    void wireButtons();
    void wireCompanyPanel();
    void wirePages();
    void wireNavigator();
    void showPage(qvl::TTabSheet *page);

    std::unique_ptr<Ui::ManutBemPages> ui;
    QWidget *m_holder;
};

} // namespace qpx
