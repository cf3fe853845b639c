#include "methods/FilterMethods.h"
#include "methods/AssetFilter.h"
#include "methods/Helpers.h"
#include "store/PacketWriter.h"
#include "store/Sql.h"
#include "wire/DateText.h"
#include "wire/Json.h"
#include "wire/Methods.h"
#include <QLocale>

// Lookups of the asset filter screen.

namespace qpx::methods {

using store::str;

// Keeps letters as well as digits and drops punctuation and blanks: "12.345/01" becomes "1234501".
// A text of punctuation alone gives an empty result, which getVdFornecedor() checks for.
QString bareRegistration(const QString &typed)
{
    QString out;
    out.reserve(typed.size());
    for (QChar c : typed)
        if (c.isLetterOrNumber())
            out.append(c);
    return out;
}

// Every supplier of the register, active or not: the filter selects assets already bought,
// and a supplier made inactive since still has them.
static rpc::Result getFornecedor(rpc::CallContext &ctx)
{
    return packetResult(ctx,
                        QStringLiteral("SELECT IDTPIJURFORN, NRINSJURFORN, NMRAZSOCFORN, CDFORNECED, NMFANTFORN"
                                       " FROM FORNECEDOR ORDER BY NMRAZSOCFORN, CDFORNECED"),
                        {},
                        {str(QStringLiteral("IDTPIJURFORN"), 1), str(QStringLiteral("NRINSJURFORN"), 25),
                         str(QStringLiteral("NMRAZSOCFORN"), 50), str(QStringLiteral("CDFORNECED"), 21),
                         str(QStringLiteral("NMFANTFORN"), 50)});
}

// One field list for both answers of getVdFornecedor(), so a supplier found and one not found come
// under the same header. It is built on first use and then kept.
static const store::Fields &vdFornecedorFields()
{
    static const store::Fields fields{str(QStringLiteral("IDTPIJURFORN"), 1), str(QStringLiteral("NRINSJURFORN"), 20),
                                      str(QStringLiteral("NMRAZSOCFORN"), 40), str(QStringLiteral("CDFORNECED"), 21),
                                      str(QStringLiteral("NMFANTFORN"), 40)};
    return fields;
}

// The supplier of a registration number. An unknown number answers one row whose CDFORNECED
// is empty: that is how the screen learns the supplier is not registered.
static rpc::Result getVdFornecedor(rpc::CallContext &ctx)
{
    const QString typed = ctx.str(0).trimmed();
    const QString bare = bareRegistration(typed);
    // With nothing left after stripping, or more than 25 characters, the query is skipped and the
    // empty row at the end is the answer.
    if (!bare.isEmpty() && bare.size() <= 25) {
        // A number may be stored bare or with its punctuation, so both forms are searched. If
        // "1234501" and "12.345/01" both exist, the bare one sorts first, and only the first row
        // is used.
        QSqlQuery q =
            store::exec(ctx.db(),
                        QStringLiteral("SELECT IDTPIJURFORN, NRINSJURFORN, NMRAZSOCFORN, CDFORNECED, NMFANTFORN"
                                       " FROM FORNECEDOR WHERE NRINSJURFORN = :P_BARE OR NRINSJURFORN = :P_TYPED"
                                       " ORDER BY CASE WHEN NRINSJURFORN = :P_BARE2 THEN 0 ELSE 1 END, CDFORNECED"),
                        {{QStringLiteral(":P_BARE"), bare},
                         {QStringLiteral(":P_TYPED"), typed},
                         {QStringLiteral(":P_BARE2"), bare}});
        if (q.next()) {
            QByteArray out = store::PacketWriter::header(vdFornecedorFields());
            out.append('[');
            // The five selected columns stand in the order of vdFornecedorFields(), so the index
            // serves both.
            for (int i = 0; i < 5; ++i) {
                if (i)
                    out.append(',');
                wire::json::appendString(out, q.value(i).toString());
            }
            // Closes the row, then the list of rows and the object that the header left open.
            out.append("]]}");
            return rpc::Result::packet(out);
        }
    }
    QByteArray out = store::PacketWriter::header(vdFornecedorFields());
    out.append(R"(["","","","",""]]})");
    return rpc::Result::packet(out);
}

// Brazilian money text: "1.234,56".
static QString moneyText(double value)
{
    // The locale is fixed, so the text does not depend on the server's settings; 1234.5 gives
    // "1.234,50".
    static const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    return br.toString(value, 'f', 2);
}

// A date that is null or cannot be read gives an empty text, so the cell stays blank.
static QString dateText(const QVariant &value, const char *format)
{
    const QDateTime dt = wire::parseWireDate(wire::wireDateText(value));
    return dt.isValid() ? dt.toString(QLatin1String(format)) : QString();
}

// The company's incoming invoices from one supplier, shaped for the pick list (texts only).
static rpc::Result pesqNFFilt(rpc::CallContext &ctx)
{
    static const store::Fields fields{str(QStringLiteral("IDMARCADO"), 1),   str(QStringLiteral("NRLANCTONF"), 10),
                                      str(QStringLiteral("NRNOTAFISC"), 20), str(QStringLiteral("VRNOTAFISC"), 20),
                                      str(QStringLiteral("DTEMISSAO"), 15),  str(QStringLiteral("CDFILIRECE"), 8),
                                      str(QStringLiteral("DTENTRSAID"), 8)};
    QSqlQuery q =
        store::exec(ctx.db(),
                    QStringLiteral("SELECT NRLANCTONF, NRNOTAFISC, VRNOTAFISC, DTEMISSAO, CDFILIRECE, DTENTRSAID"
                                   " FROM NFENTRADA WHERE CDEMPRESA = :P_CDEMPRESA AND CDFORNECED = :P_CDFORNECED"
                                   " ORDER BY NRLANCTONF"),
                    {{QStringLiteral(":P_CDEMPRESA"), ctx.str(0).trimmed()},
                     {QStringLiteral(":P_CDFORNECED"), ctx.str(1).trimmed()}});
    QByteArray out = store::PacketWriter::header(fields);
    bool first = true;
    while (q.next()) {
        // The leading empty text is IDMARCADO, which has no column in the query. From the second
        // row on a comma comes first, so no row leaves a trailing one.
        out.append(first ? "[\"\"," : ",[\"\",");
        first = false;
        wire::json::appendString(out, q.value(0).toString());
        out.append(',');
        wire::json::appendString(out, q.value(1).toString());
        out.append(',');
        wire::json::appendString(out, q.value(2).isNull() ? QString() : moneyText(q.value(2).toDouble()));
        out.append(',');
        wire::json::appendString(out, dateText(q.value(3), "dd/MM/yyyy"));
        out.append(',');
        wire::json::appendString(out, q.value(4).toString());
        out.append(',');
        // Eight characters: the short form of the date.
        wire::json::appendString(out, dateText(q.value(5), "dd/MM/yy"));
        out.append(']');
    }
    // Without invoices the loop adds nothing and this closes an empty list.
    out.append("]}");
    return rpc::Result::packet(out);
}

// The cost centres used by the given branches ("T": by any branch), each once.
static rpc::Result getCentCusto(rpc::CallContext &ctx)
{
    const CodeList branches = parseCodeList(ctx.str(0), QStringLiteral("filiais"), 4);
    QString where;
    store::Binds binds;
    // Adds its condition to where and the matching values to binds, so both must go into the same
    // query.
    restrictToCodes(where, binds, ctx.dialect(), branches, QStringLiteral("CF.CDFILIAL"),
                    QStringLiteral(":P_CDFILIAL"));
    // The added condition refers to CF and so has to stay inside the EXISTS parentheses. EXISTS
    // rather than a join keeps a centre used by two of the branches to one row.
    return packetResult(ctx,
                        QStringLiteral("SELECT '' AS IDMARCADO, CC.CDCENTCUST, CC.NMCENTCUST FROM CENTCUST CC"
                                       " WHERE EXISTS (SELECT 1 FROM CENTCUSTFIL CF"
                                       " WHERE CF.CDCENTCUST = CC.CDCENTCUST") +
                            where + QStringLiteral(") ORDER BY CC.CDCENTCUST"),
                        binds,
                        {str(QStringLiteral("IDMARCADO"), 1), str(QStringLiteral("CDCENTCUST"), 4),
                         str(QStringLiteral("NMCENTCUST"), 40)});
}

void registerFilterMethods(rpc::MethodRegistry &registry)
{
    registry.add(wire::method::GetFornecedor, getFornecedor);
    registry.add(wire::method::GetVdFornecedor, getVdFornecedor);
    registry.add(wire::method::pesqNFFilt, pesqNFFilt);
    registry.add(wire::method::getCentCusto, getCentCusto);
}

} // namespace qpx::methods
