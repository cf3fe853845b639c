/*
 * Builds the asset screen's parts and registers a record for each in the screen's detail list,
 * which WireCommands later walks to connect buttons, menu items and page items. Install has to run
 * before WireCommands, because a record added afterwards would get no wiring.
 */
#include "asset/AssetParts.h"

#include "asset/AssetHistory.h"
#include "asset/AssetMovements.h"
#include "asset/DepreciationSchedule.h"
#include "reports/AssetReports.h"
#include "shared/DetailSets.h"
#include "shared/ScreenParts.h"

#include "qvl/core/Abort.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/ui/TPageControl.h"
#include "qvl/ui/TSpeedButton.h"
#include "qvl/ui/TTabSheet.h"

#include <QAction>
#include <QMenu>

namespace qpx {

AssetParts::AssetParts(ScreenParts &parts, AssetReports &reports)
    : schedule(new DepreciationSchedule(parts)), movements(new AssetMovements(parts)),
      history(std::make_unique<AssetHistory>(parts)), p(parts), m_reports(reports)
{}

AssetParts::~AssetParts() = default;

void AssetParts::Install()
{
    DetailSets &parts = *p.details;
    parts.Add(AssetPart{.follow = [this] { m_reports.UpdateEnabling(); }}); // its commands are wired with it
    parts.Add(schedule->Part());
    parts.Add(history->Part());
    parts.Add(movements->Part());
}

void AssetParts::WireCommands()
{
    qvl::TfrmPadraoGrid *f = p.screen;
    for (const AssetPart &part : p.details->Parts()) {
        for (const ScreenCommand &c : part.commands) {
            f->ShareCommand(c.button, c.item, QString::fromLatin1(c.icon), c.shortcut);
            // The menu item clicks the button instead of calling run, so both ways in go through
            // the button's OnClick.
            QObject::connect(c.item, &QAction::triggered, c.button, [b = c.button] { b->Click(); });
            c.button->OnClick = c.run;
            // A separator needs an item to stand before; with a null before, the command goes in
            // without one.
            if (c.separated && c.before)
                f->mnuOperacao->insertSeparator(c.before);
            f->mnuOperacao->insertAction(c.before, c.item);
        }
        if (part.pageItem) {
            // Copied out so that the handler holds the page pointer itself, not a reference to the
            // loop's record.
            qvl::TTabSheet *tab = part.tab;
            QObject::connect(part.pageItem, &QAction::triggered, part.pageItem,
                             [f, tab] { qvl::RunEvent([f, tab] { f->pgcPadrao->SetActivePage(tab); }); });
        }
    }
}

} // namespace qpx
