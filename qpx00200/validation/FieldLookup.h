#pragma once
#include "qvl/net/NetConnection.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>
#include <functional>
#include <utility>

class QLineEdit;
class QWidget;

namespace qvl {
class TADOIBQuery;
class TBtnPesquisa;
class TDataSet;
class TDataSource;
class TTabSheet;
} // namespace qvl

namespace qpx {

struct ScreenParts;

// A pick list's visible columns with their labels, in order; the others are hidden.
using LookupColumns = QVector<std::pair<const char *, const char *>>;

// One coded field of the asset: how it is checked against its register, and how its edit and
// its pick list behave. The routine that checks it (Vd_ plus the register's name) is
// LookupValidator::Validate over this; LookupValidator::Wire connects the rest.
struct CodedField {
    QLineEdit *code = nullptr;         // the edit the code is typed into
    QLineEdit *name = nullptr;         // shows the register's name (nullptr: none)
    qvl::TTabSheet *page = nullptr;    // shown on an error
    const char *field = nullptr;       // record field that takes the normalised code
    int width = 0;                     // Consiste::Ajusta width; 0 keeps the code as typed
    QString emptyKey{};                // message when empty and required ("" : no check)
    QString notFoundKey{};             // message when no row
    bool anyState = false;             // also checked while the asset is not being edited
    qvl::TADOIBQuery *query = nullptr; // or, for a register only the server reads, fetch:
    // Sets the query's parameters for the code (company, parent code…).
    std::function<void(qvl::TADOIBQuery &query, const QString &code)> bind{};
    const char *nameColumn = nullptr; // column shown in the name edit
    // Loads the rows of the code from the server; answers the data set holding them.
    std::function<const qvl::TDataSet *(const QString &code)> fetch{};
    // Refuses a row found (raising its own field error) before anything is copied.
    std::function<void(const qvl::TDataSet &row)> check{};
    // Copies the further columns of the row found into the record.
    std::function<void(const qvl::TDataSet &row)> copy{};
    // The not-found text when it is not the plain message (a message naming a parent).
    std::function<QString()> notFoundText{};

    // Typing over the code while the asset is edited clears the name, or, when the field has
    // dependants, those record fields (its name and the codes that hang on it).
    QVector<const char *> dependants{};
    bool quietWhileNormalising = false; // nothing is cleared while a check writes the code at its width
    bool clearsOnlyWhenNamed = false;   // nothing is cleared while the name shows nothing
    std::function<void()> changed{};    // after the clearing
    // Leaving the code while the asset is edited runs the check (with exitOnlyUnnamed only
    // while the name shows nothing), or exit instead when given.
    bool exitOnlyUnnamed = false;
    std::function<void()> exit{};

    // The pick list of the button: the pick query, or the button's own list (pickList),
    // which fillPick loads.
    qvl::TBtnPesquisa *button = nullptr;
    qvl::TADOIBQuery *pick = nullptr;
    qvl::TDataSet *pickList = nullptr;
    bool pickByCompany = false;       // the pick query takes the current company
    std::function<void()> fillPick{}; // before the list opens (after the company)
    LookupColumns pickColumns{};
    // What a chosen row writes, in order: a record field from its column (the field's own
    // name when column is null), through the field's text form with asText; or, with edit,
    // the column through that edit.
    struct Picked {
        const char *field = nullptr;
        const char *column = nullptr;
        bool asText = false;
        QLineEdit *edit = nullptr;
    };
    QVector<Picked> picked{};
    std::function<void()> afterPick{};
};

// A read that a save will make, sent ahead with others in one request: its call, and what
// takes its answer for the moment the save comes to it.
struct PendingRead {
    qvl::RpcCall call;
    std::function<void(const QVariant &answer)> take{};
};

// The lookup-and-validate pattern of the asset's coded fields, written once: reading and
// normalising the code, the query, the field error (page, focus, keyed message, abort),
// starting an edit from a pick list, and the clearing of a name when its code changes.
// Errors abort the running event through Consiste::MensErro (qvl::EAbort).
class LookupValidator {
public:
    explicit LookupValidator(ScreenParts &parts);

