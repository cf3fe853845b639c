/*
 * Converts change sets between wire JSON and memory, validating them on the way in.
 * decodeChangeSet() parses the text and passes the object to ChangeSet::decode(), which reads the
 * field list first because decodeRow() and decodeValue() interpret each cell by the field at its
 * position. Encoding writes the same structure and shortens repeated long values to back
 * references. Both directions keep old rows and new rows apart, and a reference number is the
 * index of a change in the batch.
 */
#include "wire/ChangeSet.h"
#include "wire/DateText.h"
#include "wire/Packet.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace qpx::wire {

// Far above any column's size, well inside int.
static constexpr double MaxFieldSize = 1 << 20;

static const QString Malformed = QStringLiteral("Conjunto de alterações inválido: %1.");

int ChangeSet::indexOf(const QString &field) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

static bool decodeValue(const Field &f, const QJsonValue &v, QVariant *out, QString *error)
{
    // Null passes for every field type; whether a column may be empty is not decided here.
    if (v.isNull() || v.isUndefined()) {
        *out = QVariant();
        return true;
    }
    switch (f.type) {
    case FieldType::String:
        if (v.isString()) {
            *out = v.toString();
            return true;
        }
        // Seventeen significant digits are enough to identify any double: 12 becomes "12", while
        // 0.1 becomes "0.10000000000000001".
        if (v.isDouble()) {
            *out = QString::number(v.toDouble(), 'g', 17);
            return true;
        }
        break;
    case FieldType::Float:
        if (v.isDouble()) {
            *out = v.toDouble();
            return true;
        }
        break;
    case FieldType::DateTime:
        if (v.isString()) {
            const QDateTime dt = parseWireDate(v.toString());
            // An invalid date has two causes: blank text, which counts as null, and unreadable
            // text, which falls through to the error.
            if (dt.isValid() || v.toString().trimmed().isEmpty()) {
                *out = dt.isValid() ? QVariant(dt) : QVariant();
                return true;
            }
        }
        break;
    case FieldType::Blob:
        if (v.isString()) {
            // By default Qt skips characters that are not base64; this option turns them into an
            // error, so damaged data is not stored silently.
            auto r = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (r) {
                *out = r.decoded;
                return true;
            }
        }
        break;
    }
    *error = Malformed.arg(QStringLiteral("valor inválido no campo %1").arg(f.name));
    return false;
}

// earlier: the rows of the same side (old or new) of the changes decoded so far, for the
// cells the client sends as {"=":k}: "the value of this field in change k" (a long value
// repeated down a batch travels once).
static bool decodeRow(const Fields &fields, const QJsonValue &row, QVariantList *out, QString *error,
                      const QVector<const QVariantList *> &earlier)
{
    // The exact count lets the loop below use one index for both the cell and its field.
    if (!row.isArray() || row.toArray().size() != fields.size()) {
        *error = Malformed.arg(QStringLiteral("linha com número de valores diferente do de campos"));
        return false;
    }
    const QJsonArray a = row.toArray();
    out->reserve(a.size());
    for (int i = 0; i < a.size(); ++i) {
        QVariant v;
        // No field type takes a JSON object as its value, so an object can only be a back
        // reference.
        if (a[i].isObject()) {
            const QJsonValue ref = a[i].toObject().value(QLatin1String("="));
            // toInt(-1) also answers -1 for a fraction, so {"=":1.5} is refused like a negative
            // index.
            const int k = ref.isDouble() ? ref.toInt(-1) : -1;
            // The list holds only changes already decoded, so a reference cannot point to its own
            // change or a later one. A null entry marks a change without this side, such as the
            // old row of an insert.
            if (k < 0 || k >= earlier.size() || !earlier[k] || i >= earlier[k]->size()) {
                *error = Malformed.arg(QStringLiteral("referência inválida no campo %1").arg(fields[i].name));
                return false;
            }
            // Copies the decoded value, so pointing at a cell that was itself a reference works
            // too.
            out->append(earlier[k]->at(i));
            continue;
        }
        if (!decodeValue(fields[i], a[i], &v, error))
            return false;
        out->append(v);
    }
    return true;
}

