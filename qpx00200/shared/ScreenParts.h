#pragma once
#include <QList>
#include <QString>

class QAction;
class QWidget;
class TfrmManutBem;

namespace Ui {
class ManutBemPages;
class TfrmManutBem;
} // namespace Ui

namespace qvl {
class TfrmPadraoGrid;
class TTabSheet;
class TClientDataSet;
class TDataSource;
class TMessages;
class TNetConnection;
} // namespace qvl

namespace qpx {

class DetailSets;

// What the asset screen's routines work on, typed: the screen (its base screen's standard
// parts and its company panel and own buttons), the pages' generated controls, the
// connection, data sets and sources.
//
// The floors below the screen's own (asset/) reach the screen through screen and own, which
// name nothing of the module's code; form is for the screen's own floor and those above it.
struct ScreenParts {
    TfrmManutBem *form = nullptr;
    qvl::TfrmPadraoGrid *screen = nullptr; // the same screen: the framework's grid screen
    Ui::TfrmManutBem *own = nullptr;       // the same screen: the controls of its own .ui
    qvl::TNetConnection *netBem = nullptr;
    qvl::TMessages *msg = nullptr;
    qvl::TDataSource *dtsPadrao = nullptr;
    qvl::TDataSource *dtsBem = nullptr;
    qvl::TClientDataSet *cdsBem = nullptr;
    qvl::TClientDataSet *cdsOperacaoBem = nullptr;
    qvl::TClientDataSet *cdsGRBEMPIS = nullptr;
    DetailSets *details = nullptr;
    Ui::ManutBemPages *ui = nullptr; // the pages' controls, typed (owned by ManutBemScreen)

    // Every page of pgcPadrao in tab order, tshPadrao first.
    QList<qvl::TTabSheet *> Pages() const;
    // The Operação menu items that bring a page up, in menu order, with their pages.
    struct PageItem {
        QAction *menu;
        qvl::TTabSheet *page;
    };
    QList<PageItem> PageItems() const;

    // The current company (medEmpresa's text).
    QString Company() const;
    bool InView(const QWidget *page) const;          // the page shown by pgcPadrao
    bool CiapInView(const QWidget *innerPage) const; // the page shown by pgcCiap
};

} // namespace qpx
