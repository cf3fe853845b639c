#pragma once
#include <QHash>
#include <QPointer>
#include <QString>
#include <stdexcept>

class QAction;
class QObject;
class QWidget;

namespace Ui { class ManutBemPages; }

namespace qvl {
class TClientDataSet;
class TDataSource;
class TfrmPadraoGrid;
class TMessages;
class TNetConnection;
class TPageControl;
class TTabSheet;
}

namespace qpx {

class DetailSets;

// What the asset screen's routines work on: the screen, its connection, data sets and
// sources, and its named controls and menu items (found once by object name). A name that
// is not on the screen is a build fault and throws std::logic_error naming it.
struct ScreenParts {
    qvl::TfrmPadraoGrid *form = nullptr;
    qvl::TNetConnection *netBem = nullptr;
    qvl::TMessages *msg = nullptr;
    qvl::TDataSource *dtsPadrao = nullptr;
    qvl::TDataSource *dtsBem = nullptr;
    qvl::TClientDataSet *cdsBem = nullptr;
    qvl::TClientDataSet *cdsOperacaoBem = nullptr;
    qvl::TClientDataSet *cdsGRBEMPIS = nullptr;
    DetailSets *details = nullptr;
    Ui::ManutBemPages *ui = nullptr;   // the pages' controls, typed (owned by ManutBemScreen)

    // Collects every named widget and action under root.
    void Index(QObject *root);
    QObject *Find(const QString &name) const;
    template <class T> T *Get(const char *name) const
    {
        T *o = qobject_cast<T *>(Find(QString::fromLatin1(name)));
        if (!o)
            throw std::logic_error(std::string("asset screen: no control ") + name);
        return o;
    }
    QWidget *W(const char *name) const;
    QAction *Action(const char *name) const;

    // The current company (medEmpresa's text).
    QString Company() const;
    qvl::TPageControl *Pages() const;
    qvl::TTabSheet *Page(const char *name) const;
    bool InView(const char *pageName) const;   // the page shown by pgcPadrao
    bool CiapInView(const char *innerPageName) const;

private:
    QHash<QString, QPointer<QObject>> m_byName;
};

} // namespace qpx