// Builds into a local set and moves it to *out at the end, so a failure here leaves *out
// untouched. error must not be null.
bool ChangeSet::decode(const QJsonValue &value, ChangeSet *out, QString *error)
{
    ChangeSet cs;
    const QJsonObject o = value.toObject();
    if (!value.isObject() || !o.value(QLatin1String("fields")).isArray() ||
        !o.value(QLatin1String("changes")).isArray()) {
        *error = Malformed.arg(QStringLiteral("esperados \"fields\" e \"changes\""));
        return false;
    }
    const QJsonArray fieldList = o.value(QLatin1String("fields")).toArray();
    QSet<QString> names; // upper case: a repeated name is found without a search per field
    names.reserve(fieldList.size());
    cs.fields.reserve(fieldList.size());
    for (const QJsonValue &fv : fieldList) {
        const QJsonObject fo = fv.toObject();
        Field f;
        f.name = fo.value(QLatin1String("name")).toString().toUpper();
        if (f.name.isEmpty() || !fieldTypeFromName(fo.value(QLatin1String("type")).toString(), &f.type)) {
            *error = Malformed.arg(QStringLiteral("campo sem nome ou de tipo desconhecido"));
            return false;
        }
        const QJsonValue size = fo.value(QLatin1String("size"));
        // The range is checked before the cast below, because converting a double too large for
        // int is undefined behaviour.
        if (!size.isUndefined() && !size.isNull() &&
            (!size.isDouble() || !(size.toDouble() >= 0 && size.toDouble() <= MaxFieldSize))) {
            *error = Malformed.arg(QStringLiteral("tamanho inválido no campo %1").arg(f.name.left(100)));
            return false;
        }
        // A string without a size gets 20, other types 0; a fraction is cut, so 10.7 becomes 10.
        f.size = size.isDouble() ? int(size.toDouble()) : (f.type == FieldType::String ? 20 : 0);
        if (names.contains(f.name)) {
            *error = Malformed.arg(QStringLiteral("campo %1 repetido").arg(f.name.left(100)));
            return false;
        }
        names.insert(f.name);
        cs.fields.append(f);
    }
    const QJsonArray changeList = o.value(QLatin1String("changes")).toArray();
    // olds and news below point into this vector. Without room for the whole list, an append could
    // move the changes and leave those pointers dangling.
    cs.changes.reserve(changeList.size());
    QVector<const QVariantList *> olds, news; // per change decoded so far; null when absent
    for (const QJsonValue &cv : changeList) {
        const QJsonObject co = cv.toObject();
        const QString op = co.value(QLatin1String("op")).toString();
        Change c;
        if (op == QLatin1String("insert"))
            c.op = Op::Insert;
        else if (op == QLatin1String("update"))
            c.op = Op::Update;
        else if (op == QLatin1String("delete"))
            c.op = Op::Delete;
        else {
            *error = Malformed.arg(QStringLiteral("operação desconhecida"));
            return false;
        }
        // An "old" row sent with an insert, or a "new" row sent with a delete, is ignored rather
        // than refused.
        if (c.op != Op::Insert && !decodeRow(cs.fields, co.value(QLatin1String("old")), &c.oldValues, error, olds))
            return false;
        if (c.op != Op::Delete && !decodeRow(cs.fields, co.value(QLatin1String("new")), &c.newValues, error, news))
            return false;
        cs.changes.append(std::move(c));
        const Change &kept = cs.changes.constLast(); // reserved above: the address stays
        // Each change adds one entry to both lists, null or not, so that position k always means
        // change k.
        olds.append(kept.op != Op::Insert ? &kept.oldValues : nullptr);
        news.append(kept.op != Op::Delete ? &kept.newValues : nullptr);
    }
    *out = std::move(cs);
    return true;
}

