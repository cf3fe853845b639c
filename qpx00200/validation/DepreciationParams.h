#pragma once
#include <QHash>
#include <QString>
#include <QVariant>

namespace qvl {
class TClientDataSet;
}

namespace qpx {

struct ScreenParts;
class AssetLookups;

// The position of one depreciation book at save: months already depreciated and still to
// depreciate, and the value still to depreciate.
struct BookPosition {
    double monthsDone = 0;
    double monthsLeft = 0;
    double valueLeft = 0;
};

// Vd_CalcDepImob's rule for one book. The monthly quota is initial / life; the months done are
// the value already depreciated over that quota, rounded to 2 decimals. Without a life both
// month counts are 0. With a life but no initial value there is no quota: nothing counts as
// depreciated and the whole life remains.
BookPosition CalcBookPosition(double initialValue, double lifeMonths, double alreadyDepreciated);

// The depreciation parameters of the asset being edited: rates and useful lives from the
// server, the used-asset box, the defaults between the accounting and fiscal values, the
// depreciated-value confirmation and the position computed at save.
class DepreciationParams {
public:
    DepreciationParams(ScreenParts &parts, AssetLookups &lookups);

    // Connects the value, date and used-asset edits; makes the "Deprecia?" display read-only
    // towards its flag.
    void Wire();

    // getCalculosQpx for the record's group, regime, type and used state (while editing).
    // A failed call or an answer that is not four numbers aborts; the record keeps its values.
    void Vd_CalcTpDep();
    // The depreciated value at save: required, and confirmed when it is not acquisition less
    // initial value on an asset without depreciation operations. No abandons silently.
    void Vd_VrJaDepr();
    // The position of both books, each only when its group's and regime's flags are "S".
    void Vd_CalcDepImob();
    // The "Usado" box was clicked or toggled by a key: begins a change, then the months edit
    // follows the box.
    void UsadoToggled();
    // A new edit or insert of the asset: no value of it has been copied yet.
    void EditStarted();

private:
    struct Copy {
        QString source; // the field the value was copied from
        QVariant value; // what the copy wrote
    };

    void valueDefaults(bool fromFiscal);
    void initialDefaults();
    void copyValue(const char *target, const char *source, bool rule);
    double number(const char *field) const;

    ScreenParts &p;
    AssetLookups &l;
    QHash<QString, Copy> m_copies; // by target field, made by the value defaults in this edit
};

} // namespace qpx
