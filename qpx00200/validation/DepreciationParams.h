#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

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

    // At a save, before the group's check: the group's and the regime's lookups and the rates
    // that the save will ask for go to the server in one request. Each check takes its answer
    // when it comes to it with the same arguments; with others it asks on its own, so what the
    // save shows and stores is what it would be without this. DropSaveReads forgets them (the
    // save is over).
    void SendSaveReads();
    void DropSaveReads();

private:
    struct Copy {
        QString source; // the field the value was copied from
        QVariant value; // what the copy wrote
    };

    // getCalculosQpx's arguments from the record; ahead: as they will be when the save asks
    // (its months of use made 0 when empty).
    QStringList ratesArguments(bool ahead) const;
    QVariant rates();

    void valueDefaults(bool fromFiscal);
    void initialDefaults();
    void copyValue(const char *target, const char *source, bool rule);
    double number(const char *field) const;

    ScreenParts &p;
    AssetLookups &l;
    QHash<QString, Copy> m_copies; // by target field, made by the value defaults in this edit
    struct HeldRates {
        QStringList arguments;
        QVariant answer;
    };
    std::optional<HeldRates> m_heldRates; // sent ahead by the save
};

} // namespace qpx
