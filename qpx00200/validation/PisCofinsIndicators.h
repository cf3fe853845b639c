#pragma once
#include <QString>
#include <QStringList>
#include <functional>

namespace qvl {
class TClientDataSet;
class TDBComboBox;
class TField;
class TMessages;
} // namespace qvl

namespace qpx {

struct ScreenParts;

// The four PIS/COFINS credit indicators of an asset and their code tables. Each table entry
// is a code and the message key of its text ("09" → 09_IDTP); the lists show the texts in
// table order, the three dependent lists after an empty entry.
enum class PisCofinsList { Tipo, Identificador, Utilizacao, Parcelas };

struct PisCofinsEntry {
    const char *code;
    const char *key;
};
const QVector<PisCofinsEntry> &PisCofinsTable(PisCofinsList list);
const char *PisCofinsFieldName(PisCofinsList list); // IDTPAPROPPISCOF, IDIDENTBEMPISCOF, …
QStringList PisCofinsFieldNames();                  // the four, in list order

// Code to text: the table text of the code; empty for an empty code or one not in the table.
QString PisCofinsText(PisCofinsList list, const QString &code, const qvl::TMessages &msg);
// Text to code: the code whose table text (or, as a list's own entry stores it, whose code)
// matches; empty text gives "" and true; false when nothing matches.
bool PisCofinsCode(PisCofinsList list, const QString &text, const qvl::TMessages &msg, QString *code);
// The entries of a list, in order.
QStringList PisCofinsItems(PisCofinsList list, const qvl::TMessages &msg);

// Which dependent lists the appropriation type allows: empty or 10 all; 99 none; 09, 11 or
// anything else the identifier and use indicator but not the number of installments.
enum class DependentLists { All, NoInstallments, None };
DependentLists DependentListsForType(const QString &typeCode);

// The completeness rule on the four list texts. Nothing to store when all four are empty;
// complete when the type is 99, or the identifier and use indicator are given and the
// installments too (unless the type is 09 or 11). Otherwise the first missing list and its
// message key (TPAprop_Inf, IdentfBemInf_Inf, IndcUtl_Inf, NrParc_Inf).
struct PisCofinsCompleteness {
    bool nothingToStore = false;
    bool complete = false;
    PisCofinsList missing = PisCofinsList::Tipo;
    QString messageKey;
};
PisCofinsCompleteness CheckPisCofins(const QString &tipo, const QString &identificador, const QString &utilizacao,
                                     const QString &parcelas, const qvl::TMessages &msg);

// The indicators on the asset screen: the text handlers of cdsBem's four fields, the four
// lists of grbPIS_COFINS with their enabling by the appropriation type, and the checks the
// tax credit register runs when it stores a credit.
class PisCofinsIndicators {
public:
    explicit PisCofinsIndicators(ScreenParts &parts);

    // Installs the field handlers and the lists' events.
    void Install();

    // Runs after each change the user makes in a list (the tax credit register puts its list
    // into editing there).
    std::function<void()> OnUserChange;

    void cdsBemIDTPAPROPPISCOFGetText(qvl::TField &field, QString &text, bool displayText);
    void cdsBemIDIDENTBEMPISCOFGetText(qvl::TField &field, QString &text, bool displayText);
    void cdsBemIDINDICUTLPISCOFGetText(qvl::TField &field, QString &text, bool displayText);
    void cdsBemIDNRPARCPISCOFGetText(qvl::TField &field, QString &text, bool displayText);
    void cdsBemIDTPAPROPPISCOFSetText(qvl::TField &field, const QString &text);
    void cdsBemIDIDENTBEMPISCOFSetText(qvl::TField &field, const QString &text);
    void cdsBemIDINDICUTLPISCOFSetText(qvl::TField &field, const QString &text);
    void cdsBemIDNRPARCPISCOFSetText(qvl::TField &field, const QString &text);

    void dbcTpAprpPIS_Co2Change();
    void dbcIdIdenfiBem2Change();
    void dbcIndcUtil2Change();
    void dbcNumParc2Change();

    // The completeness rule on the lists' texts. False when the four are empty (nothing to
    // store); true when complete; otherwise focuses the first missing list and reports its
    // message, which aborts.
    bool CheckLists();
    // The asset's four fields take the lists' texts (through the set-text handlers).
    void WriteListsToAsset();

    void ApplyDependentLists(DependentLists rule);

private:
    qvl::TDBComboBox *list(PisCofinsList which) const;
    void setText(PisCofinsList which, qvl::TField &field, const QString &text);
    QString shownCode(PisCofinsList which, const qvl::TField &field) const;

    ScreenParts &p;
};

} // namespace qpx
