#pragma once
#include "shared/EnableRules.h"
#include <QKeySequence>
#include <QList>
#include <functional>

class QAction;
class QObject;
class QWidget;

namespace qvl {
class TClientDataSet;
class TDataSet;
class TDataSource;
class TSpeedButton;
class TTabSheet;
} // namespace qvl

namespace qpx {

struct ScreenParts;

// One page of the asset screen that shows a list of the current asset. Its register makes the
// record; the screen walks the records instead of naming pages. The register hangs the row
// checks and the change-set send on the data set's own events (BeforePost, AfterPost…).
struct DetailPage {
    qvl::TTabSheet *tab = nullptr;   // its page of pgcPadrao
    qvl::TTabSheet *inner = nullptr; // with two lists on one page: its page of pgcCiap
    qvl::TClientDataSet *data = nullptr;
    std::function<void()> load{};                    // for the current asset
    std::function<void()> beforeLeave{};             // leaving the page or closing the screen; aborts to stay
    EnableBranch enabling{};                         // its tool-bar buttons, while data is in dtsPadrao
    std::function<void(unsigned state)> enableOwn{}; // its page's own controls, after the buttons
    std::function<void()> stateChange{};             // dtsPadrao's state changed while showing data
    std::function<void()> onCreate{};                // the screen's creation step (the session is open)
    std::function<void()> afterNewAsset{};           // a new asset was just stored
    // When a move to another asset loads the list: while its page is in view (after the
    // asset's own page is refreshed, or before it), or on every page but the grid (then a
    // refresh on its page reloads the asset list as well).
    enum class Follows { PageInView, PageInViewFirst, EveryPage } follows = Follows::PageInView;
    bool closesWithCompany = false; // closed when the user goes back to the company
};

// A command of the asset screen beside the standard ones: its tool-bar button and its Operação
// item share icon, hint and shortcut; the item clicks the button, the button runs it.
struct ScreenCommand {
    qvl::TSpeedButton *button = nullptr;
    QAction *item = nullptr;
    const char *icon = "";
    QKeySequence shortcut{};
    QAction *before = nullptr; // its place in mnuOperacao (nullptr: the end)
    bool separated = false;    // a separator goes before it, when it has a place
    std::function<void()> run{};
};

// A part of the asset screen beside the list pages: a page of its own (it shows the asset:
// dtsPadrao keeps cdsBem there, its list is its own), its commands, and what follows the
// screen's enabling. The screen adds its page, page item and buttons after its own.
struct AssetPart {
    qvl::TTabSheet *tab = nullptr; // none: a command, or a part of one of the screen's pages
    QAction *pageItem = nullptr;   // the Operação item that brings its page up
    QList<ScreenCommand> commands{};
    std::function<void()> follow{}; // at the end of every enabling of the screen
    std::function<void()> shown{};  // its page came into view, after the screen's own reaction
};

// The detail pages of the asset screen, in page order, as their registers gave them, and the
// screen's other parts, in the order they follow the enabling.
class DetailSets {
public:
    void Add(DetailPage page) { m_pages.append(std::move(page)); }
    void Add(AssetPart part) { m_parts.append(std::move(part)); }
    const QList<DetailPage> &Pages() const { return m_pages; }
    const QList<AssetPart> &Parts() const { return m_parts; }

    // The end of every enabling: the parts follow, in order.
    void FollowEnabling() const;
    // After the screen's reaction to a page change: the part whose page is in view.
    void PageShown(const ScreenParts &parts) const;

    // The page whose list ds is (nullptr for the asset list and any other).
    const DetailPage *Of(const qvl::TDataSet *ds) const;
    bool isDetail(const qvl::TDataSet *ds) const { return Of(ds) != nullptr; }
    // The page in view: with two lists on it, the one of the inner page in view (the first
    // when neither is).
    const DetailPage *InView(const ScreenParts &parts) const;
    // Of the pages with two lists, the one of the inner page in view (the first when neither is).
    const DetailPage *InnerInView(const ScreenParts &parts) const;
    // The list of a page (an inner page for the pages with two lists).
    qvl::TClientDataSet *Data(const QWidget *page) const;

    // After a new asset is stored: the pages' loads from its group, in page order.
    void CarregaDoGrupoSilencioso() const;

    // A detail list and its data source, named, owned by owner.
    static qvl::TClientDataSet *NewSet(QObject *owner, const char *name);
    static qvl::TDataSource *NewSource(QObject *owner, const char *name, qvl::TDataSet *ds);

private:
    QList<DetailPage> m_pages;
    QList<AssetPart> m_parts;
};

} // namespace qpx
