#pragma once
#include "qvl/data/FieldDef.h"
#include "wire/Methods.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <initializer_list>

class QWidget;

namespace qvl {
class TClientDataSet;
class TDataSet;
class TDataSource;
class TDBGrid;
class TField;
} // namespace qvl

namespace qpx {

struct ScreenParts;

// The named field of a data set (FieldByName); the column a grid has selected is it.
qvl::TField *field(const qvl::TDataSet *ds, const char *name);
bool selected(const qvl::TDBGrid *grid, const char *name);

// What the detail registers of the asset screen share: the current company, asset and
// operator, keyed messages, loads and change-set sends under the busy indicator, the start of
// an edit from a lookup or a key, and the focus on a grid column before a message.
// Every failure is reported through the framework (MensErro, CheckResultServ) and aborts the
// running event; the busy indicator never stays up.
class DetailRegister {
public:
    explicit DetailRegister(ScreenParts &parts) : p(parts) {}
    // A register with a list of its own: the named data set and its data source.
    DetailRegister(ScreenParts &parts, const char *listName, const char *sourceName);
    virtual ~DetailRegister() = default;
    DetailRegister(const DetailRegister &) = delete;
    DetailRegister &operator=(const DetailRegister &) = delete;

protected:
    QString company() const;
    QString asset() const;      // CDBEMATIVO of the current asset ("" without one)
    QString assetGroup() const; // CDGRUPOBEM of the current asset
    static QString operador();
    QString msg(const char *key) const;
    // A lookup title: the caption message, "|", the empty-list message.
    QString title(const char *caption, const char *empty) const;

    // Shows the message and aborts (MensErro with True).
    [[noreturn]] void fail(const char *key) const;
    // Selects the field's column in the grid and gives the grid the focus, then fails.
    [[noreturn]] void failAt(qvl::TDBGrid *grid, const char *field, const char *key) const;
    static void focusColumn(qvl::TDBGrid *grid, const char *field);

    // Calls the server method and loads its packet into ds, under the busy indicator of the
    // given kind over the asset screen (none with kind 0).
    template <class... A> void load(qvl::TClientDataSet *ds, int busyKind, const wire::Method &method, A &&...args);
    // The change set of ds to the method, under the busy indicator (kind 6): result check,
    // cache notice (when cacheTable is not empty), merge when change logging is on. With
    // onlyPending, nothing is sent without pending changes. A failed call leaves the change
    // log as it was.
    void sendChanges(qvl::TClientDataSet *ds, const wire::Method &method, const QString &cacheTable, bool onlyPending);

    // Browsing: insert when the list is empty, edit otherwise; other states: nothing.
    static void startEdit(qvl::TClientDataSet *ds);
    static bool editing(const qvl::TDataSet *ds);
    static QString text(const qvl::TDataSet *ds, const char *field); // "" when closed or empty
    // The values a row had when its edit began (AfterEdit calls rememberStored), so that a
    // check can tell a changed code from the stored one; a new row has none ("").
    void rememberStored(const qvl::TDataSet &ds);
    QString storedText(const char *field) const { return m_stored.value(QString::fromLatin1(field)); }

    // Enters a date typed in a grid cell into the field through a framework date edit: the
    // slashes are taken out, the edit brings back its picture; an empty edit clears the field
    // (and with emptyKey fails with that message); an impossible date is reported by the edit
    // ("Data inválida.") and ends the entry.
    void enterDate(qvl::TField &field, const QString &typed, const char *emptyKey) const;

    // A register's fields, in order: a label becomes the display label; shown says whether the
    // grid has the column. A size of 0 takes the data set's default.
    struct DeclaredField {
        const char *name = nullptr;
        qvl::FieldType type = qvl::FieldType::String;
        int size = 0;
        const char *label = nullptr;
        bool shown = false;
    };
    static void declareFields(qvl::TClientDataSet *ds, std::initializer_list<DeclaredField> fields);
    // A lookup list of string columns, owned by the screen; a column with no label is hidden
    // when hideUnlabelled.
    struct LookupColumn {
        const char *name = nullptr;
        int size = 0;
        const char *label = nullptr;
    };
    qvl::TClientDataSet *lookupSet(const char *name, std::initializer_list<LookupColumn> columns,
                                   bool hideUnlabelled) const;

    // The refresh button's click (the screen's refresh).
    void refresh() const;

    // The grid's column that a column-exit handler leaves: the grid already shows the next
    // one when its exit event runs, so the column is taken when it is entered.
    void enterColumn(const qvl::TDBGrid *grid);
    bool inColumn(const char *field) const { return m_column == QLatin1String(field); }

    ScreenParts &p;
    qvl::TClientDataSet *const m_list = nullptr;
    qvl::TDataSource *const m_source = nullptr;

private:
    QHash<QString, QString> m_stored;
    QString m_column;
};

} // namespace qpx

#include "qvl/core/Showavi.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/net/NetConnection.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/services/Consiste.h"
#include "shared/ScreenParts.h"
#include <optional>

namespace qpx {

template <class... A>
void DetailRegister::load(qvl::TClientDataSet *ds, int busyKind, const wire::Method &method, A &&...args)
{
    std::optional<qvl::BusyGuard> busy;
    if (busyKind)
        busy.emplace(p.screen, busyKind);
    const QVariant answer = p.netBem->call(method, std::forward<A>(args)...);
    ds->SetData(qvl::Consiste::CheckResultServ(answer, true, 0));
}

} // namespace qpx
