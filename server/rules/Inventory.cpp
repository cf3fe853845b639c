/*
 * Holds the rules of a physical inventory that need only their input: cleaning a scanned code,
 * judging whether an asset is where it belongs, and turning JSON into scopes and reads. A read
 * passes two stages: parseInventoryRead checks the JSON types and trims the id and the place, then
 * inventoryReadError checks that the content is complete and within its limits. Errors come back
 * as Portuguese text for the user, through an error pointer or as a string that is empty when all
 * is well.
 */
#include "rules/Inventory.h"
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

namespace qpx::rules {

// The order matters: control characters go first, since they could hide the prefix or the closing
// asterisk from the later steps. "]C1*00 123*" followed by a carriage return loses the return,
// then "]C1", then the asterisks, then the inner space, leaving "00123". Leading zeros and letter
// case are kept.
QString normaliseInventoryCode(const QString &read)
{
    QString s;
    s.reserve(read.size());
    for (const QChar c : read)
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            s.append(c);
    s = s.trimmed();
    // Matches the symbology identifier a reader may send before the data: "]", a letter and one
    // more letter or digit. It is anchored, so the same characters further on stay.
    static const QRegularExpression aim(QStringLiteral("^\\][A-Za-z][0-9A-Za-z]"));
    s.remove(aim);
    s = s.trimmed();
    // The asterisks are removed only as a pair, the start and stop marks of Code 39. The size test
    // keeps a lone "*", which both begins and ends with one, from being cut as a pair.
    if (s.size() >= 2 && s.startsWith(QLatin1Char('*')) && s.endsWith(QLatin1Char('*')))
        s = s.mid(1, s.size() - 2);
    QString out;
    out.reserve(s.size());
    for (const QChar c : s)
        if (!c.isSpace())
            out.append(c);
    return out;
}

// Branch and cost centre must be equal after trimming. The sector is looser on one side only: a
// read without a sector fits any expected one, but a read with a sector does not fit an asset
// expected without one.
bool foundWhereExpected(const InventoryLocation &expected, const InventoryLocation &found)
{
    if (expected.branch.trimmed() != found.branch.trimmed() ||
        expected.costCentre.trimmed() != found.costCentre.trimmed())
        return false;
    return found.sector.trimmed().isEmpty() || expected.sector.trimmed() == found.sector.trimmed();
}

namespace {
struct ResultName {
    ReadResult result;
    const char *code;
};
// Serves both directions, readResultCode and readResultFromCode, so a code is changed in one
// place. A result without a row here would turn into an empty code.
constexpr ResultName ResultNames[] = {
    {.result = ReadResult::Ok, .code = "OK"},
    {.result = ReadResult::Elsewhere, .code = "OUTRO_LOCAL"},
    {.result = ReadResult::Repeated, .code = "REPETIDA"},
    {.result = ReadResult::NotRegistered, .code = "NAO_CADASTRADO"},
    {.result = ReadResult::WrittenOff, .code = "BAIXADO"},
};

// An absent or null key is valid and adds nothing to the list. The first bad code refuses the
// whole list, though codes before it are already in out, so out is to be used only on true.
bool codeList(const QJsonObject &o, const char *key, const QString &what, QStringList *out, QString *error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isArray()) {
        *error = QStringLiteral("O escopo do inventário deve trazer %1 como uma lista de códigos.").arg(what);
        return false;
    }
    QSet<QString> seen;
    for (const QJsonValue &item : v.toArray()) {
        const QString code = item.toString().trimmed();
        // The limit of 4 applies after trimming. Only JSON strings are taken: the number 1 is
        // refused, not converted to "1".
        if (!item.isString() || code.isEmpty() || code.size() > 4) {
            *error = QStringLiteral("Código inválido em %1 do escopo do inventário.").arg(what);
            return false;
        }
        // Duplicates are dropped after trimming and the first order is kept: "01", " 01", "02"
        // gives "01", "02".
        if (!seen.contains(code)) {
            seen.insert(code);
            out->append(code);
        }
    }
    return true;
}
} // namespace

QString readResultCode(ReadResult r)
{
    for (const ResultName &n : ResultNames)
        if (n.result == r)
            return QString::fromLatin1(n.code);
    return {};
}

// The match is exact, with no trimming or change of case; out is left untouched when the code is
// unknown.
bool readResultFromCode(const QString &code, ReadResult *out)
{
    for (const ResultName &n : ResultNames)
        if (code == QLatin1String(n.code)) {
            *out = n.result;
            return true;
        }
    return false;
}

