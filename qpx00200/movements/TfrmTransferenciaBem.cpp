/*
 * Moves a set of assets to another branch, cost centre and sector in a single server call. The
 * constructor fills the form and wireLookups ties each code edit to a search list, where the
 * choice at one level narrows the list of the next. Confirming checks the required input, asks
 * about the apportionment and sends all assets together. Codes are brought to four characters
 * wherever they leave an edit, whether for a search or for the server.
 */
#include "movements/TfrmTransferenciaBem.h"
#include "movements/MovementTexts.h"
#include "ui_TfrmTransferenciaBem.h"

#include "qvl/core/Interaction.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/DataSource.h"
#include "qvl/db/ADOIBQuery.h"
#include "qvl/net/NetConnection.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Messages.h"
#include "qvl/ui/TBtnPesquisa.h"
#include "wire/Methods.h"

using qvl::Consiste::CheckResultServ;
using qvl::Consiste::MensErro;

TfrmTransferenciaBem::TfrmTransferenciaBem(qvl::TNetConnection &connection, QString company, QStringList assets,
                                           const QStringList &captions, QWidget *parent)
    : qvl::TfrmRotiGeral(parent), m_net(connection), m_company(std::move(company)), m_assets(std::move(assets)),
      ui(std::make_unique<Ui::TfrmTransferenciaBem>())
{
    setObjectName(QStringLiteral("frmTransferenciaBem"));
    setWindowTitle(QStringLiteral("Transferência de Bens"));
    SetCodTela(QStringLiteral("QPX00205"));
    auto *content = new QWidget(this);
    ui->setupUi(content);
    SetContent(content);
    msgPadrao->LoadFromResource(qpx::MovementTextsPath());

    ui->lblBensSel->setText(captions.join(QStringLiteral(", ")));
    ui->depDtTransf->SetDate(QDate::currentDate());
    ui->depDtTransf->OnExit = [this] { ui->depDtTransf->CheckValidDate(); };
    // Codes are typed short and go to the server at their register's width.
    for (qvl::TCustomEdit *e : {ui->edtCdFilial, ui->edtCdCentCust, ui->edtCdSetor})
        e->OnExit = [e] {
            // An empty edit is left alone, so that the check on confirming still finds it missing.
            if (!e->text().trimmed().isEmpty())
                e->setText(qvl::Consiste::Ajusta(e->text(), 4));
        };
    wireLookups();
}

