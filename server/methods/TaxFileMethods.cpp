/*
 * Turns one company's closed month into the text of a tax file, either block G (the ICMS credit
 * installments of fixed assets, the CIAP) or block F (their PIS/COFINS credits). A request goes
 * through answer to makeTaxFile, which checks the arguments and the close, has readCiap or
 * readCredits gather the register's data into one month structure, and hands that to the rules
 * layer to be checked for gaps and written. A shared Context carries the database, the company and
 * the month through these steps. The finished bytes are then entered in the history by hash, and
 * the client gets its file only if that entry was stored.
 */
#include "methods/TaxFileMethods.h"
#include "audit/History.h"
#include "rules/BlockF.h"
#include "rules/BlockG.h"
#include "rules/Installments.h"
#include "rules/MonthlyClose.h"
#include "store/Sql.h"
#include "texts/ModuleTexts.h"
#include "wire/DateText.h"
#include "wire/Methods.h"
#include <QCryptographicHash>
#include <QDebug>
#include <QHash>
#include <QJsonDocument>
#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

// The files read what the close stored (FECHAMENTO, FECHAMENTOBEM, PARCELACIAP) and the
// register; they write nothing, so making a month again gives the same bytes.

namespace qpx::methods {

using rpc::MethodError;
namespace sped = rules::sped;

namespace {

// Takes a date column in whichever form the driver returns it: date-time, date or text. Text is
// tried first as ISO on its first ten characters, so "2024-03-15 00:00:00" gives 15 March 2024,
// and then as the wire format. NULL gives an invalid date, which callers test with isValid.
QDate dateOf(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    const QString t = v.toString();
    const QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d : wire::parseWireDate(t).date();
}

// Reduces a date to its month so that two dates compare by month alone: 2024-05-20 becomes
// 2024-05-01. An invalid date stays invalid and so never equals a real month.
QDate firstOf(const QDate &d)
{
    return d.isValid() ? QDate(d.year(), d.month(), 1) : QDate();
}

// Trimming makes blank-padded codes compare equal to unpadded ones; NULL comes out as an empty
// string, so callers test for emptiness alone.
QString str(const QSqlQuery &q, int i)
{
    return q.value(i).toString().trimmed();
}

// What the read steps share. It holds the database by reference, so it must not outlive the call
// that made it.
struct Context {
    QSqlDatabase &db;
    store::Dialect dialect;
    QString company;
    // Has to be the first day of the month, since it is compared with results of firstOf.
    QDate month;
    QString competence; // MM/YYYY
    // FECHAMENTO and FECHAMENTOBEM key the month by date and need this bind; COEFCIAP and
    // PARCELACIAP key it by the MM/YYYY text in competence.
    QVariant monthBind() const { return store::dateBind(month.startOfDay(), dialect); }
};

// The cost account of an asset: its own accounting parameter, else its group's.
const QString CostAccount = QStringLiteral(
    "COALESCE((SELECT MIN(C.CDCONTCTBLBEM) FROM CTBLBEMATIVO C JOIN TIPOCONTABEM T ON T.CDEMPRESA = C.CDEMPRESA"
    " AND T.CDTIPOCONTABEM = C.CDTIPOCONTABEM WHERE C.CDEMPRESA = B.CDEMPRESA AND C.CDBEMATIVO = B.CDBEMATIVO"
    " AND T.IDPAPELCONTA = 'C'), (SELECT MIN(G.CDCONTCTBLGRBEM) FROM CTBLGRUPOBEM G JOIN TIPOCONTABEM T"
    " ON T.CDEMPRESA = G.CDEMPRESA AND T.CDTIPOCONTABEM = G.CDTIPOCONTABEM WHERE G.CDEMPRESA = B.CDEMPRESA"
    " AND G.CDGRUPOBEM = B.CDGRUPOBEM AND T.IDPAPELCONTA = 'C'))");

// Accepts a code of one or two characters after trimming. The refusal quotes at most ten
// characters of the input, so a long argument cannot swell the message.
QString companyArg(const QString &text)
{
    const QString c = text.trimmed();
    if (c.isEmpty())
        throw MethodError(texts::taxFiles("EMPRESA_VAZIA"));
    if (c.size() > 2)
        throw MethodError(texts::taxFiles("EMPRESA_INVALIDA").arg(c.left(10)));
    return c;
}

// The company's CNPJ and PIS/COFINS parameters; refuses a month the close has not run.
void checkClosed(Context &c, QString *cnpj, sped::PisCofinsRates *rates)
{
    // The LEFT JOIN keeps a company that has no PARAMEMPRESA row: it is found with null parameters
    // instead of being reported as nonexistent.
    QSqlQuery q = store::exec(c.db,
                              QStringLiteral("SELECT E.NRCNPJEMPRESA, P.VRALIQPIS, P.VRALIQCOFINS, P.CDCSTPIS,"
                                             " P.CDCSTCOFINS FROM EMPRESA E LEFT JOIN PARAMEMPRESA P"
                                             " ON P.CDEMPRESA = E.CDEMPRESA WHERE E.CDEMPRESA = :P_CDEMPRESA"),
                              {{QStringLiteral(":P_CDEMPRESA"), c.company}});
    if (!q.next())
        throw MethodError(texts::taxFiles("EMPRESA_INEXISTENTE").arg(c.company));
    *cnpj = str(q, 0);
    // A null PIS rate leaves the four rate fields as the caller passed them. With a PIS rate
    // present, a null COFINS rate reads as 0.
    if (!q.value(1).isNull()) {
        rates->pis = q.value(1).toDouble();
        rates->cofins = q.value(2).toDouble();
        rates->cstPis = str(q, 3);
        rates->cstCofins = str(q, 4);
    }
    const QVariant closed =
        store::selectValue(c.db,
                           QStringLiteral("SELECT COUNT(*) FROM FECHAMENTO WHERE CDEMPRESA = :P_CDEMPRESA"
                                          " AND DTCOMPETENCIA = :P_MES"),
                           {{QStringLiteral(":P_CDEMPRESA"), c.company}, {QStringLiteral(":P_MES"), c.monthBind()}});
    if (closed.toInt() == 0)
        throw MethodError(texts::taxFiles("NAO_FECHADA").arg(c.competence, c.company));
}

// Puts the whole list of gaps into one refusal, one line each, so the user can complete the
// register in a single pass. It throws and never returns, which is why callers need no branch
// after it.
[[noreturn]] void refuseMissing(const Context &c, const QStringList &missing)
{
    QString message = texts::taxFiles("FALTAM_DADOS").arg(c.competence);
    for (const QString &m : missing)
        message += QStringLiteral("\n- ") + m;
    throw MethodError(message);
}

// 0500 and 0600 of the codes used, in code order.
void readAccounts(Context &c, const QSet<QString> &codes, QVector<sped::Account> *out)
{
    // A QSet iterates in an order that can differ between runs; without this sort the same month
    // could give its records in another order and so other bytes.
    QStringList sorted(codes.begin(), codes.end());
    sorted.sort();
    for (const QString &code : sorted) {
        // An asset without a cost account contributes an empty code, which must not become a
        // record of its own.
        if (code.isEmpty())
            continue;
        QSqlQuery q = store::exec(c.db,
                                  QStringLiteral("SELECT NMCONTCTBL, CDNATCONTA, IDTIPOCONTA, NRNIVELCONTA, DTALTCONTA"
                                                 " FROM CONTCTBL WHERE CDCONTCTBL = :P_CONTA"),
                                  {{QStringLiteral(":P_CONTA"), code}});
        sped::Account a;
        a.code = code;
        // An account not found in CONTCTBL is still appended, with its code and the other fields
        // at their defaults, instead of vanishing from the list.
        if (q.next()) {
            a.name = str(q, 0);
            a.nature = str(q, 1);
            a.kind = str(q, 2);
            a.level = q.value(3).toInt();
            a.changed = dateOf(q.value(4));
        }
        out->append(a);
    }
}

// Works as readAccounts does: sorted codes, blanks skipped, and an unknown cost centre kept with
// its code alone.
void readCostCentres(Context &c, const QSet<QString> &codes, QVector<sped::CostCentre> *out)
{
    QStringList sorted(codes.begin(), codes.end());
    sorted.sort();
    for (const QString &code : sorted) {
        if (code.isEmpty())
            continue;
        QSqlQuery q =
            store::exec(c.db, QStringLiteral("SELECT NMCENTCUST, DTALTCENTCUST FROM CENTCUST WHERE CDCENTCUST = :P_CC"),
                        {{QStringLiteral(":P_CC"), code}});
        sped::CostCentre cc;
        cc.code = code;
        if (q.next()) {
            cc.name = str(q, 0);
            cc.changed = dateOf(q.value(1));
        }
        out->append(cc);
    }
}

// ---------------------------------------------------------------- block G

const QString CiapAssetColumns = QStringLiteral(
    "B.CDBEMATIVO, B.NMBEMATIVO, B.DSFUNCBEM, B.CDBEMPRINCIPAL, %1, B.CDCENTCUST, B.QTMESDEPBEM,"
    " (SELECT COUNT(*) FROM PARCELACIAP X WHERE X.CDEMPRESA = B.CDEMPRESA AND X.CDBEMATIVO = B.CDBEMATIVO"
    " AND X.CDIMPOSTO = '01')");

// Reads columns 0 to 7 in the order CiapAssetColumns lists them. Both queries in readCiap must
// start with that list, and the installment query's own columns begin at 8; a column added to the
// list shifts these positions.
void readAssetHead(const QSqlQuery &q, sped::CiapAsset *a)
{
    a->code = str(q, 0);
    a->name = q.value(1).toString();
    a->function = q.value(2).toString();
    a->principalCode = str(q, 3);
    a->account = str(q, 4);
    a->costCentre = str(q, 5);
    // A fractional life counts as a full month more: 59.2 becomes 60. NULL becomes 0.
    a->lifeMonths = int(std::ceil(q.value(6).toDouble()));
    // The count of the asset's stored installments of tax 01, held to the CIAP's 48: an asset with
    // 60 rows reports 48.
    a->totalInstallments = std::min(q.value(7).toInt(), 48);
}

// Gathers block G in dependent steps: the month's installments, then exits and invoice items for
// the assets found, then the principals they name, and last the block 0 tables, whose codes are
// collected from the finished asset list.
sped::CiapMonth readCiap(Context &c)
{
    sped::CiapMonth m;
    m.month = c.month;
    {
        QSqlQuery q =
            store::exec(c.db,
                        QStringLiteral("SELECT VRSAIDATRIB, VRSAIDATOTAL FROM COEFCIAP"
                                       " WHERE CDEMPRESA = :P_CDEMPRESA AND COMPETENCIA = :P_COMP"),
                        {{QStringLiteral(":P_CDEMPRESA"), c.company}, {QStringLiteral(":P_COMP"), c.competence}});
        // With no COEFCIAP row for the month hasOutputs is not set, which tells absent output
        // figures apart from recorded zeros.
        if (q.next()) {
            m.hasOutputs = true;
            m.taxedOutputs = q.value(0).toDouble();
            m.totalOutputs = q.value(1).toDouble();
        }
    }
    // The inner join to IMPOSTOBEM drops an installment whose tax has no row there, while the LEFT
    // JOIN keeps assets that have no entry invoice. The ordering decides which row wins when an
    // asset has several installments in the month.
    QSqlQuery q = store::exec(
        c.db,
        QStringLiteral("SELECT ") + CiapAssetColumns.arg(CostAccount) +
            QStringLiteral(", P.NRPARCELACIAP, P.VRPARCELACIAP, I.VRIMPOSTPAGOBEM, I.VRICMSSTBEM, I.VRICMSFRETEBEM,"
                           " I.VRICMSDIFALBEM, B.DTAQUIBEMATIVO, B.DTBAIXATOTABEMA, N.NRLANCTONF, N.CDFORNECED,"
                           " N.CDMODDOCFISC, N.CDSERIEENTR, N.NRNOTAFISC, N.NRCHAVENFE, N.DTEMISSAO, B.CDPRODUTO,"
                           " B.QTORIGBEMATIVO, B.SGUNIDADE FROM PARCELACIAP P JOIN BEMATIVO B"
                           " ON B.CDEMPRESA = P.CDEMPRESA AND B.CDBEMATIVO = P.CDBEMATIVO JOIN IMPOSTOBEM I"
                           " ON I.CDEMPRESA = P.CDEMPRESA AND I.CDBEMATIVO = P.CDBEMATIVO AND I.CDIMPOSTO = P.CDIMPOSTO"
                           " LEFT JOIN NFENTRADA N ON N.CDEMPRESA = B.CDEMPRESA AND N.NRLANCTONF = B.NRLANCTONF"
                           " WHERE P.CDEMPRESA = :P_CDEMPRESA AND P.CDIMPOSTO = '01' AND P.COMPETENCIA = :P_COMP"
                           " ORDER BY B.CDBEMATIVO, P.NRPARCELACIAP"),
        {{QStringLiteral(":P_CDEMPRESA"), c.company}, {QStringLiteral(":P_COMP"), c.competence}});
    // Codes already taken. A code enters after the range and write-off checks, so a rejected row
    // does not block a later valid row of the same asset.
    QSet<QString> seen;
    while (q.next()) {
        sped::CiapAsset a;
        readAssetHead(q, &a);
        if (seen.contains(a.code))
            continue; // one installment a month
        a.installment = q.value(8).toString().toInt();
        // For a write-off on 2024-05-20, June finds it earlier and skips the asset, May finds it
        // equal and reports the exit, and April finds it later and appropriates as usual.
        const QDate writeOff = firstOf(dateOf(q.value(15)));
        if (a.installment < 1 || a.installment > 48 || (writeOff.isValid() && writeOff < c.month))
            continue; // out of the CIAP before the month
        seen.insert(a.code);
        a.inMonth = true;
        a.installmentValue = q.value(9).toDouble();
        const double st = q.value(11).toDouble(), freight = q.value(12).toDouble(), difal = q.value(13).toDouble();
        // The tax paid is taken to include the other three parts, so the own ICMS is what remains:
        // 1200 less 100 ST, 50 freight and 30 difal gives 1020. Rounding removes the binary
        // residue of the subtractions.
        a.icmsOwn = rules::roundMoney(q.value(10).toDouble() - st - freight - difal);
        a.icmsSt = st;
        a.icmsFreight = freight;
        a.icmsDifal = difal;
        a.acquired = dateOf(q.value(14));
        // Written off in the month: it leaves the CIAP with nothing appropriated; a write-off
        // dated later does not touch this month.
        a.appropriable = writeOff != c.month;
        // The register's date serves as the exit date for now; the write-off movement read further
        // down may replace it.
        if (!a.appropriable)
            a.exitDate = dateOf(q.value(15));
        a.hasInvoice = !q.value(16).isNull();
        a.participant = str(q, 17);
        a.model = str(q, 18);
        a.series = str(q, 19);
        a.invoiceNumber = str(q, 20);
        a.accessKey = str(q, 21);
        a.issued = dateOf(q.value(22));
        a.itemCode = str(q, 23);
        a.quantity = q.value(24).toDouble();
        a.unit = str(q, 25);
        m.assets.append(a);
    }
    // The kind of exit the write-off recorded (its last total write-off); none recorded: other.
    for (sped::CiapAsset &a : m.assets) {
        // Appropriable assets have no exit in this month, so the movement query runs just for
        // those written off in it.
        if (a.appropriable)
            continue;
        // Newest movement first, and a single row is read, so an earlier total write-off of the
        // same asset has no effect.
        QSqlQuery w = store::exec(c.db,
                                  QStringLiteral("SELECT IDTIPOMOVSPED, DTMOVBEM FROM MOVBEMATIVO"
                                                 " WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_BEM"
                                                 " AND IDTIPOMOVBEM = 'BT' ORDER BY NRSEQMOVBEM DESC"),
                                  {{QStringLiteral(":P_CDEMPRESA"), c.company}, {QStringLiteral(":P_BEM"), a.code}});
        a.exitKind = QStringLiteral("OT");
        if (w.next()) {
            if (!str(w, 0).isEmpty())
                a.exitKind = str(w, 0);
            // The movement's date is taken only when it falls in this month; otherwise the
            // register's date stays. Either way the exit date lies inside the month of the file.
            if (firstOf(dateOf(w.value(1))) == c.month)
                a.exitDate = dateOf(w.value(1));
        }
    }
    // The entry invoices' items.
    for (sped::CiapAsset &a : m.assets) {
        // Invoice details are needed with the first installment alone; the same condition selects
        // the block 0 suppliers, products and units below, and the two must stay in step.
        if (a.installment != 1 || !a.hasInvoice)
            continue;
        // Matches the invoice's items by the asset's product. If the product appears on several
        // items, the lowest item number wins.
        QSqlQuery i = store::exec(c.db,
                                  QStringLiteral("SELECT I.NRITEMNF, I.QTITEMNF, I.SGUNIDADE, P.SGUNIDADE FROM"
                                                 " ITEMNFENTRADA I JOIN BEMATIVO B ON B.CDEMPRESA = I.CDEMPRESA"
                                                 " AND B.NRLANCTONF = I.NRLANCTONF AND B.CDPRODUTO = I.CDPRODUTO"
                                                 " LEFT JOIN PRODUTO P ON P.CDEMPRESA = I.CDEMPRESA"
                                                 " AND P.CDPRODUTO = I.CDPRODUTO WHERE B.CDEMPRESA = :P_CDEMPRESA"
                                                 " AND B.CDBEMATIVO = :P_BEM ORDER BY I.NRITEMNF"),
                                  {{QStringLiteral(":P_CDEMPRESA"), c.company}, {QStringLiteral(":P_BEM"), a.code}});
        if (!i.next()) {
            a.itemCode.clear(); // the invoice has no item of the asset's product
            continue;
        }
        a.itemNumber = i.value(0).toInt();
        // The asset's own quantity and unit take precedence and the invoice just fills gaps. For
        // the unit the order is asset, invoice item, product.
        if (a.quantity <= 0)
            a.quantity = i.value(1).toDouble();
        if (a.unit.isEmpty())
            a.unit = str(i, 2).isEmpty() ? str(i, 3) : str(i, 2);
    }
    // The principal assets that components name, for their own 0300.
    QSet<QString> listed = seen;
    // Runs by index because the loop appends to the list it walks, which would invalidate
    // iterators. The size is read again on each pass, so an added principal that itself names a
    // principal is followed too, and the listed set ends a circular chain.
    for (int k = 0; k < m.assets.size(); ++k) {
        const QString principal = m.assets[k].principalCode;
        if (principal.isEmpty() || listed.contains(principal))
            continue;
        listed.insert(principal);
        QSqlQuery p = store::exec(c.db,
                                  QStringLiteral("SELECT ") + CiapAssetColumns.arg(CostAccount) +
                                      QStringLiteral(" FROM BEMATIVO B WHERE B.CDEMPRESA = :P_CDEMPRESA"
                                                     " AND B.CDBEMATIVO = :P_BEM"),
                                  {{QStringLiteral(":P_CDEMPRESA"), c.company}, {QStringLiteral(":P_BEM"), principal}});
        // A principal added here has its head fields and no installment data; inMonth is not set,
        // which keeps it out of the invoice tables below. One that is not in the register is left
        // out.
        if (p.next()) {
            sped::CiapAsset a;
            readAssetHead(p, &a);
            m.assets.append(a);
        }
    }
    // Moves the added principals to their place by code. The seen and listed sets admit a code
    // once, so there are no ties whose order could vary.
    std::sort(m.assets.begin(), m.assets.end(),
              [](const sped::CiapAsset &x, const sped::CiapAsset &y) { return x.code < y.code; });

    // Block 0: the participants, items and units of the entries; accounts and cost centres.
    QSet<QString> suppliers, products, units, accounts, centres;
    for (const sped::CiapAsset &a : m.assets) {
        accounts.insert(a.account);
        // A component's cost centre is not collected; the centre listed is that of the assets
        // without a principal.
        if (a.principalCode.isEmpty())
            centres.insert(a.costCentre);
        if (a.inMonth && a.installment == 1 && a.hasInvoice) {
            suppliers.insert(a.participant);
            if (!a.itemCode.isEmpty())
                products.insert(a.itemCode);
            units.insert(a.unit);
        }
    }
    QStringList sorted(suppliers.begin(), suppliers.end());
    sorted.sort();
    for (const QString &code : sorted) {
        QSqlQuery f = store::exec(c.db,
                                  QStringLiteral("SELECT NMRAZSOCFORN, CDPAISFORN, IDTPIJURFORN, NRINSJURFORN,"
                                                 " NRINSESTFORN, CDMUNFORN, DSENDFORN, NRENDFORN, DSCOMPLFORN,"
                                                 " NMBAIRROFORN FROM FORNECEDOR WHERE CDFORNECED = :P_FORN"),
                                  {{QStringLiteral(":P_FORN"), code}});
        sped::Participant p;
        p.code = code;
        // NRINSJURFORN holds either document number: type F sends it to cpf, anything else to
        // cnpj. A supplier not found keeps its code alone.
        if (f.next()) {
            p.name = f.value(0).toString();
            p.country = str(f, 1);
            (str(f, 2) == QLatin1String("F") ? p.cpf : p.cnpj) = str(f, 3);
            p.stateRegistration = str(f, 4);
            p.municipality = str(f, 5);
            p.street = f.value(6).toString();
            p.number = str(f, 7);
            p.complement = f.value(8).toString();
            p.district = f.value(9).toString();
        }
        m.participants.append(p);
    }
    sorted = QStringList(products.begin(), products.end());
    sorted.sort();
    for (const QString &code : sorted) {
        QSqlQuery p = store::exec(c.db,
                                  QStringLiteral("SELECT NMPRODUTO, SGUNIDADE, IDTIPOITEMSPED, CDNCM FROM PRODUTO"
                                                 " WHERE CDEMPRESA = :P_CDEMPRESA AND CDPRODUTO = :P_PROD"),
                                  {{QStringLiteral(":P_CDEMPRESA"), c.company}, {QStringLiteral(":P_PROD"), code}});
        sped::Item i;
        i.code = code;
        if (p.next()) {
            i.description = p.value(0).toString();
            i.unit = str(p, 1);
            i.kind = str(p, 2);
            i.ncm = str(p, 3);
        }
        // The product's own unit can differ from the unit on the entry and needs its description
        // too. That is why items are read before the list of units is sorted and looked up.
        if (!i.unit.isEmpty())
            units.insert(i.unit);
        m.items.append(i);
    }
    // Assets with no unit from any source put an empty string in the set.
    units.remove(QString());
    sorted = QStringList(units.begin(), units.end());
    sorted.sort();
    for (const QString &code : sorted) {
        QSqlQuery u = store::exec(c.db, QStringLiteral("SELECT DSUNIDADE FROM UNIDMEDIDA WHERE SGUNIDADE = :P_UN"),
                                  {{QStringLiteral(":P_UN"), code}});
        // A unit missing from UNIDMEDIDA is still listed, with an empty description.
        m.units.append({code, u.next() ? u.value(0).toString() : QString()});
    }
    readAccounts(c, accounts, &m.accounts);
    readCostCentres(c, centres, &m.costCentres);
    return m;
}

// ---------------------------------------------------------------- block F

const QString CreditColumns = QStringLiteral(
    "B.CDBEMATIVO, B.NMBEMATIVO, B.IDTPAPROPPISCOF, B.IDIDENTBEMPISCOF, B.IDORIGCREDPISCOF, B.IDINDICUTLPISCOF, %1,"
    " B.CDCENTCUST, B.VRAQUIBEMATIVO, B.VRNAOBCCREDPISCOF, B.DTAQUIBEMATIVO, B.IDNRPARCPISCOF, B.DTBAIXATOTABEMA");

// Reads columns 0 to 11 of CreditColumns. Column 12, the write-off date, is left to the caller,
// and a query that adds a column of its own finds it at 13.
sped::CreditAsset readCredit(const QSqlQuery &q)
{
    sped::CreditAsset a;
    a.code = str(q, 0);
    a.name = q.value(1).toString();
    a.nature = str(q, 2);
    a.ident = str(q, 3);
    a.origin = str(q, 4);
    a.use = str(q, 5);
    a.account = str(q, 6);
    a.costCentre = str(q, 7);
    a.cost = q.value(8).toDouble();
    a.nonCredit = q.value(9).toDouble();
    a.acquired = dateOf(q.value(10));
    a.installmentsCode = str(q, 11);
    return a;
}

// Collects assets from two sources that cannot overlap, because each asset has one
// IDTPAPROPPISCOF: 09 and 11 come with the quota stored by the close, 10 comes from the register
// and is tested against the month here.
sped::CreditMonth readCredits(Context &c, const QString &cnpj, const sped::PisCofinsRates &rates)
{
    sped::CreditMonth m;
    m.month = c.month;
    m.cnpj = cnpj;
    m.rates = rates;
    // On charges: the quota the close gave the accounting book in the month.
    QSqlQuery q = store::exec(c.db,
                              QStringLiteral("SELECT ") + CreditColumns.arg(CostAccount) +
                                  QStringLiteral(", F.VRQUOTACONT FROM FECHAMENTOBEM F JOIN BEMATIVO B"
                                                 " ON B.CDEMPRESA = F.CDEMPRESA AND B.CDBEMATIVO = F.CDBEMATIVO"
                                                 " WHERE F.CDEMPRESA = :P_CDEMPRESA AND F.DTCOMPETENCIA = :P_MES"
                                                 " AND F.IDQUOTACONT = 'S' AND B.IDTPAPROPPISCOF IN ('09', '11')"),
                              {{QStringLiteral(":P_CDEMPRESA"), c.company}, {QStringLiteral(":P_MES"), c.monthBind()}});
    while (q.next()) {
        sped::CreditAsset a = readCredit(q);
        a.charge = q.value(13).toDouble();
        // Tests the rounded charge, so a quota of 0.004 counts as 0.00 and adds no asset.
        if (rules::roundMoney(a.charge) > 0)
            m.assets.append(a);
    }
    // On the acquisition value: the installment of the month, none from the month of a total
    // write-off on (as the CIAP's).
    q = store::exec(c.db,
                    QStringLiteral("SELECT ") + CreditColumns.arg(CostAccount) +
                        QStringLiteral(" FROM BEMATIVO B WHERE B.CDEMPRESA = :P_CDEMPRESA AND B.IDTPAPROPPISCOF = '10'"
                                       " AND B.DTAQUIBEMATIVO IS NOT NULL"),
                    {{QStringLiteral(":P_CDEMPRESA"), c.company}});
    while (q.next()) {
        sped::CreditAsset a = readCredit(q);
        const QDate writeOff = firstOf(dateOf(q.value(12)));
        // Differs from the CIAP, which still lists the asset in its write-off month as an exit:
        // here it is already absent in that month.
        if (writeOff.isValid() && writeOff <= c.month)
            continue;
        // An asset whose code yields no number of installments is kept whatever the month, so it
        // still reaches missingForBlockF. With a valid code it is kept only when this month is one
        // of its installments.
        if (rules::installmentsOfCode(a.installmentsCode) <= 0 ||
            sped::acquisitionInstallment(a.acquired, a.installmentsCode, c.month) > 0)
            m.assets.append(a);
    }
    // Neither query has an ORDER BY, so this sort is what fixes the order of the records. Nature
    // decides between equal codes.
    std::sort(m.assets.begin(), m.assets.end(), [](const sped::CreditAsset &x, const sped::CreditAsset &y) {
        return x.code != y.code ? x.code < y.code : x.nature < y.nature;
    });
    QSet<QString> accounts, centres;
    for (const sped::CreditAsset &a : m.assets) {
        accounts.insert(a.account);
        centres.insert(a.costCentre);
    }
    readAccounts(c, accounts, &m.accounts);
    readCostCentres(c, centres, &m.costCentres);
    return m;
}

// Becomes the "registros" object of the answer, one number per key that the block writer counted.
QJsonObject countsOf(const QMap<QString, int> &counts)
{
    QJsonObject o;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// Serves both methods, with the company as argument 0 and the month as argument 1.
rpc::Result answer(rpc::CallContext &ctx, TaxFileKind kind)
{
    const TaxFile file = makeTaxFile(ctx.db(), ctx.dialect(), kind, ctx.str(0), ctx.str(1));
    QString error;
    // Recording comes before the answer: if the history cannot be written the call fails and the
    // client receives no file.
    if (!recordTaxFile(ctx.db(), ctx.dialect(), ctx.operatorCode(), ctx.clientAddress(), kind, ctx.str(0), ctx.str(1),
                       file.bytes, &error))
        throw MethodError(texts::taxFiles("HISTORICO_FALHOU"));
    // Latin-1 maps each byte to the character of the same number, so the client recovers the exact
    // bytes by encoding the text as Latin-1 again, even though the JSON itself travels as UTF-8.
    const QJsonObject o{{QStringLiteral("arquivo"), QString::fromLatin1(file.bytes)},
                        {QStringLiteral("totais"), file.totals},
                        {QStringLiteral("registros"), file.counts}};
    return rpc::Result::json(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

// Refuses with a MethodError on a bad company, a bad month, a month not closed or missing data, in
// that order. A returned file is therefore complete.
TaxFile makeTaxFile(QSqlDatabase &db, store::Dialect dialect, TaxFileKind kind, const QString &company,
                    const QString &competence)
{
    // The initialisers run left to right, so the company is checked before the month is parsed.
    // The competence text stays empty until the month is known to be valid.
    Context c{db, dialect, companyArg(company), rules::parseCompetence(competence), {}};
    if (!c.month.isValid())
        throw MethodError(texts::taxFiles("COMPETENCIA_INVALIDA").arg(competence.trimmed().left(20)));
    c.competence = rules::competenceText(c.month);
    QString cnpj;
    sped::PisCofinsRates rates;
    // Runs for both blocks because both need a closed month; the CNPJ and the rates it fills are
    // used by block F alone.
    checkClosed(c, &cnpj, &rates);
    TaxFile file;
    QMap<QString, int> counts;
    if (kind == TaxFileKind::BlockG) {
        const sped::CiapMonth m = readCiap(c);
        // Gaps are looked for before anything is written, so no partial block is produced.
        const QStringList missing = sped::missingForBlockG(m);
        if (!missing.isEmpty())
            refuseMissing(c, missing);
        sped::CiapTotals t;
        file.bytes = sped::writeBlockG(m, &t, &counts);
        file.totals = {{QStringLiteral("SALDO_IN_ICMS"), t.openingIcms}, {QStringLiteral("SOM_PARC"), t.installments},
                       {QStringLiteral("VL_TRIB_EXP"), t.taxedOutputs},  {QStringLiteral("VL_TOTAL"), t.totalOutputs},
                       {QStringLiteral("IND_PER_SAI"), t.outputShare},   {QStringLiteral("ICMS_APROP"), t.appropriated},
                       {QStringLiteral("SOM_ICMS_OC"), t.otherCredits},  {QStringLiteral("QTG125"), t.g125}};
    } else {
        const sped::CreditMonth m = readCredits(c, cnpj, rates);
        const QStringList missing = sped::missingForBlockF(m);
        if (!missing.isEmpty())
            refuseMissing(c, missing);
        sped::CreditTotals t;
        file.bytes = sped::writeBlockF(m, &t, &counts);
        file.totals = {{QStringLiteral("QTF120"), t.f120},        {QStringLiteral("VL_OPER_DEP"), t.charges},
                       {QStringLiteral("VL_PIS_F120"), t.pis120}, {QStringLiteral("VL_COFINS_F120"), t.cofins120},
                       {QStringLiteral("QTF130"), t.f130},        {QStringLiteral("VL_BC_F130"), t.acquisitionBase},
                       {QStringLiteral("VL_PIS_F130"), t.pis130}, {QStringLiteral("VL_COFINS_F130"), t.cofins130}};
    }
    // The writers fill the counts while they produce the bytes, so this has to follow both
    // branches.
    file.counts = countsOf(counts);
    return file;
}

// Stores a SHA-256 of the bytes, not the file, which is enough to tell later whether a given file
// is the one produced. It returns false on failure and leaves the consequence to the caller.
bool recordTaxFile(QSqlDatabase &db, store::Dialect dialect, const QString &operatorCode, const QString &address,
                   TaxFileKind kind, const QString &company, const QString &competence, const QByteArray &bytes,
                   QString *error)
{
    const QString c = company.trimmed();
    // Parsing and formatting again gives different spellings of a month one key, such as
    // "01|03/2024|G" for company 01, March 2024, block G.
    const QString month = rules::competenceText(rules::parseCompetence(competence));
    const QString block = kind == TaxFileKind::BlockG ? QStringLiteral("G") : QStringLiteral("F");
    const bool stored = audit::recordAlone(
        db, dialect, operatorCode, address,
        {{.kind = audit::Event::TaxFile,
          .table = QStringLiteral("ARQUIVOFISCAL"),
          .company = c,
          .key = c + QLatin1Char('|') + month + QLatin1Char('|') + block,
          .field = QStringLiteral("SHA256"),
          .newValue = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())}},
        error);
    // The error pointer may be null, so it is tested before the log line reads it.
    if (!stored)
        qWarning().noquote() << "tax file not recorded:" << (error ? *error : QString());
    return stored;
}

// The two wire methods share one handler and differ just in the block they ask for.
void registerTaxFileMethods(rpc::MethodRegistry &registry)
{
    registry.add(wire::method::GeraBlocoG, [](rpc::CallContext &ctx) { return answer(ctx, TaxFileKind::BlockG); });
    registry.add(wire::method::GeraBlocoF, [](rpc::CallContext &ctx) { return answer(ctx, TaxFileKind::BlockF); });
}

} // namespace qpx::methods
