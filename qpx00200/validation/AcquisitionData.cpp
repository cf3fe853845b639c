/*
 * Connects the acquisition fields to the server's lookups and copies what the user types or picks
 * into the asset record through v. The fields form a chain of supplier, series, invoice number and
 * product, and changing an earlier one clears later ones that no longer fit. Invoice answers
 * arrive whole in cdsSerieNF and cdsNFEntrada; fillInvoiceLists reduces them to the pick lists
 * cdsPesqSerieNF and cdsPesqNFEntrada. The branch of the invoice found is remembered for
 * InvoiceBranch. Failures leave the handlers as exceptions, after the focus or page is put right
 * where needed.
 */
#include "ui_ManutBemPages.h"
#include "validation/AssetLookups.h"
#include "validation/AssetLookupsFields.h"

#include "shared/ScreenParts.h"
#include "validation/KeyFilters.h"

#include "qvl/core/Quorvel.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/db/ADOIBQuery.h"
#include "qvl/net/NetConnection.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Messages.h"
#include "qvl/ui/TBtnPesquisa.h"
#include "qvl/ui/TCheckBox.h"
#include "qvl/ui/TDBDateEditPlus.h"
#include "qvl/ui/TDBEdit.h"
#include "qvl/ui/TEdit.h"
#include "qvl/ui/TMaskEdit.h"
#include "qvl/ui/TTabSheet.h"

// The acquisition data of the asset being edited: supplier, incoming invoice series and
// number, product, unit, acquisition date and quantities, and the keystroke filters.

