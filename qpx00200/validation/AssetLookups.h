#pragma once
#include "validation/FieldLookup.h"

#include <QString>
#include <functional>
#include <memory>

namespace qvl {
class TADOIBQuery;
class TClientDataSet;
class TDataSet;
} // namespace qvl

namespace qpx {

struct ScreenParts;

// The coded fields of the asset screen: acquisition data (supplier, invoice series and number,
// product, unit, dates and quantities), classification and location (group, depreciation type,
// regime, branch → cost centre → sector, responsible, classification, conservation state,
// manufacturer → model, principal asset), patrimony code and abbreviated name, and the
// keystroke filters of the screen's edits. Every check follows LookupValidator's pattern;
// errors abort the running event after showing their keyed message.
class AssetLookups {
public:
    explicit AssetLookups(ScreenParts &parts);
    ~AssetLookups();

    // Connects the edits' and buttons' events.
    void Wire();

    // The routines of the save and of the fields' leave handlers (required as named).
    void Vd_Fornecedor(bool required);
    void Vd_Unidade(bool required);
    void Vd_NFEntrada();
    bool Testa_SerieNF();
    void Vd_GrupoBem(bool required);
    void Vd_TpDeprec(bool required);
    void Vd_Regime(bool required);
    void Vd_Filial(bool required);
    void Vd_CentroCusto(bool required);
    void Vd_Setor(bool required);
    void Vd_Responsavel();
    void Vd_ClassificaBem(bool keep);
    void Vd_EstConserva();
    void Vd_Fabric(bool required);
    void Vd_Modelo(bool required);
    void Vd_BemPrin(bool required);
    void Vd_CodPatrimonio();

    // Loads the supplier's invoices and builds the series and invoice pick lists.
    void RecebeSerieNF(const QString &series);
    void RecebeNFEntrada(const QString &number);

    // The group's and the regime's flags as the last check read them (empty when none).
    QString GroupFlag(const char *column) const;
    QString RegimeFlag(const char *column) const;

    // A new edit of the asset began: the patrimony code it started with, and no invoice looked
    // up yet.
    void EditStarted();
    // The branch of the incoming invoice looked up during this edit; false when none was.
    bool InvoiceBranch(QString *branch) const;

    // Rates and useful lives from the server (Vd_CalcTpDep), installed by the depreciation
    // parameters; and the enabling of the depreciation edits (campos).
    std::function<void()> CalcTpDep;
    std::function<void()> Campos;
    // The "Deprecia?" edits show again what their flags now mean.
    void RefreshDepreciaDisplays();
    // The "Usado" box is unticked and its months edit disabled (a group, type or regime changed).
    void UntickUsado();

    LookupValidator &validator() { return v; }

    qvl::TClientDataSet *cdsSerieNF = nullptr, *cdsNFEntrada = nullptr, *cdsPesqSerieNF = nullptr,
                        *cdsPesqNFEntrada = nullptr, *cdsPesqsProd = nullptr, *cdsBemPrin = nullptr,
                        *cdsVd_BemPrin = nullptr, *cdsSetor = nullptr, *cdsPesqSetor = nullptr,
                        *cdsResponsavel = nullptr, *cdsPesqResponsavel = nullptr;

private:
    struct Fields;
    void defineFields();
    void defineDataSets();
    void wireAcquisition();
    void wireClassification();
    void wireLocation();
    void wireKeyFilters();
    void fillInvoiceLists(const qvl::TDataSet &rows);
    void rememberInvoice(const QString &entry);
    void enableValuesWhenInserting();
    void groupExit();

    ScreenParts &p;
    LookupValidator v;
    std::unique_ptr<Fields> f;
    QString m_oldPatrimony;
    QString m_principalLooked{}; // company and number whose principal cdsVd_BemPrin holds
    QString m_acceptedSupplier;  // registration number of the supplier the record holds
    bool m_invoiceLooked = false;
    QString m_invoiceBranch;
};

} // namespace qpx
