#pragma once
#include "details/DetailRegister.h"
#include "shared/DetailSets.h"

namespace qvl {
class TClientDataSet;
}

namespace qpx {

// The depreciation suspension page (tshSuspensao): the asset's periods in dbgSuspensao with
// the reason in dbMMotivoSusp and its counter of characters left. Whether a period conflicts
// with the asset's others is the server's to say (VdSuspensao before the post, and again
// inside SetSuspensao's transaction).
class Suspensao : public DetailRegister {
public:
    explicit Suspensao(ScreenParts &parts);

    static constexpr int ReasonLimit = 4000;

    // Installs fields, handlers and the loader into the screen's detail sets.
    // Fields, messages and handlers; gives the page's record.
    DetailPage Install();

    void getSuspensao();
    // The date checks of the current row: DTINI, DTFIN, DTMAIOR, each focusing its date.
    void vdSuspensao();

    qvl::TClientDataSet *cdsVdSuspensao = nullptr;

private:
    void beforePost();
    void showCounter();
    void dbgSuspensaoColEnter();
    static void defineFields(qvl::TClientDataSet &ds);
    qvl::TClientDataSet *cds() const;
};

} // namespace qpx