namespace qpx {

using lookup::bind;
using lookup::bindCompany;
using lookup::sameText;
using qvl::TADOIBQuery;
using qvl::TDataSet;

// On false, *branch is left untouched, so the caller must test the result before using it. On true
// the branch may still be an empty text, if the invoice's row has none.
bool AssetLookups::InvoiceBranch(QString *branch) const
{
    if (m_invoiceLooked)
        *branch = m_invoiceBranch;
    return m_invoiceLooked;
}

// Searches the server's full answer and not the pick list, because company and branch are not
// copied to the list. cdsNFEntrada must therefore be loaded first, and its cursor moves. Without a
// match the remembered values stay as they were.
void AssetLookups::rememberInvoice(const QString &entry)
{
    for (cdsNFEntrada->First(); !cdsNFEntrada->Eof(); cdsNFEntrada->Next())
        if (ColumnText(*cdsNFEntrada, "NRLANCTONF") == entry && ColumnText(*cdsNFEntrada, "CDEMPRESA") == p.Company()) {
            m_invoiceLooked = true;
            m_invoiceBranch = ColumnText(*cdsNFEntrada, "CDFILIAL");
            return;
        }
}

void AssetLookups::Vd_Fornecedor(bool required)
{
    // An empty supplier is not looked up. Only a required one, while editing, also clears the name
    // and both codes, so that no remains of an earlier supplier are stored.
    if (LookupValidator::CodeOf(p.ui->dbeFornecedor).isEmpty()) {
        if (required && v.Editing()) {
            LookupValidator::Put(p.ui->dbeNmFantForn, QString());
            v.Set("CDFORNECED", QVariant());
            v.Set("NRINSJURFORN", QVariant());
        }
        return;
    }
    v.Validate(f->fornecedor, required);
}

// Insists on a series and then empties the series pick list. RecebeNFEntrada counts on that
// emptying, as it does not clear the list itself.
bool AssetLookups::Testa_SerieNF()
{
    if (LookupValidator::CodeOf(p.ui->dbeSerieNF).isEmpty())
        v.FieldErrorKey(p.ui->tshFormulario, p.ui->dbeSerieNF, QStringLiteral("SERIE_N_CAD"));
    // A closed client data set has no structure to empty, so it is created first.
    if (!cdsPesqSerieNF->Active())
        cdsPesqSerieNF->CreateDataSet();
    cdsPesqSerieNF->EmptyDataSet();
    return false;
}

// Rebuilds the invoice list from rows and adds their series to the series list. Only the invoice
// list is emptied here; the caller has to empty cdsPesqSerieNF, or its series would be added a
// second time.
void AssetLookups::fillInvoiceLists(const TDataSet &rows)
{
    for (qvl::TClientDataSet *list : {cdsPesqNFEntrada})
        if (!list->Active())
            list->CreateDataSet();
    cdsPesqNFEntrada->EmptyDataSet();
    // Only the cursor is moved: walking the rows needs a non-const data set, and the caller's set
    // is left at its end.
    auto &src = const_cast<TDataSet &>(rows);
    if (!src.Active() || src.IsEmpty())
        return;
    // Rows without the series column still fill the invoice list.
    const bool withSeries = src.FindField(QStringLiteral("CDSERIEENTR")) != nullptr;
    QStringList series, descriptions;
    const QString company = p.Company();
    for (src.First(); !src.Eof(); src.Next()) {
        // A supplier sells to every company: only this company's invoices can be the asset's.
        if (ColumnText(src, "CDEMPRESA") != company)
            continue;
        const QString s = ColumnText(src, "CDSERIEENTR");
        // Each series is listed once: rows with series 1, 1 and 2 give the entries 1 and 2.
        if (withSeries &&
            std::none_of(series.begin(), series.end(), [&](const QString &x) { return sameText(x, s); })) {
            series << s;
            cdsPesqSerieNF->Append();
            cdsPesqSerieNF->FieldByName(QStringLiteral("CDSERIEENTR"))->SetAsString(s);
            cdsPesqSerieNF->Post();
        }
        const QString d = ColumnText(src, "DESCRICAO");
        // Rows with the same DESCRICAO count as one invoice, and the first of them supplies the
        // number, date, value and entry.
        if (std::none_of(descriptions.begin(), descriptions.end(), [&](const QString &x) { return sameText(x, d); })) {
            descriptions << d;
            cdsPesqNFEntrada->Append();
            for (const char *column : {"NRNOTAFISC", "DTENTRSAID", "VRNOTAFISC", "DESCRICAO", "NRLANCTONF"})
                cdsPesqNFEntrada->FieldByName(QString::fromLatin1(column))
                    ->SetAsString(src.FieldByName(QString::fromLatin1(column))->AsString());
            cdsPesqNFEntrada->Post();
        }
    }
    // Appending leaves the cursors on the last rows, so both lists are put back to their start.
    cdsPesqSerieNF->First();
    cdsPesqNFEntrada->First();
}

void AssetLookups::RecebeSerieNF(const QString &series)
{
    // An empty series asks for all of them: it sends an empty text with "T", while series 1 sends
    // "1" with an empty flag. Both are local variables because they are passed by Ref and the
    // argument is const.
    QString s = series, all = series.isEmpty() ? QStringLiteral("T") : QString();
    {
        qvl::BusyGuard busy(p.screen, qvl::saCursor);
        cdsSerieNF->SetData(qvl::Consiste::CheckResultServ(
            p.netBem->call(wire::method::GetSerieNF, v.Text("CDFORNECED"), qvl::rpc::Ref(s), qvl::rpc::Ref(all)), true,
            0));
    }
    if (!cdsPesqSerieNF->Active())
        cdsPesqSerieNF->CreateDataSet();
    cdsPesqSerieNF->EmptyDataSet();
    fillInvoiceLists(*cdsSerieNF);
}

// Loads the supplier's invoices of the series in the edit, one number or, when number is empty,
// all. Callers run Testa_SerieNF first, which checks the series and clears its list.
void AssetLookups::RecebeNFEntrada(const QString &number)
{
    QString n = number, all = number.isEmpty() ? QStringLiteral("T") : QString();
    {
        qvl::BusyGuard busy(p.screen, qvl::saCursor);
        cdsNFEntrada->SetData(qvl::Consiste::CheckResultServ(
            p.netBem->call(wire::method::GetNFEntrada, v.Text("CDFORNECED"), p.ui->dbeSerieNF->text().trimmed(),
                           qvl::rpc::Ref(n), qvl::rpc::Ref(all)),
            true, 0));
    }
    // Only makes sure that the list is open for fillInvoiceLists to append to; unlike
    // RecebeSerieNF it does not empty it.
    if (!cdsPesqSerieNF->Active())
        cdsPesqSerieNF->CreateDataSet();
    fillInvoiceLists(*cdsNFEntrada);
}

// Completes a typed invoice number: it reloads the invoices, takes the first row with that number
// and copies its description and entry to the asset. A number without a matching row changes none
// of these.
void AssetLookups::Vd_NFEntrada()
{
    const QString number = v.Text("NRNOTAFISCBEM");
    if (!v.Editing() || number.isEmpty())
        return;
    try {
        Testa_SerieNF();
        RecebeNFEntrada(number);
        for (cdsPesqNFEntrada->First(); !cdsPesqNFEntrada->Eof(); cdsPesqNFEntrada->Next())
            if (sameText(ColumnText(*cdsPesqNFEntrada, "NRNOTAFISC"), number)) {
                const QString entry = ColumnText(*cdsPesqNFEntrada, "NRLANCTONF");
                LookupValidator::Put(p.ui->dbeDescricao, ColumnText(*cdsPesqNFEntrada, "DESCRICAO"));
                // The entry goes with the number typed, so the asset never names two invoices.
                v.Set("NRLANCTONF", entry);
                rememberInvoice(entry);
                return;
            }
    } catch (...) {
        // The field at fault is on this page, so it is brought up before the error goes on; the
        // rethrow lets the caller's operation stop as well.
        if (p.screen->pgcPadrao->currentWidget() != p.ui->tshFormulario)
            p.screen->pgcPadrao->SetActivePage(p.ui->tshFormulario);
        throw;
    }
}

void AssetLookups::wireAcquisition()
{
    Ui::ManutBemPages &ui = *p.ui;
    Fields &q = *f;

    // Supplier: a new one discards the invoice and the product.
    // A mask laid on the number after a load shows the same number anew: only another number
    // counts as a new supplier.
    ui.dbeFornecedor->OnChange = [this] {
        // An empty supplier name means that no supplier is in place, so there is nothing to
        // discard.
        if (!v.Editing() || p.ui->dbeNmFantForn->text().trimmed().isEmpty() ||
            LookupValidator::CodeOf(p.ui->dbeFornecedor) == m_acceptedSupplier)
            return;
        m_acceptedSupplier.clear();
        // NRINSJURFORN is not in the list, because it is the number being typed.
        for (const char *name : {"NMFANTFORN", "CDARVPROD", "CDPRODUTO", "NMPRODUTO", "CDSERIEENTRBEM", "NRNOTAFISCBEM",
                                 "DESCRICAO", "CDFORNECED"})
            v.Set(name, QVariant());
    };
    ui.dbeFornecedor->OnExit = [this] {
        if (v.Editing())
            Vd_Fornecedor(false);
    };
    v.WireButton(ui.btpFornecedor, q.qryPesqFornecedor, nullptr,
                 [this](const TDataSet &row) {
                     // The mask is set before the number, so that the number is shown in the form
                     // that suits this supplier.
                     p.cdsBem->FieldByName(QStringLiteral("NRINSJURFORN"))
                         ->SetEditMask(qvl::Consiste::PictPess(ColumnText(row, "IDTPIJURFORN")));
                     // The number goes in before the name and code: if its change runs the handler
                     // above, that handler clears both, and the last two lines fill them again.
                     v.Set("NRINSJURFORN", ColumnText(row, "NRINSJURFORN"));
                     m_acceptedSupplier = ColumnText(row, "NRINSJURFORN");
                     v.Set("NMFANTFORN", ColumnText(row, "NMFANTFORN"));
                     v.Set("CDFORNECED", ColumnText(row, "CDFORNECED"));
                 },
                 {{"NRINSJURFORN", "Inscrição Jurídica"}, {"NMFANTFORN", "Nome"}});
    auto *pesqForn = q.qryPesqFornecedor;
    // Has to be read after WireButton, whose handler it keeps; the new handler runs that one first
    // and then works on the rows it loaded.
    auto before = ui.btpFornecedor->OnBeforePesq;
    ui.btpFornecedor->OnBeforePesq = [before, pesqForn] {
        before();
        if (qvl::TField *nr = pesqForn->FindField(QStringLiteral("NRINSJURFORN"))) {
            // The mask belongs to the column and not to a row, so the first supplier's type
            // decides it for the whole list.
            pesqForn->First();
            nr->SetEditMask(qvl::Consiste::PictPess(ColumnText(*pesqForn, "IDTPIJURFORN")));
        }
    };

    // Invoice series.
    ui.dbeSerieNF->OnKeyPress = [this](QChar &) {
        // Without a description no invoice is in place, so a key has nothing to clear.
        if (p.ui->dbeDescricao->text().trimmed().isEmpty())
            return;
        v.StartEditing();
        for (const char *name : {"NRNOTAFISCBEM", "DESCRICAO", "CDARVPROD", "NMPRODUTO"})
            v.Set(name, QVariant());
    };
    ui.btnSerieNF->setDataSource(SourceOf(cdsPesqSerieNF));
    // The search lists every series of the supplier, whatever is typed in the field.
    ui.btnSerieNF->OnBeforePesq = [this] { RecebeSerieNF(QString()); };
    ui.btnSerieNF->OnAfterPesq = [this] {
        v.StartEditing();
        v.Set("CDSERIEENTRBEM", ColumnText(*cdsPesqSerieNF, "CDSERIEENTR"));
    };
    ui.dbeSerieNF->OnExit = [this] {
        const QString series = LookupValidator::CodeOf(p.ui->dbeSerieNF);
        if (!v.Editing() || series.isEmpty())
            return;
        // Asks for the typed series alone, with the "all" flag empty. Only cdsSerieNF is loaded;
        // the pick list is left as it is.
        QString s = series, none;
        qvl::BusyGuard busy(p.screen, qvl::saCursor);
        cdsSerieNF->SetData(qvl::Consiste::CheckResultServ(
            p.netBem->call(wire::method::GetSerieNF, v.Text("CDFORNECED"), qvl::rpc::Ref(s), qvl::rpc::Ref(none)), true,
            0));
    };

    // Invoice number.
    ui.dbeNrNotaFiscBem->OnKeyPress = [this](QChar &key) {
        DigitsOnly(key);
        // A key that DigitsOnly refused arrives here as null and must not wipe the invoice already
        // chosen.
        if (key.isNull() || p.ui->dbeDescricao->text().trimmed().isEmpty())
            return;
        v.StartEditing();
        for (const char *name : {"DESCRICAO", "CDARVPROD", "NMPRODUTO"})
            v.Set(name, QVariant());
    };
    ui.btnNfEntrada->setDataSource(SourceOf(cdsPesqNFEntrada));
    ui.btnNfEntrada->OnBeforePesq = [this] {
        // Goes before the fetch, because the request sends the series and the series list has to
        // be empty.
        Testa_SerieNF();
        RecebeNFEntrada(QString());
    };
    ui.btnNfEntrada->OnAfterPesq = [this] {
        v.StartEditing();
        const TDataSet &row = *cdsPesqNFEntrada;
        v.Set("NRNOTAFISCBEM", ColumnText(row, "NRNOTAFISC"));
        v.Set("DESCRICAO", ColumnText(row, "DESCRICAO"));
        v.Set("NRLANCTONF", ColumnText(row, "NRLANCTONF"));
        rememberInvoice(ColumnText(row, "NRLANCTONF"));
        // With an amount already in VRJADEPBEMATIVO, the dates must not move to the invoice's.
        if (p.cdsBem->FieldByName(QStringLiteral("VRJADEPBEMATIVO"))->AsFloat() > 0)
            return;
        // The list holds the date as text, so it is parsed back; text in another form gives an
        // invalid date and leaves the three dates alone.
        const QDate entry = QDate::fromString(ColumnText(row, "DTENTRSAID"), QStringLiteral("dd/MM/yyyy"));
        if (!entry.isValid())
            return;
        for (const char *name : {"DTAQUIBEMATIVO", "DTINIDEPRECBEM", "DTINIDEPRECFIS"})
            v.Set(name, entry.startOfDay());
    };
    ui.dbeNrNotaFiscBem->OnExit = [this] {
        const QString number = v.Text("NRNOTAFISCBEM");
        // The block ends the busy cursor before Vd_NFEntrada runs, which can report an error.
        if (v.Editing() && !number.isEmpty()) {
            QString n = number, none;
            qvl::BusyGuard busy(p.screen, qvl::saCursor);
            cdsNFEntrada->SetData(qvl::Consiste::CheckResultServ(
                p.netBem->call(wire::method::GetNFEntrada, v.Text("CDFORNECED"), p.ui->dbeSerieNF->text().trimmed(),
                               qvl::rpc::Ref(n), qvl::rpc::Ref(none)),
                true, 0));
        }
        Vd_NFEntrada();
    };

    // Product.
    ui.dbeCdArvProd->OnChange = [this] {
        // The name shown belongs to the previous code, so it is blanked until the exit handler
        // finds the new one.
        if (v.Editing())
            LookupValidator::Put(p.ui->dbeNmProduto, QString());
    };
    ui.btnProduto->setDataSource(SourceOf(cdsPesqsProd));
    ui.btnProduto->OnBeforePesq = [this] {
        try {
            qvl::BusyGuard busy(p.screen, qvl::saCursor);
            // "T" in place of a product code asks for the company's whole list.
            cdsPesqsProd->SetData(qvl::Consiste::CheckResultServ(
                p.netBem->call(wire::method::GetPesqsProd, QStringLiteral("T"), p.Company()), true, 0));
            cdsPesqsProd->FieldByName(QStringLiteral("CDARVPROD"))->SetEditMask(qvl::Quorvel::DBPict(0));
            if (cdsPesqsProd->IsEmpty())
                qvl::Consiste::MensErro(p.msg->Msg(QStringLiteral("Empty_Prod")), true);
        } catch (...) {
            // Focus returns to the code field, and the rethrow tells the button that the search
            // failed.
            p.ui->dbeCdArvProd->setFocus(Qt::OtherFocusReason);
            throw;
        }
    };
    ui.btnProduto->OnAfterPesq = [this] {
        v.StartEditing();
        v.Set("CDARVPROD", ColumnText(*cdsPesqsProd, "CDARVPROD"));
        v.Set("NMPRODUTO", ColumnText(*cdsPesqsProd, "NMPRODUTO"));
        v.Set("CDPRODUTO", ColumnText(*cdsPesqsProd, "CDPRODUTO"));
    };
    ui.dbeCdArvProd->OnExit = [this] {
        const QString tree = v.Text("CDARVPROD");
        if (!v.Editing() || tree.isEmpty())
            return;
        try {
            {
                // The guard has its own block, so the busy cursor is gone before the question
                // about the name below.
                qvl::BusyGuard busy(p.screen, qvl::saCursor);
                cdsPesqsProd->SetData(qvl::Consiste::CheckResultServ(
                    p.netBem->call(wire::method::GetPesqsProd, tree, p.Company()), true, 0));
            }
            if (cdsPesqsProd->IsEmpty())
                qvl::Consiste::MensErro(p.msg->Msg(QStringLiteral("PROD_INV")), true);
            // The code is written back as the server returned it, so the record holds the server's
            // form and not the typed one.
            v.Set("NMPRODUTO", ColumnText(*cdsPesqsProd, "NMPRODUTO"));
            v.Set("CDARVPROD", ColumnText(*cdsPesqsProd, "CDARVPROD"));
            v.Set("CDPRODUTO", ColumnText(*cdsPesqsProd, "CDPRODUTO"));
            // The asset's own name is replaced only on a yes; any other answer keeps it.
            if (p.msg->ShowMsg(QStringLiteral("ESCOLHE_NOME"), qvl::MsgType::Confirmation, qvl::mbYesNo) == qvl::mrYes)
                v.Set("NMBEMATIVO", ColumnText(*cdsPesqsProd, "NMPRODUTO"));
        } catch (...) {
            p.ui->dbeCdArvProd->setFocus(Qt::OtherFocusReason);
            throw;
        }
    };

    // Unit.
    v.Wire(q.unidade);

    // Acquisition date and quantities.
    ui.dbdDtAquiBem->OnExit = [this] {
        // The check comes first, so that an invalid date is not copied to the two start dates.
        // Every exit copies again, replacing a start date entered earlier.
        p.ui->dbdDtAquiBem->CheckValidDate();
        const QDate d = p.ui->dbdDtAquiBem->GetDate();
        p.ui->dbdDtIniDeprBem->SetDate(d);
        p.ui->dbeDTiniDepFisc->SetDate(d);
    };
    ui.dbeQtOrigBem->OnExit = [this] {
        // Keeps the current quantity equal to the original one, but only while editing, so that
        // just leaving the field does not change a record.
        if (v.Editing())
            v.Set("QTATUABEMATIVO", p.cdsBem->FieldByName(QStringLiteral("QTORIGBEMATIVO"))->Value());
    };
}

void AssetLookups::wireKeyFilters()
{
    Ui::ManutBemPages &ui = *p.ui;
    auto *dts = p.dtsPadrao;
    // Asked at each key press, because dtsPadrao can show another data set by then. The lambdas
    // copy it, as it is a local variable.
    auto open = [dts] { return dts->DataSet() && dts->DataSet()->Active(); };
    for (qvl::TCustomEdit *edit :
         {static_cast<qvl::TCustomEdit *>(ui.dbeCdFilial), static_cast<qvl::TCustomEdit *>(ui.dbeCdSetor),
          static_cast<qvl::TCustomEdit *>(ui.dbeCdOperador), static_cast<qvl::TCustomEdit *>(ui.dbeCdEstConserva),
          static_cast<qvl::TCustomEdit *>(ui.dbeCdBemPrin), static_cast<qvl::TCustomEdit *>(ui.dbeCdFabric),
          static_cast<qvl::TCustomEdit *>(ui.dbeCdModelo), static_cast<qvl::TCustomEdit *>(ui.dbeCdBarraBem)})
        edit->OnKeyPress = [](QChar &key) { DigitsOnly(key); };
    ui.dbeCdCentCust->OnKeyPress = [this](QChar &key) {
        DigitsOnly(key);
        // FILIAL_INF is reported on the first key, pointing to dbeCdFilial, when that field is
        // still empty.
        if (LookupValidator::CodeOf(p.ui->dbeCdFilial).isEmpty())
            v.FieldErrorKey(nullptr, p.ui->dbeCdFilial, QStringLiteral("FILIAL_INF"));
    };
    for (qvl::TCustomEdit *edit :
         {static_cast<qvl::TCustomEdit *>(ui.dbeCdGrupoBem), static_cast<qvl::TCustomEdit *>(ui.dbeCdTipoDeprec),
          static_cast<qvl::TCustomEdit *>(ui.dbeCdRegimeBem)})
        edit->OnKeyPress = [](QChar &key) { DigitsAndBackspace(key); };
    ui.dbeQtOrigBem->OnKeyPress = [open](QChar &key) { QuantityKey(key, open(), false); };
    ui.dbeQtMesUsoBem->OnKeyPress = [open](QChar &key) { QuantityKey(key, open(), true); };
    // The edit is captured by value, since the loop variable is gone when a key arrives. Its text
    // is read at that moment, so the filter judges the key against what is already there.
    for (qvl::TCustomEdit *edit :
         {static_cast<qvl::TCustomEdit *>(ui.dbeVrAquiBem), static_cast<qvl::TCustomEdit *>(ui.dbeVrIniDep),
          static_cast<qvl::TCustomEdit *>(ui.dbeVrJaDep), static_cast<qvl::TCustomEdit *>(ui.dbeVrAquiBemFisc),
          static_cast<qvl::TCustomEdit *>(ui.dbeVrJaDepFisc)})
        edit->OnKeyPress = [edit, open](QChar &key) { Vd_Caracter(key, edit->text(), open()); };
    // Converts the key instead of refusing it: typing kg enters KG.
    ui.dbeSgUnidade->OnKeyPress = [](QChar &key) { key = key.toUpper(); };
}

} // namespace qpx