    // cdsBem is being edited or inserted.
    bool Editing() const;
    // cdsBem is inserting.
    bool Inserting() const;
    // A check is writing a code back at its register's width: the code is the same one, so
    // what depends on it stays.
    bool Normalising() const { return m_normalising; }

    // The validation routine. Returns true when the code was found (its row is then the
    // query's current row), false when it was empty and not required, or not checked because
    // the asset is not being edited. Any error shows the field's page, puts the focus back
    // on the code edit and is passed on.
    bool Validate(const CodedField &f, bool required);

    // A field error: shows the page, focuses the control and reports the text (aborts).
    [[noreturn]] void FieldError(qvl::TTabSheet *page, QWidget *control, const QString &text) const;
    [[noreturn]] void FieldErrorKey(qvl::TTabSheet *page, QWidget *control, const QString &key) const;

    // The code as the edit holds it: the record's value for a bound edit, else the text
    // without the mask's literals; trimmed.
    static QString CodeOf(const QLineEdit *edit);
    // Writes text through the edit: into its field while the asset is edited (so the edit
    // shows it at once), else into the edit.
    static void Put(QLineEdit *edit, const QString &text);
    // Writes a value into a record field while the asset is edited.
    void Set(const char *field, const QVariant &value) const;
    void SetText(const char *field, const QString &text) const; // through the field's text form
    QString Text(const char *field) const;                      // the record's value, trimmed

    // At a save, a code already checked during this edit — found on its leave, or stored so and
    // untouched — is not looked up again while no coded field has changed since: the server
    // checks the codes inside the save. all: every coded field of the record; rowsReadLater:
    // those whose looked-up row is read after the check, taken as checked only when looked up.
    void SetCodedFields(QVector<const CodedField *> all, QVector<const CodedField *> rowsReadLater);
    // At a save, the lookups of the fields whose rows are read later that their checks will
    // make, as calls for one request: each query takes its answer for its next open with the
    // same code (another code is looked up as always). DropPendingLookups forgets the answers.
    QVector<PendingRead> PendingLookups() const;
    void DropPendingLookups() const;
    // A new edit began: the stored codes count as checked (none for a new record).
    void EditBegan();
    // The save's checks are running.
    void SetSaving(bool on) { m_saving = on; }

    // Choosing a row from a pick list begins a change: insert when the list is empty, else edit.
    void StartEditing() const;

    // The pattern's events for a field, from its definition (which must outlive the screen's
    // controls): the clearing on a change, the check on leaving, and its pick list.
    void Wire(const CodedField &f);
    // The button reopens pick (or runs fill) and copies the chosen row back (after starting
    // an edit) with chosen.
    using Columns = LookupColumns;
    void WireButton(qvl::TBtnPesquisa *button, qvl::TADOIBQuery *pick, const std::function<void()> &fill,
                    const std::function<void(const qvl::TDataSet &row)> &chosen, const Columns &columns = {});

    ScreenParts &parts() const { return p; }

private:
    // Every coded field's code as it stands, in one text.
    QString codesNow() const;

    ScreenParts &p;
    bool m_normalising = false;
    bool m_saving = false;
    QVector<const CodedField *> m_coded;
    QSet<const CodedField *> m_rowsReadLater;
    QHash<const CodedField *, QString> m_checked; // the codes as they stood when it was checked
};

// A read-only query of the module's lookups by its name: its text is the module's
// validation/sql/<name>.sql, which the server's catalogue serves as "qpx00200/<name>".
// Owned by parent.
qvl::TADOIBQuery *LookupQuery(QWidget *parent, const char *name);
// A data source over a pick list, owned by the list.
qvl::TDataSource *SourceOf(qvl::TDataSet *list);
// Shows only these columns of a list, with their labels.
void ShapeColumns(qvl::TDataSet &list, const LookupValidator::Columns &columns);
// A column's text in the current row ("" when the data set is closed or empty).
QString ColumnText(const qvl::TDataSet &row, const char *column);

} // namespace qpx
