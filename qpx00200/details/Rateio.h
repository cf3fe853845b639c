#pragma once
#include "details/DetailRegister.h"
#include "shared/DetailSets.h"
#include <QObject>
#include <memory>

namespace qvl {
class TClientDataSet;
class TDataSource;
} // namespace qvl

namespace qpx {

// The apportionment page (tshRateio): the asset spread over branches and cost centres in
// percent, in dbgRateio. The total may never pass 100 % and must be exactly 100 % (or the list
// empty) when the user leaves the page or closes the screen (vd_valor(true), run by the screen
// as its page's check before leaving). A change that lowers the total below 100 % is held
// until the list is whole again and then sent with the rest as one change set. The server
// keeps the same rules in SetRateio.
class Rateio : public DetailRegister {
public:
    explicit Rateio(ScreenParts &parts);

    // Fields, messages and handlers; gives the page's record.
    DetailPage Install();

    void atualiza_rateio();
    // The quiet loader: a failure is reported but does not stop the caller.
    void getRateioBem(const QString &company, const QString &asset);
    void vd_rateio();
    void vd_valor(bool complete);

    qvl::TClientDataSet *cdsVdFilialRat = nullptr, *cdsVdCentCustRat = nullptr, *cdsVdRateio = nullptr;
    qvl::TDataSource *dtsVdFilialRat = nullptr, *dtsCentCustRat = nullptr;

private:
    void beforePost();
    void afterPost();
    void editButtonClick();
    void colEnter();
    void colExit();
    void setPercentText(qvl::TField &field, const QString &typed);
    // Whether changes not yet sent take the server's row of these codes away (deleted, or
    // given other codes): a row of them is then no duplicate of it.
    bool takenAway(const QString &branch, const QString &centre) const;
    bool onOtherRow(const QString &branch, const QString &centre) const; // another row of the list has them
    // The list's total in percent, two decimals, the row being edited with its typed value.
    double listTotal() const;
    // Sends the pending changes, unless they leave the list below 100 % and below what the
    // server holds.
    void sendUnlessLowered(const QString &cacheTable);
    void branchChanged(qvl::TField &branch);
    qvl::TClientDataSet *cds() const;

    QString m_branch;         // the row's branch before the last change
    double m_storedTotal = 0; // the total the server holds: as loaded, or as last sent
    bool m_checking = false;
    bool m_focusInPages = false;
    std::unique_ptr<QObject> m_focusWatch;
};

} // namespace qpx