namespace {

// A long text or blob that repeats the same field's value of an earlier change (same side,
// old or new) is written {"=":k}, k the change that carried it: a batch of rows sharing one
// motive stays small. Short values are always written as they are.
constexpr qsizetype RepeatMinBytes = 64;

// Remembers one value per field, the latest long one. If changes 0 to 3 hold A, A, B, A, change 1
// becomes {"=":0}, but change 3 is written in full because B has replaced A as the anchor.
struct RepeatAnchors {
    QVector<int> change; // per field: the change whose value is the anchor, -1 none
    QVector<QVariant> value;
    explicit RepeatAnchors(int fields) : change(fields, -1), value(fields) {}
};

bool repeatable(FieldType t, const QVariant &v)
{
    // For text the limit counts UTF-16 units, not encoded bytes. A value whose type does not match
    // the field is never shortened.
    if (t == FieldType::String)
        return v.typeId() == QMetaType::QString && v.toString().size() >= RepeatMinBytes;
    if (t == FieldType::Blob)
        return v.typeId() == QMetaType::QByteArray && v.toByteArray().size() >= RepeatMinBytes;
    return false;
}

void appendChangeRow(QByteArray &out, const Fields &fields, const QVariantList &row, int change, RepeatAnchors &anchors)
{
    out.append('[');
    for (int i = 0; i < fields.size(); ++i) {
        if (i)
            out.append(',');
        // A row shorter than the field list is filled with nulls, since decodeRow() demands one
        // cell per field.
        const QVariant v = i < row.size() ? row[i] : QVariant();
        if (repeatable(fields[i].type, v)) {
            // A match leaves the anchor where it is, so references point to the change with the
            // full value, not to another reference.
            if (anchors.change[i] >= 0 && anchors.value[i] == v) {
                out.append("{\"=\":").append(QByteArray::number(anchors.change[i])).append('}');
                continue;
            }
            anchors.change[i] = change;
            anchors.value[i] = v;
        }
        appendValue(out, fields[i].type, v);
    }
    out.append(']');
}

} // namespace

QByteArray encodeChangeSet(const ChangeSet &cs)
{
    QByteArray out;
    out.append('{');
    appendFields(out, cs.fields);
    out.append(",\"changes\":[");
    // One set per side, because the reader resolves an old cell among old rows and a new cell
    // among new rows.
    RepeatAnchors olds(int(cs.fields.size())), news(int(cs.fields.size()));
    for (int i = 0; i < cs.changes.size(); ++i) {
        const ChangeSet::Change &c = cs.changes[i];
        if (i)
            out.append(',');
        out.append("{\"op\":");
        out.append(c.op == ChangeSet::Op::Insert   ? "\"insert\""
                   : c.op == ChangeSet::Op::Update ? "\"update\""
                                                   : "\"delete\"");
        if (c.op != ChangeSet::Op::Insert) {
            out.append(",\"old\":");
            appendChangeRow(out, cs.fields, c.oldValues, i, olds);
        }
        if (c.op != ChangeSet::Op::Delete) {
            out.append(",\"new\":");
            appendChangeRow(out, cs.fields, c.newValues, i, news);
        }
        out.append('}');
    }
    out.append("]}");
    return out;
}

bool decodeChangeSet(QByteArrayView json, ChangeSet *out, QString *error)
{
    *out = ChangeSet();
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toByteArray(), &perr);
    // ChangeSet::decode() writes its message without a null check, so it gets this local string,
    // and the caller's error may be null.
    QString why;
    if (perr.error != QJsonParseError::NoError) {
        why = Malformed.arg(QStringLiteral("JSON malformado"));
    } else if (ChangeSet::decode(doc.object(), out, &why) && doc.isObject()) {
        return true;
    }
    *out = ChangeSet();
    if (error)
        *error = why.isEmpty() ? Malformed.arg(QStringLiteral("esperado um objeto")) : why;
    return false;
}

} // namespace qpx::wire
