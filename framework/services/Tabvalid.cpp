/*
 * Checks a code by rerunning a query with the code as its first parameter and returning the row
 * count. ValidEx trims the code, settles the empty case, strips mask literals if asked, then
 * reopens the query. The query is left open, so the caller can read the row found.
 */
#include "qvl/services/Tabvalid.h"
#include "qvl/core/Quorvel.h"
#include "qvl/data/DataSource.h"
#include "qvl/db/ADOIBQuery.h"
#include "qvl/services/Consiste.h"

namespace qvl::Tabvalid {

namespace {
// Characters of an edit mask that stand for typed characters (the rest are literals).
bool isMaskSlot(QChar c)
{
    return QStringLiteral("90#LlAaCc").contains(c);
}

QString withoutLiterals(const QString &code, const QString &mask)
{
    const QString picture = mask.section(QLatin1Char(';'), 0, 0);
    QString literals;
    // Collects each literal once, leaving out slots and the mask's control characters. The mask
    // "999.999.999-99;0; " yields "." and "-", so "123.456.789-09" becomes "12345678909".
    for (QChar c : picture)
        if (!isMaskSlot(c) && !QStringLiteral("!<>\\").contains(c) && !literals.contains(c))
            literals += c;
    QString out;
    for (QChar c : code)
        if (!literals.contains(c))
            out += c;
    return out;
}
} // namespace

int ValidEx(TDataSet *source, int pictureKind, const QString &code, int options, const QString &text, bool raise)
{
    auto *query = qobject_cast<TADOIBQuery *>(source);
    if (!query)
        throw EDatabaseError(QStringLiteral("Validação sem consulta de tabela."));
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty()) {
        if ((options & voObrigatorio) && raise && !text.isEmpty())
            Consiste::MensErro(text, true);
        // An empty code returns before the query is closed or given a new parameter.
        return 0;
    }
    const QStringList params = query->ParamNames();
    if (params.isEmpty())
        throw EDatabaseError(QStringLiteral("A consulta de validação não tem parâmetro para o código."));
    const QString value = (options & voPicture) ? withoutLiterals(trimmed, Quorvel::DBPict(pictureKind)) : trimmed;
    // Closed first so that Open runs the query again with the new value.
    query->Close();
    query->ParamByName(params.first()).SetAsString(value);
    query->Open();
    const int rows = query->RecordCount();
    if (rows == 0 && raise && !text.isEmpty())
        Consiste::MensErro(text, true);
    return rows;
}

int ValidEx(TDataSource *source, int pictureKind, const QString &code, int options, const QString &text, bool raise)
{
    return ValidEx(source ? source->DataSet() : nullptr, pictureKind, code, options, text, raise);
}

} // namespace qvl::Tabvalid
