/*
 * Translates the four PIS/COFINS indicators of the asset between stored codes and the message
 * texts shown in their lists, and judges whether a set of choices is complete. Install ties this
 * to the record: reading a field turns its code into text, writing turns text back into a code.
 * The type governs the others, deciding which lists are enabled and which stored codes are
 * displayed. CheckLists and WriteListsToAsset work from the texts on screen, so the lists must be
 * filled from the same messages that later match them.
 */
#include "validation/PisCofinsIndicators.h"
#include "ui_ManutBemPages.h"

#include "shared/ScreenParts.h"

#include "qvl/data/ClientDataSet.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Messages.h"
#include "qvl/ui/TDBComboBox.h"

namespace qpx {

// Each entry pairs the stored code with its message key, and the order here is the order of the
// items in the list. The tables are static, so the returned reference stays valid.
const QVector<PisCofinsEntry> &PisCofinsTable(PisCofinsList list)
{
    static const QVector<PisCofinsEntry> tipo{
        {"09", "09_IDTP"}, {"10", "10_IDTP"}, {"11", "11_IDTP"}, {"99", "99_IDTP"}};
    static const QVector<PisCofinsEntry> ident{{"01", "01_IDIDEN"}, {"02", "02_IDIDEN"}, {"03", "03_IDIDEN"},
                                               {"04", "04_IDIDEN"}, {"05", "05_IDIDEN"}, {"06", "06_IDIDEN"},
                                               {"99", "99_IDIDEN"}};
    static const QVector<PisCofinsEntry> util{
        {"01", "01_IDINDI"}, {"02", "02_IDINDI"}, {"03", "03_IDINDI"}, {"09", "09_IDINDI"}};
    static const QVector<PisCofinsEntry> parc{
        {"01", "01_IDNRPAR"}, {"02", "02_IDNRPAR"}, {"03", "03_IDNRPAR"}, {"04", "04_IDNRPAR"}};
    switch (list) {
    case PisCofinsList::Tipo:
        return tipo;
    case PisCofinsList::Identificador:
        return ident;
    case PisCofinsList::Utilizacao:
        return util;
    case PisCofinsList::Parcelas:
        return parc;
    }
    // Reached only by a value outside the enumeration.
    return tipo;
}

const char *PisCofinsFieldName(PisCofinsList list)
{
    switch (list) {
    case PisCofinsList::Tipo:
        return "IDTPAPROPPISCOF";
    case PisCofinsList::Identificador:
        return "IDIDENTBEMPISCOF";
    case PisCofinsList::Utilizacao:
        return "IDINDICUTLPISCOF";
    case PisCofinsList::Parcelas:
        return "IDNRPARCPISCOF";
    }
    return "";
}

QStringList PisCofinsFieldNames()
{
    QStringList names;
    for (PisCofinsList l :
         {PisCofinsList::Tipo, PisCofinsList::Identificador, PisCofinsList::Utilizacao, PisCofinsList::Parcelas})
        names << QString::fromLatin1(PisCofinsFieldName(l));
    return names;
}

QString PisCofinsText(PisCofinsList list, const QString &code, const qvl::TMessages &msg)
{
    // Padding is ignored, so "09 " finds "09". A code that is not in the table shows as empty
    // text.
    const QString c = code.trimmed();
    for (const PisCofinsEntry &e : PisCofinsTable(list))
        if (c == QLatin1String(e.code))
            return msg.Msg(QString::fromLatin1(e.key));
    return {};
}

bool PisCofinsCode(PisCofinsList list, const QString &text, const qvl::TMessages &msg, QString *code)
{
    // Empty text is a valid answer with an empty code, distinct from false, which means no match
    // and leaves *code untouched. Callers that ignore the result therefore need to start with an
    // empty code.
    if (text.isEmpty()) {
        *code = QString();
        return true;
    }
    for (const PisCofinsEntry &e : PisCofinsTable(list))
        if (text == msg.Msg(QString::fromLatin1(e.key)) || text == QLatin1String(e.code)) {
            *code = QString::fromLatin1(e.code);
            return true;
        }
    return false;
}

QStringList PisCofinsItems(PisCofinsList list, const qvl::TMessages &msg)
{
    QStringList items;
    // The empty entry lets a dependent indicator be left out and must stay at index 0, where
    // ApplyDependentLists resets to. The identifier list thus has 8 items for its 7 codes, while
    // the type list has 4 for 4.
    if (list != PisCofinsList::Tipo)
        items << QString();
    for (const PisCofinsEntry &e : PisCofinsTable(list))
        items << msg.Msg(QString::fromLatin1(e.key));
    return items;
}

DependentLists DependentListsForType(const QString &typeCode)
{
    const QString t = typeCode.trimmed();
    // With no type chosen yet all lists stay open, as for "10". "99" closes the three dependent
    // ones, and what remains, such as "09" and "11", closes only the installments.
    if (t.isEmpty() || t == QLatin1String("10"))
        return DependentLists::All;
    if (t == QLatin1String("99"))
        return DependentLists::None;
    return DependentLists::NoInstallments;
}

PisCofinsCompleteness CheckPisCofins(const QString &tipo, const QString &identificador, const QString &utilizacao,
                                     const QString &parcelas, const qvl::TMessages &msg)
{
    PisCofinsCompleteness r;
    // The arguments are the texts shown, not codes, so they are compared with the messages of the
    // types.
    const bool noInstallmentsNeeded =
        tipo == msg.Msg(QStringLiteral("09_IDTP")) || tipo == msg.Msg(QStringLiteral("11_IDTP"));
    // Type "99" is complete by itself. Type "11" with identifier and use filled is complete
    // without installments; type "10" with the same choices is not, and ends below with
    // NrParc_Inf.
    r.complete = !tipo.isEmpty() &&
                 (tipo == msg.Msg(QStringLiteral("99_IDTP")) ||
                  (!identificador.isEmpty() && !utilizacao.isEmpty() && (!parcelas.isEmpty() || noInstallmentsNeeded)));
    // All four empty is a valid state of its own: not complete, yet no error.
    r.nothingToStore = tipo.isEmpty() && identificador.isEmpty() && utilizacao.isEmpty() && parcelas.isEmpty();
    if (r.complete || r.nothingToStore)
        return r;
    // Reports the first gap in the order type, identifier, use, installments. The last branch
    // needs no test: with the other three filled, only missing installments can have made the set
    // incomplete.
    if (tipo.isEmpty())
        r = {false, false, PisCofinsList::Tipo, QStringLiteral("TPAprop_Inf")};
    else if (identificador.isEmpty())
        r = {false, false, PisCofinsList::Identificador, QStringLiteral("IdentfBemInf_Inf")};
    else if (utilizacao.isEmpty())
        r = {false, false, PisCofinsList::Utilizacao, QStringLiteral("IndcUtl_Inf")};
    else
        r = {false, false, PisCofinsList::Parcelas, QStringLiteral("NrParc_Inf")};
    return r;
}

// ---------------------------------------------------------------- on the asset screen

PisCofinsIndicators::PisCofinsIndicators(ScreenParts &parts) : p(parts) {}

qvl::TDBComboBox *PisCofinsIndicators::list(PisCofinsList which) const
{
    switch (which) {
    case PisCofinsList::Tipo:
        return p.ui->dbcTpAprpPIS_Co;
    case PisCofinsList::Identificador:
        return p.ui->dbcIdIdenfiBem;
    case PisCofinsList::Utilizacao:
        return p.ui->dbcIndcUtil;
    case PisCofinsList::Parcelas:
        return p.ui->dbcNumParc;
    }
    return nullptr;
}

void PisCofinsIndicators::Install()
{
    using std::placeholders::_1, std::placeholders::_2, std::placeholders::_3;
    // The fields must already exist in cdsBem when Install runs, since the handlers are attached
    // to them directly.
    auto field = [this](PisCofinsList which) {
        return p.cdsBem->FieldByName(QString::fromLatin1(PisCofinsFieldName(which)));
    };
    qvl::TField *tipo = field(PisCofinsList::Tipo), *ident = field(PisCofinsList::Identificador),
                *util = field(PisCofinsList::Utilizacao), *parc = field(PisCofinsList::Parcelas);
    // The bound handlers keep a plain pointer to this object, so it has to live as long as the
    // fields can call them.
    tipo->OnGetText = std::bind(&PisCofinsIndicators::cdsBemIDTPAPROPPISCOFGetText, this, _1, _2, _3);
    ident->OnGetText = std::bind(&PisCofinsIndicators::cdsBemIDIDENTBEMPISCOFGetText, this, _1, _2, _3);
    util->OnGetText = std::bind(&PisCofinsIndicators::cdsBemIDINDICUTLPISCOFGetText, this, _1, _2, _3);
    parc->OnGetText = std::bind(&PisCofinsIndicators::cdsBemIDNRPARCPISCOFGetText, this, _1, _2, _3);
    tipo->OnSetText = std::bind(&PisCofinsIndicators::cdsBemIDTPAPROPPISCOFSetText, this, _1, _2);
    ident->OnSetText = std::bind(&PisCofinsIndicators::cdsBemIDIDENTBEMPISCOFSetText, this, _1, _2);
    util->OnSetText = std::bind(&PisCofinsIndicators::cdsBemIDINDICUTLPISCOFSetText, this, _1, _2);
    parc->OnSetText = std::bind(&PisCofinsIndicators::cdsBemIDNRPARCPISCOFSetText, this, _1, _2);

    const struct {
        PisCofinsList which;
        void (PisCofinsIndicators::*change)();
    } lists[] = {
        {PisCofinsList::Tipo, &PisCofinsIndicators::dbcTpAprpPIS_Co2Change},
        {PisCofinsList::Identificador, &PisCofinsIndicators::dbcIdIdenfiBem2Change},
        {PisCofinsList::Utilizacao, &PisCofinsIndicators::dbcIndcUtil2Change},
        {PisCofinsList::Parcelas, &PisCofinsIndicators::dbcNumParc2Change},
    };
    for (const auto &l : lists) {
        qvl::TDBComboBox *combo = list(l.which);
        // The texts are fixed here. If the messages changed afterwards, the items would no longer
        // match in PisCofinsCode until the lists were filled again.
        combo->SetItems(PisCofinsItems(l.which, *p.msg));
        // Only the user's choices count as changes (the list also changes when it loads).
        const auto change = l.change;
        // The combo box is the connection's context, so the connection ends with it; the lambda
        // still needs this object alive until then.
        QObject::connect(combo, &QComboBox::activated, combo,
                         [this, change] { qvl::TControl::fireHandler([this, change] { (this->*change)(); }); });
    }
}

// A dependent list that the stored type disables shows empty, whatever its field holds; the
// field is cleared when the lists are written back.
QString PisCofinsIndicators::shownCode(PisCofinsList which, const qvl::TField &field) const
{
    // Judged by the type stored in the record, not by the one selected on screen. With a stored
    // "99", an identifier of "03" is shown as empty; with "09" it is shown, and only the
    // installments are blanked.
    const DependentLists rule =
        DependentListsForType(p.cdsBem->FieldByName(QStringLiteral("IDTPAPROPPISCOF"))->AsString());
    if (rule == DependentLists::None && which != PisCofinsList::Tipo)
        return {};
    if (rule == DependentLists::NoInstallments && which == PisCofinsList::Parcelas)
        return {};
    return field.AsString();
}

void PisCofinsIndicators::cdsBemIDTPAPROPPISCOFGetText(qvl::TField &field, QString &text, bool)
{
    text = PisCofinsText(PisCofinsList::Tipo, field.AsString(), *p.msg);
    // Reading the type's text also sets the state of the dependent lists, so they follow the
    // record whenever its type is displayed. The code comes from the field itself, so an empty
    // type opens all three.
    ApplyDependentLists(DependentListsForType(field.AsString()));
}
void PisCofinsIndicators::cdsBemIDIDENTBEMPISCOFGetText(qvl::TField &field, QString &text, bool)
{
    // The code passes through shownCode first, as in the two handlers below, so a value that the
    // type rules out is not displayed although the field still holds it.
    text = PisCofinsText(PisCofinsList::Identificador, shownCode(PisCofinsList::Identificador, field), *p.msg);
}
void PisCofinsIndicators::cdsBemIDINDICUTLPISCOFGetText(qvl::TField &field, QString &text, bool)
{
    text = PisCofinsText(PisCofinsList::Utilizacao, shownCode(PisCofinsList::Utilizacao, field), *p.msg);
}
void PisCofinsIndicators::cdsBemIDNRPARCPISCOFGetText(qvl::TField &field, QString &text, bool)
{
    text = PisCofinsText(PisCofinsList::Parcelas, shownCode(PisCofinsList::Parcelas, field), *p.msg);
}

void PisCofinsIndicators::setText(PisCofinsList which, qvl::TField &field, const QString &text)
{
    QString code;
    // The text may be an item of the list or a bare code, and only the table's code reaches the
    // field.
    if (!PisCofinsCode(which, text, *p.msg, &code))
        return; // matches nothing: the field keeps its value
    // The type's list has no empty entry: an empty text leaves it as it is.
    if (code.isEmpty() && which == PisCofinsList::Tipo)
        return;
    // An empty choice clears the field instead of storing an empty string in it.
    if (code.isEmpty())
        field.Clear();
    else
        field.SetAsString(code);
}
void PisCofinsIndicators::cdsBemIDTPAPROPPISCOFSetText(qvl::TField &f, const QString &t)
{
    setText(PisCofinsList::Tipo, f, t);
}
void PisCofinsIndicators::cdsBemIDIDENTBEMPISCOFSetText(qvl::TField &f, const QString &t)
{
    setText(PisCofinsList::Identificador, f, t);
}
void PisCofinsIndicators::cdsBemIDINDICUTLPISCOFSetText(qvl::TField &f, const QString &t)
{
    setText(PisCofinsList::Utilizacao, f, t);
}
void PisCofinsIndicators::cdsBemIDNRPARCPISCOFSetText(qvl::TField &f, const QString &t)
{
    setText(PisCofinsList::Parcelas, f, t);
}

void PisCofinsIndicators::ApplyDependentLists(DependentLists rule)
{
    auto apply = [](qvl::TDBComboBox *combo, bool on) {
        // A list that is switched off is also greyed, and one switched back on returns to the
        // window colour but not to its former choice, which the reset to index 0 has dropped.
        combo->setEnabled(on);
        combo->setColor(on ? QStringLiteral("clWindow") : QStringLiteral("clBtnFace"));
        // Selecting the entry from code does not emit activated, so this reset is not reported as
        // a change by the user.
        if (!on && combo->currentIndex() != 0)
            combo->setCurrentIndex(0); // the empty entry; the field is cleared on store
    };
    apply(list(PisCofinsList::Identificador), rule != DependentLists::None);
    apply(list(PisCofinsList::Utilizacao), rule != DependentLists::None);
    apply(list(PisCofinsList::Parcelas), rule == DependentLists::All);
}

void PisCofinsIndicators::dbcTpAprpPIS_Co2Change()
{
    // The new choice is read from the list because the record may not hold it yet. Text that
    // matches no type leaves the code empty, which opens all the lists.
    const QString shown = list(PisCofinsList::Tipo)->currentText();
    QString code;
    PisCofinsCode(PisCofinsList::Tipo, shown, *p.msg, &code);
    ApplyDependentLists(DependentListsForType(code));
    // Told last, so that a listener finds the dependent lists already adjusted to the new type.
    if (OnUserChange)
        OnUserChange();
}
void PisCofinsIndicators::dbcIdIdenfiBem2Change()
{
    // These choices affect no other list, so only the change itself is reported, here and in the
    // two handlers below.
    if (OnUserChange)
        OnUserChange();
}
void PisCofinsIndicators::dbcIndcUtil2Change()
{
    if (OnUserChange)
        OnUserChange();
}
void PisCofinsIndicators::dbcNumParc2Change()
{
    if (OnUserChange)
        OnUserChange();
}

bool PisCofinsIndicators::CheckLists()
{
    const PisCofinsCompleteness c = CheckPisCofins(
        list(PisCofinsList::Tipo)->currentText(), list(PisCofinsList::Identificador)->currentText(),
        list(PisCofinsList::Utilizacao)->currentText(), list(PisCofinsList::Parcelas)->currentText(), *p.msg);
    // False tells the caller that all four lists are empty; true means a complete set. An
    // incomplete one does not return, because MensErro is called with abort.
    if (c.nothingToStore)
        return false;
    if (!c.complete) {
        // The focus moves before the message, as nothing after MensErro would run. The list named
        // is an enabled one: installments are reported missing only for a type that needs them.
        list(c.missing)->setFocus();
        qvl::Consiste::MensErro(p.msg->Msg(c.messageKey), true);
    }
    return true;
}

void PisCofinsIndicators::WriteListsToAsset()
{
    // The type is written first because shownCode derives the display of the other three from the
    // stored type. Dependent lists that were reset to their empty entry clear their fields here,
    // while an empty type list leaves the stored type alone.
    for (PisCofinsList which :
         {PisCofinsList::Tipo, PisCofinsList::Identificador, PisCofinsList::Utilizacao, PisCofinsList::Parcelas})
        setText(which, *p.cdsBem->FieldByName(QString::fromLatin1(PisCofinsFieldName(which))),
                list(which)->currentText());
}

} // namespace qpx
