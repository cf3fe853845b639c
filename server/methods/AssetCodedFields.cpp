/*
 * Validates the codes typed into an asset against their registers, driven by a table with one
 * entry per field. The loop in checkCodedFields reads the code and its parent from the row, skips
 * what is empty or unchanged, runs the entry's query, and turns a miss into the message for that
 * field. A new coded field normally needs only a new table entry; the supplier's status and the
 * model's message are the two special cases in the loop. Nothing is written to the database.
 */
#include "methods/AssetCodedFields.h"
#include "store/Sql.h"
#include "texts/ModuleTexts.h"

namespace qpx::methods {

namespace {

// Gives an empty string alike for a field the set does not have, a row too short for it, a null
// and a blank value. Callers therefore cannot tell an absent field from an empty one.
QString text(const store::ChangeSet &set, const QVariantList &row, const char *field)
{
    const int i = set.indexOf(QLatin1String(field));
    if (i < 0 || i >= row.size() || row[i].isNull() || !row[i].isValid())
        return {};
    return row[i].toString().trimmed();
}

// One coded field: the register row its code (with the codes it hangs on) must name.
struct Coded {
    // Column name in the change set, also reported in the refusal.
    const char *field;
    const char *parent;     // the code this one hangs on, or null
    const char *sql;        // binds :P_CODE, :P_PARENT, :P_CDEMPRESA as it names them; a row when found
    const char *missingKey; // the screen's message
};

// In the order the screen checks them at a save.
const Coded kCoded[] = {
    {"NRINSJURFORN", nullptr, "SELECT COALESCE(IDSITUCADA, 'A') FROM FORNECEDOR WHERE NRINSJURFORN = :P_CODE",
     "FORN_INV"},
    {"SGUNIDADE", nullptr, "SELECT 1 FROM UNIDMEDIDA WHERE SGUNIDADE = :P_CODE", "UNID_INV"},
    {"CDGRUPOBEM", nullptr, "SELECT 1 FROM GRUPOBEM WHERE CDEMPRESA = :P_CDEMPRESA AND CDGRUPOBEM = :P_CODE",
     "GBEM_INV"},
    {"CDCLASSIFICABEM", "CDGRUPOBEM",
     "SELECT 1 FROM CLASSIFICABEM WHERE CDEMPRESA = :P_CDEMPRESA AND CDGRUPOBEM = :P_PARENT"
     " AND CDCLASSIFICABEM = :P_CODE",
     "CLASS_N_CAD"},
    {"CDTIPODEPREC", nullptr, "SELECT 1 FROM TIPODEPREC WHERE CDEMPRESA = :P_CDEMPRESA AND CDTIPODEPREC = :P_CODE",
     "TPDEPR_INV"},
    {"CDREGIMEBEM", nullptr, "SELECT 1 FROM REGIMEBEM WHERE CDEMPRESA = :P_CDEMPRESA AND CDREGIMEBEM = :P_CODE",
     "REG_INF"},
    {"CDFILIAL", nullptr, "SELECT 1 FROM FILIAL WHERE CDEMPRESA = :P_CDEMPRESA AND CDFILIAL = :P_CODE", "FILIAL_INV"},
    {"CDCENTCUST", "CDFILIAL", "SELECT 1 FROM CENTCUSTFIL WHERE CDFILIAL = :P_PARENT AND CDCENTCUST = :P_CODE",
     "CENTCUST_INV"},
    {"CDSETOR", "CDCENTCUST", "SELECT 1 FROM SETOR WHERE CDCENTCUST = :P_PARENT AND CDSETOR = :P_CODE", "SETOR_INV"},
    {"CDOPERADOR", nullptr, "SELECT 1 FROM OPERADOR WHERE CDOPERADOR = :P_CODE", "OP_N_CAD"},
    {"CDESTCONSERVA", nullptr,
     "SELECT 1 FROM ESTADOCONSERVA WHERE CDEMPRESA = :P_CDEMPRESA AND CDESTCONSERVA = :P_CODE", "EST_N_CAD"},
    {"CDFABRIC", nullptr, "SELECT 1 FROM FABRICANTE WHERE CDFABRIC = :P_CODE", "FABRIC_N_CAD"},
    {"CDMODELO", "CDFABRIC", "SELECT 1 FROM MODELO WHERE CDFABRIC = :P_PARENT AND CDMODELO = :P_CODE", "MODELO_N_CAD"},
    {"CDBEMPRINCIPAL", nullptr, "SELECT 1 FROM BEMATIVO WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CODE",
     "BEMPRIN_N_CAD"},
};

// Binds just the placeholders the query contains. The sector's query names :P_CODE and :P_PARENT,
// so the company is left out; the unit's query gets the code alone.
store::Binds bindsOf(const QString &sql, const QString &company, const QString &code, const QString &parent)
{
    store::Binds binds{{QStringLiteral(":P_CODE"), code}};
    if (sql.contains(QLatin1String(":P_CDEMPRESA")))
        binds.append({QStringLiteral(":P_CDEMPRESA"), company});
    if (sql.contains(QLatin1String(":P_PARENT")))
        binds.append({QStringLiteral(":P_PARENT"), parent});
    return binds;
}

// The model's message names its manufacturer, as the screen shows it.
QString modelMessage(QSqlDatabase &db, const QString &manufacturer)
{
    // A manufacturer that is not registered leaves the name blank in the message. This can happen
    // on an update that changes only the model, since the unchanged manufacturer is not checked.
    const QString name =
        store::selectValue(db, QStringLiteral("SELECT NMFABRIC FROM FABRICANTE WHERE CDFABRIC = :P_CODE"),
                           {{QStringLiteral(":P_CODE"), manufacturer}})
            .toString()
            .trimmed();
    return texts::asset("MODELO_N_CAD").replace(QLatin1String("%s"), name);
}

} // namespace

// Stops at the first refusal and fills refusal only then; on success it is left untouched.
bool checkCodedFields(QSqlDatabase &db, const QString &company, const store::ChangeSet &set, const QVariantList *oldRow,
                      const QVariantList &row, CodedFieldRefusal *refusal)
{
    // Parents stand before the codes that hang on them (group before classification, branch before
    // cost centre before sector, manufacturer before model), so a wrong parent is reported itself
    // rather than through its child. Keep that order when adding entries.
    for (const Coded &c : kCoded) {
        const QString code = text(set, row, c.field);
        // Whether a field is required is not decided here: an empty code passes.
        if (code.isEmpty())
            continue;
        const QString parent = c.parent ? text(set, row, c.parent) : QString();
        // With the cost centre kept at 0010 and the branch changed from 0001 to 0002, the pair is
        // checked again, because 0010 may not belong to 0002. With both unchanged it is skipped.
        // The comparison is on trimmed text, so padding alone is no change.
        if (oldRow && code == text(set, *oldRow, c.field) && (!c.parent || parent == text(set, *oldRow, c.parent)))
            continue;
        const QString sql = QString::fromLatin1(c.sql);
        // A null result counts as not found. That is why the supplier's query wraps its status in
        // COALESCE: a registered supplier without a status would otherwise be refused as unknown.
        const QVariant found = store::selectValue(db, sql, bindsOf(sql, company, code, parent));
        QString message;
        if (!found.isValid() || found.isNull())
            message = qstrcmp(c.field, "CDMODELO") == 0 ? modelMessage(db, parent) : texts::asset(c.missingKey);
        else if (qstrcmp(c.field, "NRINSJURFORN") == 0 && found.toString().trimmed() == QLatin1String("I"))
            message = texts::asset("FORN_I");
        // No message means the code was accepted. For a supplier this covers any status but "I".
        if (message.isEmpty())
            continue;
        *refusal = {QString::fromLatin1(c.field), message};
        return false;
    }
    return true;
}

} // namespace qpx::methods