// No scope at all, null or undefined, is valid and gives empty lists.
bool parseInventoryScope(const QJsonValue &value, InventoryScope *out, QString *error)
{
    *out = {};
    if (value.isNull() || value.isUndefined())
        return true;
    if (!value.isObject()) {
        *error = QStringLiteral("O escopo do inventário deve ser um objeto com as filiais, os centros de custo e os "
                                "setores.");
        return false;
    }
    const QJsonObject o = value.toObject();
    // Unknown keys are refused before any list is read; otherwise a misspelt filter would be
    // dropped without the user knowing. The key is cut to 40 characters in the message.
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.key() != QLatin1String("filiais") && it.key() != QLatin1String("centros") &&
            it.key() != QLatin1String("setores")) {
            *error = QStringLiteral("O escopo do inventário não conhece \"%1\".").arg(it.key().left(40));
            return false;
        }
    return codeList(o, "filiais", QStringLiteral("as filiais"), &out->branches, error) &&
           codeList(o, "centros", QStringLiteral("os centros de custo"), &out->costCentres, error) &&
           codeList(o, "setores", QStringLiteral("os setores"), &out->sectors, error);
}

// Looks only at the shape. A field that is absent or null stays empty and passes here;
// inventoryReadError then decides which ones are required.
bool parseInventoryRead(const QJsonValue &value, InventoryRead *out, QString *error)
{
    *out = {};
    if (!value.isObject()) {
        *error = QStringLiteral("Cada leitura deve ser um objeto com readId, code, branch, costCentre e sector.");
        return false;
    }
    const QJsonObject o = value.toObject();
    // Answers false only for a value of another type, so a missing field is told apart from a
    // wrong one.
    auto text = [&](const char *key, QString *to) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return true;
        if (!v.isString())
            return false;
        *to = v.toString();
        return true;
    };
    if (!text("readId", &out->readId) || !text("code", &out->code) || !text("branch", &out->where.branch) ||
        !text("costCentre", &out->where.costCentre) || !text("sector", &out->where.sector)) {
        *error = QStringLiteral("Os campos de uma leitura devem ser textos.");
        return false;
    }
    // The code is left out of the trimming on purpose of its use: it stays as it was read, and
    // normaliseInventoryCode cleans it when needed.
    out->readId = out->readId.trimmed();
    out->where.branch = out->where.branch.trimmed();
    out->where.costCentre = out->where.costCentre.trimmed();
    out->where.sector = out->where.sector.trimmed();
    return true;
}

QString inventoryWorkstationError(const QString &workstation)
{
    if (workstation.trimmed().isEmpty())
        return QStringLiteral("A estação de leitura deve ser informada.");
    if (workstation.trimmed().size() > InventoryWorkstationLimit)
        return QStringLiteral("O nome da estação de leitura aceita no máximo %1 caracteres.")
            .arg(InventoryWorkstationLimit);
    return {};
}

// Gives the first problem only, in the order workstation, id, code, place. It expects a read
// already trimmed by parseInventoryRead, since a branch of blanks would not count as empty here.
// The sector may be empty.
QString inventoryReadError(const QString &workstation, const InventoryRead &read)
{
    if (const QString e = inventoryWorkstationError(workstation); !e.isEmpty())
        return e;
    if (read.readId.isEmpty() || read.readId.size() > InventoryReadIdLimit)
        return QStringLiteral("Cada leitura deve ter uma identificação de 1 a %1 caracteres.")
            .arg(InventoryReadIdLimit);
    // Measured on the raw text, before cleaning, so a long reading is refused even if it would
    // shrink below the limit.
    if (read.code.size() > InventoryCodeLimit)
        return QStringLiteral("A leitura tem mais de %1 caracteres: não é um código de patrimônio.")
            .arg(InventoryCodeLimit);
    // Catches readings that have characters but no code, such as "]C1" or "**", which clean down
    // to nothing.
    if (normaliseInventoryCode(read.code).isEmpty())
        return QStringLiteral("A leitura está vazia.");
    if (read.where.branch.isEmpty())
        return QStringLiteral("Informe a filial onde está sendo feita a leitura.");
    if (read.where.costCentre.isEmpty())
        return QStringLiteral("Informe o centro de custo onde está sendo feita a leitura.");
    if (read.where.branch.size() > 4 || read.where.costCentre.size() > 4 || read.where.sector.size() > 4)
        return QStringLiteral("Filial, centro de custo e setor têm no máximo 4 caracteres.");
    return {};
}

// The counts go out as double, the number type of JSON in Qt, which holds whole numbers exactly up
// to 2^53.
QJsonObject InventoryTotals::toJson() const
{
    return {{QStringLiteral("esperados"), double(expected)},    {QStringLiteral("encontrados"), double(found)},
            {QStringLiteral("outroLocal"), double(elsewhere)},  {QStringLiteral("naoEncontrados"), double(notFound())},
            {QStringLiteral("desconhecidos"), double(unknown)}, {QStringLiteral("leituras"), double(reads)}};
}

} // namespace qpx::rules
