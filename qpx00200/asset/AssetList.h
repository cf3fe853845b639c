#pragma once
#include "qvl/data/DataPacket.h"
#include "shared/AssetFilter.h"
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

namespace qvl {
class TADOIBQuery;
class TDataSet;
class TDataSource;
} // namespace qvl

namespace qpx {

struct ScreenParts;
class ControlEnabling;
class CompanyLookup;

// Loading and browsing the asset list: the company panel, Atualiza_Bem, the refresh, the
// reaction to a new current asset and to a page change. Server failures are reported by the
// result check and abort the running event; the busy indicator never stays up.
class AssetList {
public:
    AssetList(ScreenParts &parts, ControlEnabling &enabling);
    ~AssetList();

    const AssetFilter &Filter() const { return m_filter; }

    // Screen creation: edit masks from the session, first pages, filter defaults.
    void FormCreate();
    // Activation: refresh, then the observation and photo change flags back to "N".
    void FormActivate();

    // Loads the company's assets with the given filter (stored as the current filter first)
    // and keeps the current asset when it is still in the list.
    void Atualiza_Bem(const AssetFilter &filter, bool showGrid);
    // The current asset's row as a save answered it (SavedRow.h), in place of a reload; false
    // when the answer does not hold it.
    bool TakeSavedRow(const qvl::DataPacket &rows);
    void sbtVerificarClick();

    void cdsBemAfterScroll();
    void pgcPadraoChange();
    void pgcPadraoChanging(bool &allow);
    void pgcPadraoEnter();
    void pgcCiapChange();

    void panEmpresaEnter();
    // Validates the company (EMP_N_CAD / EMP_INV, focus back on medEmpresa), attaches
    // dtsPadrao to cdsBem and opens the filter.
    void panEmpresaExit();
    void ValidaEmpresa();
    void medEmpresaChange();
    void btpEmpresaBeforePesq();
    void btpEmpresaAfterPesq();

    // Runs the check of the detail page in view before it is left (closing, leaving the pages).
    void CheckBeforeLeaving();

    qvl::TADOIBQuery *qryPesqEmpresa = nullptr;
    qvl::TADOIBQuery *qryVd_Empresa = nullptr;
    qvl::TDataSource *dtsPesqEmpresa = nullptr;

private:
    std::unique_ptr<CompanyLookup> m_companies;
    void loadKeeping(const qvl::DataPacket &packet, const QString &current);
    // What no field shows of the current asset, after its row was loaded.
    void showLoadedRow();
    // The steps of cdsBemAfterScroll, in order.
    void reloadListsInView();
    void showZeroFiscalMonths();
    void refreshPageInView();
    void zeroEmptyFiscalAmounts();
    void matchFiscalAmountColours();
    void reloadDetailInView(bool withFirst);
    void forecastOnScroll();
    void forecastOnPageChange();
    void showUsado();
    void attachPadrao(qvl::TDataSet *ds);
    // Classificação, Equivale a and Última Manutenção: no field shows them.
    void showUnboundDisplays();
    bool isAnotherCompanyOf(const QString &typed) const;

    ScreenParts &p;
    ControlEnabling &e;
    AssetFilter m_filter;
    QString m_listCompany; // the company whose list cdsBem holds
};

} // namespace qpx
