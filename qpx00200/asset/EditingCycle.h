#pragma once
#include "qvl/data/DataPacket.h"
#include <functional>
#include <memory>

namespace qvl {
class TADOIBQuery;
struct ServerError;
} // namespace qvl

namespace qpx {

struct ScreenParts;
class AssetList;
class AssetLookups;
class ControlEnabling;
class DepreciationParams;

// Inserting, altering, saving and deleting an asset on the asset screen: the actions of the
// insert and alter buttons, the defaults of a new record, the checks and computations run
// before a record is posted (in their fixed order), the change set sent with SetBem, and the
// deletion with its aggregated-asset block.
//
// Failures: a check reports its keyed message on its page with the focus on its edit and
// abandons the save; the record stays in its editing state with everything typed. A server
// refusal of a save puts the record back into edit state with its changes pending; a refused
// deletion reloads the list, so the asset comes back.
class EditingCycle {
public:
    EditingCycle(ScreenParts &parts, AssetList &list, ControlEnabling &enabling);
    ~EditingCycle();

    // Connects the record's events and the field routines.
    void Wire();

    // The base screen's insert and alter buttons, handled by the screen first. fallback is the
    // framework's own action on dtsPadrao's data set.
    void sbtIncluirClick(const std::function<void()> &framework);
    void sbtAlterarClick(const std::function<void()> &framework);

    // The save's steps, in order (BeforePost of cdsBem).
    void cdsBemBeforePost();
    // After the local post: SetBem, merge, reload.
    void cdsBemAfterPost();
    void cdsBemAfterCancel();
    void cdsBemNewRecord();
    // Before the record goes: the list is refreshed, then a principal asset is refused.
    void cdsBemBeforeDelete();
    void cdsBemAfterDelete();

    AssetLookups &lookups() { return *m_lookups; }
    DepreciationParams &depreciation() { return *m_depreciation; }

private:
    void runSaveSteps();
    void checkDates();
    void zeroEmptyValuesWithoutDepreciation();
    void checkValueOrder();
    void checkFiscalBook();
    void applyUsado();
    void checkRequiredFields();
    void validateCodedFields();
    void zeroEmptyMonths();
    void takeShownUsefulLives();
    void computeRemainingValues();
    void takeRemainingMonths();
    void takeInvoiceBranch();
    void fillNewRecord();
    // Answers the saved row when asked for it (inPlace), else nothing.
    qvl::DataPacket sendSave(bool inPlace);
    // After a new asset is saved: the group's specifications and accounting accounts, loaded
    // silently by those registers (the afterNewAsset step of their pages' records).
    void loadGroupDetails();
    void showRefusedField(const qvl::ServerError &error);
    void reloadList();

    ScreenParts &p;
    AssetList &m_list;
    ControlEnabling &m_enabling;
    std::unique_ptr<AssetLookups> m_lookups;
    std::unique_ptr<DepreciationParams> m_depreciation;
    qvl::TADOIBQuery *qryVdDeletaBem = nullptr;
    bool m_savingNew = false; // the record being posted was a new one
    bool m_reloading = false; // a reload of the list is running (its own cancels are ours)
};

} // namespace qpx
