/*
 * Keeps an asset's depreciation figures in step: the server supplies rates and useful lives, the
 * accounting and fiscal positions are computed from them, and leaving a value edit fills related
 * values. Before a save, SendSaveReads can fetch the rates together with the pending lookups, and
 * Vd_CalcTpDep later uses that answer if its arguments still match. Vd_CalcDepImob reads the lives
 * that Vd_CalcTpDep stores, so the rates must be brought up to date first.
 */
#include "validation/DepreciationParams.h"
#include "ui_ManutBemPages.h"

#include "shared/ScreenParts.h"
#include "validation/AssetLookups.h"
#include "validation/DepreciationDisplay.h"

#include "qvl/core/Abort.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/Format.h"
#include "qvl/net/NetConnection.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Messages.h"
#include "qvl/ui/TCheckBox.h"
#include "qvl/ui/TDBDateEditPlus.h"
#include "qvl/ui/TDBEdit.h"
#include "qvl/ui/TEdit.h"
#include "qvl/ui/TPageControl.h"
#include "qvl/ui/TTabSheet.h"

#include <QVariantList>
#include <cmath>
#include <utility>

namespace qpx {

// Converts the amount already depreciated into months through the monthly quota. For 1200 over 48
// months with 300 depreciated, the quota is 25, giving 12 months done, 36 left and 900 still to
// depreciate. A zero life or initial value skips the divisions and counts no months as done.
BookPosition CalcBookPosition(double initialValue, double lifeMonths, double alreadyDepreciated)
{
    BookPosition out;
    double done = 0;
    if (lifeMonths != 0 && initialValue != 0) {
        const double quota = initialValue / lifeMonths;
        done = qvl::Consiste::RoundDec(alreadyDepreciated / quota, 2);
    }
    out.monthsDone = done;
    out.monthsLeft = qvl::Consiste::RoundDec(lifeMonths - done, 2);
    out.valueLeft = qvl::Consiste::RoundDec(initialValue - alreadyDepreciated, 2);
    return out;
}

DepreciationParams::DepreciationParams(ScreenParts &parts, AssetLookups &lookups) : p(parts), l(lookups) {}

double DepreciationParams::number(const char *field) const
{
    return p.cdsBem->FieldByName(QString::fromLatin1(field))->AsFloat();
}

// The list is both the server call's parameters, in order, and the key a held answer is compared
// by. With ahead set, an empty month count is sent as "0", so that answer serves the later call
// only if the field reads "0" by then.
QStringList DepreciationParams::ratesArguments(bool ahead) const
{
    const auto text = [this](const char *field) { return l.validator().Text(field); };
    QString months = p.cdsBem->FieldByName(QStringLiteral("QTMESUSOBEM"))->AsString();
    if (ahead && months.trimmed().isEmpty())
        months = qvl::floatToStr(0);
    return {p.Company(), text("CDGRUPOBEM"), text("CDREGIMEBEM"), text("CDTIPODEPREC"), text("IDNOVOUSABEM"), months};
}

QVariant DepreciationParams::rates()
{
    const QStringList arguments = ratesArguments(false);
    // The exchange empties the held answer whether or not it matches, so it is used at most once
    // and a mismatch goes to the server.
    if (std::optional<HeldRates> held = std::exchange(m_heldRates, std::nullopt); held && held->arguments == arguments)
        return held->answer;
    QList<qvl::RpcArg> args;
    for (const QString &a : arguments)
        args.append(a);
    qvl::BusyGuard busy(p.screen, qvl::saCursor);
    return p.netBem->callList(wire::method::getCalculosQpx, args);
}

void DepreciationParams::SendSaveReads()
{
    // Answers left from an earlier attempt are discarded before new ones are collected.
    DropSaveReads();
    QVector<PendingRead> reads = l.validator().PendingLookups();
    if (reads.isEmpty() || !l.validator().Editing())
        return; // the rates alone go when the save comes to them
    QStringList arguments = ratesArguments(true);
    QList<qvl::RpcArg> args;
    for (const QString &a : arguments)
        args.append(a);
    // The answer is stored with the arguments that were sent, so a field changed afterwards makes
    // rates() ask again instead of using outdated figures.
    reads.append({qvl::RpcCall(wire::method::getCalculosQpx, args), [this, arguments](const QVariant &answer) {
                      m_heldRates = HeldRates{arguments, answer};
                  }});
    QList<qvl::RpcCall> calls;
    for (const PendingRead &r : reads)
        calls.append(r.call);
    QVariantList answers;
    {
        // The inner block ends the busy cursor before the answers are handed out.
        qvl::BusyGuard busy(p.screen, qvl::saCursor);
        answers = p.netBem->callBatch(calls);
    }
    // A failure of the whole request is every call's answer, as each call on its own would
    // have met it.
    for (qsizetype i = 0; i < reads.size() && i < answers.size(); ++i)
        reads[i].take(answers[i]);
}

void DepreciationParams::DropSaveReads()
{
    m_heldRates.reset();
    l.validator().DropPendingLookups();
}

void DepreciationParams::Vd_CalcTpDep()
{
    if (!l.validator().Editing())
        return;
    const QVariant answer = rates();
    // Not passed through the result check: an error or any other answer than four numbers
    // is reported here and abandons the leave or the save.
    const qvl::CheckedResult checked = qvl::Consiste::CheckResultServ(answer, true, 0);
    const QVariantList values = checked.value().toList();
    // All four values are converted before any field is set, so a short list or a non-numeric
    // entry leaves the record's rates as they were.
    bool ok = values.size() == 4;
    double n[4] = {};
    for (int i = 0; ok && i < 4; ++i)
        n[i] = values[i].toDouble(&ok);
    if (!ok)
        qvl::Consiste::MensErro(QStringLiteral("O servidor não informou as taxas e a vida útil do bem."), true);
    // The answer is positional: accounting rate and life in months, then the fiscal pair.
    l.validator().Set("VRTAXANODEPBEM", n[0]);
    l.validator().Set("QTMESDEPBEM", n[1]);
    l.validator().Set("VRTXANODEPBEMFI", n[2]);
    l.validator().Set("QTMESDEPBEMFISC", n[3]);
}

void DepreciationParams::Vd_VrJaDepr()
{
    // The form page is brought forward first, because both refusals below send the user to an edit
    // on it.
    if (p.screen->pgcPadrao->currentWidget() != p.ui->tshFormulario)
        p.screen->pgcPadrao->SetActivePage(p.ui->tshFormulario);
    qvl::TField *ja = p.cdsBem->FieldByName(QStringLiteral("VRJADEPBEMATIVO"));
    if (ja->IsNull())
        l.validator().FieldErrorKey(p.ui->tshFormulario, p.ui->dbeVrJaDep, QStringLiteral("JA_DEPREC_INF"));
    // True only when the operations data set is open, has a row and counts "0"; a closed or empty
    // one gives false, and the question is not asked.
    const bool noOperations = [this] {
        const qvl::TDataSet *ops = p.cdsOperacaoBem;
        return ops->Active() && !ops->IsEmpty() &&
               ops->FieldByName(QStringLiteral("CONTADOR"))->AsString() == QLatin1String("0");
    }();
    // The expected amount is acquisition minus initial value: with 1000 and 800, an entry of 200
    // passes silently and 250 asks for confirmation.
    const bool asks = ja->AsFloat() != number("VRAQUIBEMATIVO") - number("VRINIDEPBEM") && noOperations;
    // The answer may take a while: the rates are read afresh after it.
    if (asks)
        m_heldRates.reset();
    if (asks && p.msg->ShowMsg(QStringLiteral("VR_JA_DEPREC"), qvl::MsgType::Information, qvl::mbYesNo) != qvl::mrYes) {
        // The user goes back to correct the value the question was about.
        if (p.ui->dbeVrJaDep->isEnabled())
            p.ui->dbeVrJaDep->setFocus(Qt::OtherFocusReason);
        qvl::Abort();
    }
}

// Each book is computed only when the group's and the regime's flags for it are both "S";
// otherwise its three result fields keep their values. The flags are those of the last group and
// regime checks, so these must have run for the current codes.
void DepreciationParams::Vd_CalcDepImob()
{
    const auto book = [this](const char *initial, const char *life, const char *done, const char *doneMonths,
                             const char *leftMonths, const char *leftValue) {
        const BookPosition pos = CalcBookPosition(number(initial), number(life), number(done));
        l.validator().Set(doneMonths, pos.monthsDone);
        l.validator().Set(leftMonths, pos.monthsLeft);
        l.validator().Set(leftValue, pos.valueLeft);
    };
    const auto yes = [](const QString &flag) { return flag == QLatin1String("S"); };
    if (yes(l.GroupFlag("IDDEPRECIAGRBEM")) && yes(l.RegimeFlag("IDDEPREGBEM")))
        book("VRINIDEPBEM", "QTMESDEPBEM", "VRJADEPBEMATIVO", "QTMESJADEPBEM", "QTMESFALTADBEM", "VRFALTADEPBEM");
    if (yes(l.GroupFlag("IDDEPRECIAFISC")) && yes(l.RegimeFlag("IDDEPREGBEMFIS")))
        book("VRINIDEPRECFIS", "QTMESDEPBEMFISC", "VRJADEPBEMFISC", "QTMESJADEPBEMFI", "QTMESFALTDBEMFIS",
             "VRFALTDEPBEMFIS");
}

void DepreciationParams::UsadoToggled()
{
    // Toggling the box on a record that is merely being browsed opens it for editing; an edit or
    // insert already under way is left alone.
    if (p.cdsBem->State() == qvl::DataSetState::Browse)
        l.validator().StartEditing();
    const bool used = p.ui->bdeIdNovoUsaBem->Checked();
    p.ui->dbeQtMesUsoBem->setColor(used ? QStringLiteral("clInfoBk") : QStringLiteral("clBtnFace"));
    p.ui->dbeQtMesUsoBem->setEnabled(used);
}

void DepreciationParams::EditStarted()
{
    // Without this, a copy remembered from the previous asset could equal a value in this one and
    // cause it to be overwritten.
    m_copies.clear();
}

// Fills target from source when the rule asks for it, and also when target still holds what
// a copy from the same source put there during this edit: nobody typed over it, so it follows
// a corrected source instead of going stale.
void DepreciationParams::copyValue(const char *target, const char *source, bool rule)
{
    const QString to = QString::fromLatin1(target);
    const QVariant now = p.cdsBem->FieldByName(to)->Value();
    const auto it = m_copies.constFind(to);
    // If 1000 was copied and the source is corrected to 1200, a target still at 1000 becomes 1200,
    // while one retyped as 900 stays. The source must match too: a value copied from another field
    // does not follow this one.
    const bool untouched = it != m_copies.constEnd() && it->source == QLatin1String(source) && !now.isNull() &&
                           now.toDouble() == it->value.toDouble();
    if (!rule && !untouched)
        return;
    const QVariant value = p.cdsBem->FieldByName(QString::fromLatin1(source))->Value();
    l.validator().Set(target, value);
    m_copies.insert(to, {QString::fromLatin1(source), value});
}

// Leaving an acquisition value fills the empty values from it; while the asset's fiscal flag
// is "N" the fiscal values follow the accounting ones.
void DepreciationParams::valueDefaults(bool fromFiscal)
{
    LookupValidator &v = l.validator();
    if (!v.Editing())
        return;
    const bool fiscalOff = v.Text("IDDEPRECIAFISC") == QLatin1String("N");
    const auto empty = [](const QLineEdit *edit) { return edit->text().trimmed().isEmpty(); };
    const Ui::ManutBemPages &ui = *p.ui;
    // Accounting side left: an empty acquisition value supplies nothing, so the method stops
    // there.
    if (!fromFiscal) {
        if (empty(ui.dbeVrAquiBem))
            return;
        copyValue("VRINIDEPBEM", "VRAQUIBEMATIVO", empty(ui.dbeVrIniDep));
        // A blank amount becomes 0, which Vd_VrJaDepr accepts where it refuses null.
        if (empty(ui.dbeVrJaDep))
            v.Set("VRJADEPBEMATIVO", 0.0);
        copyValue("VRAQUIBEMFISC", "VRAQUIBEMATIVO", empty(ui.dbeVrAquiBemFisc) || fiscalOff);
        // Takes its value from VRINIDEPBEM, which the first copy may just have filled, so it has
        // to come after that copy.
        copyValue("VRINIDEPRECFIS", "VRINIDEPBEM", empty(ui.dbeVrIniDepFisc) || fiscalOff);
        if (empty(ui.dbeVrJaDepFisc) || fiscalOff)
            v.Set("VRJADEPBEMFISC", 0.0);
        return;
    }
    if (empty(ui.dbeVrAquiBemFisc))
        return;
    // Fiscal side left: all three copies come straight from the fiscal acquisition value, and the
    // fiscal flag plays no part. Entering 5000 with the other values blank sets the accounting
    // acquisition and both initial values to 5000, and both depreciated amounts to 0.
    copyValue("VRAQUIBEMATIVO", "VRAQUIBEMFISC", empty(ui.dbeVrAquiBem));
    copyValue("VRINIDEPBEM", "VRAQUIBEMFISC", empty(ui.dbeVrIniDep));
    if (empty(ui.dbeVrJaDep))
        v.Set("VRJADEPBEMATIVO", 0.0);
    copyValue("VRINIDEPRECFIS", "VRAQUIBEMFISC", empty(ui.dbeVrIniDepFisc));
    if (empty(ui.dbeVrJaDepFisc))
        v.Set("VRJADEPBEMFISC", 0.0);
}

// A change to the accounting initial value reaches only the fiscal initial value and depreciated
// amount; acquisition values are untouched. With the fiscal flag at "N", both are overwritten even
// if filled.
void DepreciationParams::initialDefaults()
{
    LookupValidator &v = l.validator();
    if (!v.Editing())
        return;
    const bool fiscalOff = v.Text("IDDEPRECIAFISC") == QLatin1String("N");
    copyValue("VRINIDEPRECFIS", "VRINIDEPBEM", p.ui->dbeVrIniDepFisc->text().trimmed().isEmpty() || fiscalOff);
    if (p.ui->dbeVrJaDepFisc->text().trimmed().isEmpty() || fiscalOff)
        v.Set("VRJADEPBEMFISC", 0.0);
}

// The handlers capture this object, so it must outlive the edits' events and the lookups' use of
// CalcTpDep.
void DepreciationParams::Wire()
{
    Ui::ManutBemPages &ui = *p.ui;
    // The accounting "Deprecia?" edit shows a word derived from two flags; what it shows is
    // never the value of the group's flag.
    p.cdsBem->FieldByName(QStringLiteral("IDDEPRECIAGRBEM"))->OnSetText = [](qvl::TField &, const QString &) {};

    ui.dbeVrAquiBem->OnExit = [this] { valueDefaults(false); };
    ui.dbeVrAquiBemFisc->OnExit = [this] { valueDefaults(true); };
    ui.dbeVrIniDep->OnExit = [this] { initialDefaults(); };
    ui.dbdDtIniDeprBem->OnExit = [this] { p.ui->dbdDtIniDeprBem->CheckValidDate(); };
    ui.dbeDTiniDepFisc->OnExit = [this] { p.ui->dbeDTiniDepFisc->CheckValidDate(); };

    ui.bdeIdNovoUsaBem->OnClick = [this] { UsadoToggled(); };
    // Clears the years-and-months text as soon as the months are erased, since it is otherwise
    // rebuilt only on leaving the edit.
    ui.dbeQtMesUsoBem->OnChange = [this] {
        if (p.ui->dbeQtMesUsoBem->text().trimmed().isEmpty())
            p.ui->edtAnoUsoBem->clear();
    };
    ui.dbeQtMesUsoBem->OnExit = [this] {
        Vd_VidaUt(p.cdsBem->FieldByName(QStringLiteral("QTMESUSOBEM"))->AsString(), p.ui->edtAnoUsoBem, *p.msg);
    };

    l.CalcTpDep = [this] { Vd_CalcTpDep(); };
}

} // namespace qpx