// F2 on a code (or its button) lists the branches of the company, the cost centres of the
// branch typed, the sectors of the cost centre typed.
void TfrmTransferenciaBem::wireLookups()
{
    // One row per search. A null parent means that the company is the query's parameter; otherwise
    // it is the code typed in the parent edit.
    const struct {
        qvl::TBtnPesquisa *button;
        qvl::TEdit *code, *name;
        const char *query, *codeField, *nameField, *param, *title;
        qvl::TEdit *parent; // whose code the list depends on (none: the company)
    } lookups[] = {
        {ui->btpFilial, ui->edtCdFilial, ui->edtNmFilial, "qryTransfFilial", "CDFILIAL", "NMFILIAL", "P_CDEMPRESA",
         "Filial|Não há filial cadastrada para a empresa.", nullptr},
        {ui->btpCentCust, ui->edtCdCentCust, ui->edtNmCentCust, "qryTransfCentCust", "CDCENTCUST", "NMCENTCUST",
         "P_CDFILIAL", "Centro de Custo|Não há centro de custo cadastrado para a filial.", ui->edtCdFilial},
        {ui->btpSetor, ui->edtCdSetor, ui->edtNmSetor, "qryTransfSetor", "CDSETOR", "NMSETOR", "P_CDCENTCUST",
         "Setor|Não há setor cadastrado para o centro de custo.", ui->edtCdCentCust},
    };
    for (const auto &l : lookups) {
        const QString name = QString::fromLatin1(l.query);
        // The query name also gives the catalogue key and the resource: "qryTransfFilial" reads
        // :/qpx00200/movements/sql/qryTransfFilial.sql.
        auto *query = qvl::TADOIBQuery::FromCatalog(this, name, QStringLiteral("qpx00200/") + name,
                                                    QStringLiteral(":/qpx00200/movements/sql/%1.sql").arg(name));
        query->AddField(QString::fromLatin1(l.codeField), qvl::FieldType::String, 4)
            ->SetDisplayLabel(QStringLiteral("Código"));
        query->AddField(QString::fromLatin1(l.nameField), qvl::FieldType::String, 40)
            ->SetDisplayLabel(QStringLiteral("Nome"));
        auto *source = new qvl::TDataSource(this);
        // Drops the "qry" prefix, so "qryTransfFilial" gets the source "dtsTransfFilial".
        source->setObjectName(QStringLiteral("dts") + name.mid(3));
        source->SetDataSet(query);
        const QString title = QString::fromUtf8(l.title);
        l.button->setDataSource(source);
        l.button->SetAssociate(l.code);
        l.button->setTitle(title);
        // The part after the bar is the message for an empty list; the button's title is given the
        // whole text.
        l.button->setEmptyError(title.section(QLatin1Char('|'), 1));
        // The handlers run long after this method has returned, so they capture a copy of the row.
        // A reference would point into the local table, which is gone by then.
        const auto lookup = l;
        const QString company = m_company;
        l.button->OnBeforePesq = [this, lookup, query, company] {
            qvl::BusyGuard busy(this, qvl::saCursor);
            // Closed and opened again for each search, so the list follows the parent code as it
            // stands now and not as it was at the last search.
            query->Close();
            query->ParamByName(QString::fromLatin1(lookup.param))
                .SetAsString(lookup.parent ? qvl::Consiste::Ajusta(lookup.parent->text(), 4) : company);
            query->Open();
        };
        l.button->OnAfterPesq = [lookup, query] {
            // The code is set before the name, because a change of the code clears the name; the
            // other order could wipe the name just filled in.
            lookup.code->setText(query->FieldByName(QString::fromLatin1(lookup.codeField))->AsString());
            lookup.name->setText(query->FieldByName(QString::fromLatin1(lookup.nameField))->AsString());
        };
        qvl::TEdit *shown = l.name;
        // A name belongs to the code it was found with, so typing another code removes it.
        l.code->OnChange = [shown] { shown->clear(); };
    }
}

// Defined here because unique_ptr needs the complete Ui class, which the header only declares.
TfrmTransferenciaBem::~TfrmTransferenciaBem() = default;

void TfrmTransferenciaBem::sbtConfirmaClick()
{
    // Checked in this order, and the first one missing gets the focus and the message. The sector
    // is not in the table: it may stay empty.
    const struct {
        bool missing;
        QWidget *focus;
        const char *key;
    } checks[] = {
        {ui->depDtTransf->IsEmpty(), ui->depDtTransf, "DATA_INF"},
        {ui->edtCdFilial->text().trimmed().isEmpty(), ui->edtCdFilial, "FILIAL_INF"},
        {ui->edtCdCentCust->text().trimmed().isEmpty(), ui->edtCdCentCust, "CENTCUST_INF"},
    };
    for (const auto &c : checks)
        if (c.missing) {
            c.focus->setFocus();
            MensErro(msgPadrao->Msg(QString::fromLatin1(c.key)), true);
        }
    ui->depDtTransf->CheckValidDate();
    // Adjusts the code again, so the value sent does not depend on the edit's OnExit having run.
    // An empty sector goes out as an empty string, without being adjusted.
    auto code = [](const qvl::TCustomEdit *e) {
        return e->text().trimmed().isEmpty() ? QString() : qvl::Consiste::Ajusta(e->text(), 4);
    };
    // The answer only sets the last argument to "S" or "N". A no does not cancel: the transfer
    // goes ahead either way.
    const bool moveApportionment = qvl::Interaction().message(this, msgPadrao->Msg(QStringLiteral("RATEIO_PERG")),
                                                              qvl::MsgType::Confirmation, qvl::mbYesNo) == qvl::mrYes;
    {
        qvl::BusyGuard busy(this, qvl::saCursor);
        // The asset numbers travel as one string, so "12" and "15" become "12_15".
        CheckResultServ(m_net.call(qpx::wire::method::TransfereBens, m_company, m_assets.join(QLatin1Char('_')),
                                   ui->depDtTransf->GetDate(), code(ui->edtCdFilial), code(ui->edtCdCentCust),
                                   code(ui->edtCdSetor), moveApportionment ? QStringLiteral("S") : QStringLiteral("N")),
                        true, 0);
    }
    // Reached only when the server's answer has passed CheckResultServ.
    Confirma();
}
