/*
 * Keeps the installments of an asset's current tax credit in step with the server. The constructor
 * wires the dataset's events, and Page hands the screen the callbacks for loading and enabling.
 * After a post or delete the changes are sent, the list is reloaded and the screen's controls are
 * enabled again, in that order; a failed send throws and leaves the rest undone. The credit list
 * is shared with its owner and only read here.
 */
#include "details/Parcela.h"
#include "ui_ManutBemPages.h"

#include "shared/DetailSets.h"
#include "shared/ScreenParts.h"

#include "qvl/core/Showavi.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/net/NetConnection.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/services/Consiste.h"
#include "qvl/ui/TDBGrid.h"

namespace qpx {

namespace {

using qvl::FieldType;

// Gives an empty string for a closed or empty set or an unknown field, so callers need no tests of
// their own.
QString text(const qvl::TDataSet *ds, const char *name)
{
    if (!ds->Active() || ds->IsEmpty())
        return {};
    const qvl::TField *f = ds->FindField(QString::fromLatin1(name));
    return f ? f->AsString().trimmed() : QString();
}

void DefineInstallmentFields(qvl::TClientDataSet &cds)
{
    // Hidden because the user does not type them: cdsParcelaBeforePost fills them from the asset
    // and the credit.
    for (const auto &[name, size] : {std::pair{"CDEMPRESA", 2}, std::pair{"CDBEMATIVO", 10}, std::pair{"CDIMPOSTO", 2}})
        cds.AddField(QString::fromLatin1(name), FieldType::String, size)->SetVisible(false);
    qvl::TField *number = cds.AddField(QStringLiteral("NRPARCELACIAP"), FieldType::String, 5);
    number->SetDisplayLabel(QStringLiteral("Parcela"));
    number->SetDisplayWidth(5);
    const struct {
        const char *name, *label;
    } amounts[] = {{"VRPARCELACIAP", "Valor Parcela"},
                   {"VRCOEFIPARCCIAP", "Coeficiente"},
                   {"VRAPROPARCCIAP", "Valor Apropriação"}};
    for (const auto &a : amounts) {
        qvl::TField *f = cds.AddField(QString::fromLatin1(a.name), FieldType::Float);
        f->SetDisplayLabel(QString::fromUtf8(a.label));
        f->SetDisplayFormat(QStringLiteral("#,##0.00"));
    }
    cds.AddField(QStringLiteral("COMPETENCIA"), FieldType::String, 7)->SetDisplayLabel(QStringLiteral("Competência"));
    // Serves only to find the former row again after a reload.
    cds.AddField(QStringLiteral("LOCATE"), FieldType::String, 14)->SetVisible(false);
}

} // namespace

// The source is built from cdsParcela, so the class must declare cdsParcela before dtsParcela:
// members are initialised in declaration order.
ParcelaRegister::ParcelaRegister(ScreenParts &parts, qvl::TClientDataSet *credits, std::function<void()> habilitaBotao,
                                 QObject *owner)
    : QObject(owner), cdsParcela(DetailSets::NewSet(parts.screen, "cdsParcela")),
      dtsParcela(DetailSets::NewSource(parts.screen, "dtsParcela", cdsParcela)), p(parts), m_credits(credits),
      m_habilitaBotao(std::move(habilitaBotao))
{
    p.ui->dbgParcela->setDataSource(dtsParcela);
    setObjectName(QStringLiteral("parcela"));
    DefineInstallmentFields(*cdsParcela);
    cdsParcela->BeforePost = [this](qvl::TDataSet &) { cdsParcelaBeforePost(); };
    cdsParcela->AfterPost = [this](qvl::TDataSet &) { cdsParcelaAfterPost(); };
    cdsParcela->AfterDelete = [this](qvl::TDataSet &) { cdsParcelaAfterDelete(); };
    // A cancel changes nothing stored, so only the controls need updating.
    cdsParcela->AfterCancel = [this](qvl::TDataSet &) { m_habilitaBotao(); };
    // The grid's own delete shortcut never deletes an installment.
    p.ui->dbgParcela->OnKeyDown = [](int &key, Qt::KeyboardModifiers mods) {
        if (key == Qt::Key_Delete && (mods & Qt::ControlModifier))
            key = 0;
    };
}

DetailPage ParcelaRegister::Page()
{
    using R = EnableRule;
    return {.tab = p.ui->tshCiap,
            .inner = p.ui->tshParcela,
            .data = cdsParcela,
            .load = [this] { AtualizaParcela(); },
            .enabling = {.search = R::on(), .refresh = R::on(), .filtro = R::keep()},
            .enableOwn = [this](unsigned state) { p.ui->tshImpostoBem->setEnabled(state & nB); }};
}

void ParcelaRegister::AtualizaParcela()
{
    qvl::BusyGuard busy(p.screen, qvl::saPanel);
    // Read before SetData, which replaces the rows and loses the current position.
    const QString locate = text(cdsParcela, "LOCATE");
    cdsParcela->SetData(
        qvl::Consiste::CheckResultServ(p.netBem->call(wire::method::GetParcela, p.Company(),
                                                      text(p.cdsBem, "CDBEMATIVO"), text(m_credits, "CDIMPOSTO")),
                                       true, 0));
    // If that row is gone, Locate finds nothing and the reloaded list keeps its own position.
    if (!locate.isEmpty())
        cdsParcela->Locate(QStringLiteral("LOCATE"), locate, true);
}

void ParcelaRegister::cdsParcelaBeforePost()
{
    // An edited row already has its key, which must not change.
    if (cdsParcela->State() != qvl::DataSetState::Insert)
        return;
    cdsParcela->FieldByName(QStringLiteral("CDEMPRESA"))->SetAsString(p.Company());
    cdsParcela->FieldByName(QStringLiteral("CDBEMATIVO"))->SetAsString(text(p.cdsBem, "CDBEMATIVO"));
    cdsParcela->FieldByName(QStringLiteral("CDIMPOSTO"))->SetAsString(text(m_credits, "CDIMPOSTO"));
}

// The log is merged only after the server's answer has passed the check. Merging earlier would
// lose changes the server refused; not merging would send the same ones again with the next Delta.
void ParcelaRegister::storeChanges()
{
    qvl::BusyGuard busy(p.screen, qvl::saCursor);
    qvl::Consiste::CheckResultServ(p.netBem->call(wire::method::SetParcela, cdsParcela->Delta()), true, 0);
    if (cdsParcela->LogChanges())
        cdsParcela->MergeChangeLog();
}

void ParcelaRegister::cdsParcelaAfterPost()
{
    // A post that altered nothing skips the send, but the list is still reloaded.
    if (cdsParcela->ChangeCount() > 0)
        storeChanges();
    AtualizaParcela();
    m_habilitaBotao();
}

void ParcelaRegister::cdsParcelaAfterDelete()
{
    storeChanges();
    AtualizaParcela();
    m_habilitaBotao();
}

} // namespace qpx
