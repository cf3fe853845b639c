#include "methods/BatchMethods.h"
#include "methods/Helpers.h"
#include "rules/Suspension.h"
#include "store/PacketWriter.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "wire/DateText.h"
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

// Automatic registration: one call gives every asset of a patrimony-code range a new group,
// depreciation type, regime and/or PIS/COFINS indicators. The assets are changed by a few
// set-wide statements in one transaction, never one statement per asset.

namespace qpx::methods {

using rpc::MethodError;

namespace {

const QString AllChanged = QStringLiteral("01");  // every asset took every change
const QString SomeKept = QStringLiteral("02");    // some assets kept some of their data
const QString NoneChanged = QStringLiteral("03"); // no asset changed
const QString EmptyRange = QStringLiteral("04");  // no asset in the range

// Patrimony codes compare by character codes, whatever the database's collation.
QString rangeCondition(store::Dialect d, const QString &column)
{
    const QString c = store::SqlDialect::of(d).byteOrder(column);
    return c + QStringLiteral(" >= :P_CDPATRIINI AND ") + c + QStringLiteral(" <= :P_CDPATRIFIN");
}

const QString NoOperation = QStringLiteral(
    "NOT EXISTS (SELECT 1 FROM OPERDEPRECBEM O WHERE O.CDEMPRESA = %1.CDEMPRESA AND O.CDBEMATIVO = %1.CDBEMATIVO)");
const QString NoCredit = QStringLiteral(
    "NOT EXISTS (SELECT 1 FROM IMPOSTOBEM I WHERE I.CDEMPRESA = %1.CDEMPRESA AND I.CDBEMATIVO = %1.CDBEMATIVO)");

rpc::Result filtrSeqCadAuto(rpc::CallContext &ctx)
{
    return packetResult(
        ctx,
        QStringLiteral("SELECT CDPATRIBEMATIVO, NMBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = :P_CDEMPRESA"
                       " ORDER BY CDPATRIBEMATIVO"),
        {{QStringLiteral(":P_CDEMPRESA"), ctx.str(0).trimmed()}},
        {store::str(QStringLiteral("CDPATRIBEMATIVO"), 30), store::str(QStringLiteral("NMBEMATIVO"), 50)});
}

rpc::Result vdBemCadAuto(rpc::CallContext &ctx)
{
    return packetResult(
        ctx,
        QStringLiteral("SELECT CDPATRIBEMATIVO, NMBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = :P_CDEMPRESA"
                       " AND CDPATRIBEMATIVO = :P_CDPATRIBEMATIVO ORDER BY CDBEMATIVO"),
        {{QStringLiteral(":P_CDEMPRESA"), ctx.str(0).trimmed()},
         {QStringLiteral(":P_CDPATRIBEMATIVO"), ctx.str(1).trimmed()}},
        {store::str(QStringLiteral("CDPATRIBEMATIVO"), 30), store::str(QStringLiteral("NMBEMATIVO"), 50)});
}

struct Register {
    const char *table, *column, *unknown;
};
const Register Group{"GRUPOBEM", "CDGRUPOBEM", "Grupo de bem não cadastrado."};
const Register Type{"TIPODEPREC", "CDTIPODEPREC", "Tipo de depreciação não cadastrado."};
const Register Regime{"REGIMEBEM", "CDREGIMEBEM", "Regime não Cadastrado."};

void requireRegistered(rpc::CallContext &ctx, const Register &r, const QString &company, const QString &code)
{
    if (code.isEmpty())
        return;
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CDEMPRESA = :P_CDEMPRESA AND %2 = :P_CODIGO")
                            .arg(QLatin1String(r.table), QLatin1String(r.column));
    if (store::selectValue(ctx.db(), sql,
                           {{QStringLiteral(":P_CDEMPRESA"), company}, {QStringLiteral(":P_CODIGO"), code}})
            .toInt() == 0)
        throw MethodError(QString::fromUtf8(r.unknown));
}

// The four indicators as one choice: the codes of their domains, complete by the same rule
// as on the asset screen. All four empty asks for no change.
struct PisCofins {
    QString type, identifier, use, installments;
    bool requested() const { return !type.isEmpty(); }
};

PisCofins checkPisCofins(const rpc::CallContext &ctx)
{
    PisCofins p{ctx.str(6).trimmed(), ctx.str(7).trimmed(), ctx.str(8).trimmed(), ctx.str(9).trimmed()};
    auto oneOf = [](const QString &v, std::initializer_list<const char *> codes) {
        if (v.isEmpty())
            return true;
        for (const char *c : codes)
            if (v == QLatin1String(c))
                return true;
        return false;
    };
    if (!oneOf(p.type, {"09", "10", "11", "99"}) || !oneOf(p.identifier, {"01", "02", "03", "04", "05", "06", "99"}) ||
        !oneOf(p.use, {"01", "02", "03", "09"}) || !oneOf(p.installments, {"01", "02", "03", "04"}))
        throw MethodError(QStringLiteral("Código de PIS/COFINS inválido."));
    if (p.type.isEmpty()) {
        if (!p.identifier.isEmpty() || !p.use.isEmpty() || !p.installments.isEmpty())
            throw MethodError(QStringLiteral("Tipo de Apropriaçao deve ser informado."));
        return p;
    }
    if (p.type == QLatin1String("99")) {
        p.identifier.clear(); // no credit: nothing else applies
        p.use.clear();
        p.installments.clear();
        return p;
    }
    if (p.identifier.isEmpty())
        throw MethodError(QStringLiteral("Identificador do Bem deve ser informado."));
    if (p.use.isEmpty())
        throw MethodError(QStringLiteral("Indicador de Utilização deve ser informado."));
    if (p.type == QLatin1String("10") && p.installments.isEmpty())
        throw MethodError(QStringLiteral("Nr. de Parcelas devem ser informadas."));
    if (p.type != QLatin1String("10"))
        p.installments.clear(); // installments exist for type 10 only
    return p;
}

QVariant textOrNull(const QString &s)
{
    return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}

QDateTime now()
{
    QDateTime t = QDateTime::currentDateTime();
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return t;
}

// The one-row packet of cdsResultado.
rpc::Result summary(const QString &code)
{
    return rpc::Result::packet(store::PacketWriter::header({store::str(QStringLiteral("CDERRO"), 50)}) + "[\"" +
                               code.toLatin1() + "\"]]}");
}

rpc::Result cadastAuto(rpc::CallContext &ctx)
{
    const QString group = ctx.str(0).trimmed(), type = ctx.str(1).trimmed(), regime = ctx.str(2).trimmed();
    const QString company = ctx.str(3).trimmed();
    const QString first = ctx.str(4).trimmed(), last = ctx.str(5).trimmed();
    if (company.isEmpty())
        throw MethodError(QStringLiteral("Empresa deve ser informada."));
    if (first.isEmpty())
        throw MethodError(QStringLiteral("Sequencial Inicial deve ser informado."));
    if (last.isEmpty())
        throw MethodError(QStringLiteral("Sequencial Final deve ser informado."));
    if (last < first)
        throw MethodError(QStringLiteral("Sequencial final não pode ser menor do que o sequencial inicial. "));
    const PisCofins pis = checkPisCofins(ctx);
    const bool classification = !group.isEmpty() || !type.isEmpty() || !regime.isEmpty();
    if (!classification && !pis.requested())
        throw MethodError(QStringLiteral("Nenhuma opção foi marcada para a modificação dos bens."));

    store::Transaction tx(ctx.db(), ctx.dialect());
    if (!tx.isActive()) {
        qWarning().noquote() << "begin failed:" << tx.error();
        return rpc::Result::error(tx.failureMessage(QStringLiteral("O banco de dados está ocupado. Tente novamente.")));
    }
    requireRegistered(ctx, Group, company, group);
    requireRegistered(ctx, Type, company, type);
    requireRegistered(ctx, Regime, company, regime);

    const store::Binds range{{QStringLiteral(":P_CDEMPRESA"), company},
                             {QStringLiteral(":P_CDPATRIINI"), first},
                             {QStringLiteral(":P_CDPATRIFIN"), last}};
    // Written-off assets are read-only: they keep everything, like assets with postings.
    const QString open = QStringLiteral("B.DTBAIXATOTABEMA IS NULL");
    const QString mayClassify = open + QStringLiteral(" AND ") + NoOperation.arg(QStringLiteral("B"));
    const QString mayCredit = open + QStringLiteral(" AND ") + NoCredit.arg(QStringLiteral("B"));
    QString mayAny;
    if (classification && pis.requested())
        mayAny = QStringLiteral("(%1) OR (%2)").arg(mayClassify, mayCredit);
    else
        mayAny = classification ? mayClassify : mayCredit;
    QSqlQuery counts = store::exec(
        ctx.db(),
        QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN %1 THEN 1 ELSE 0 END), SUM(CASE WHEN %2 THEN 1 ELSE 0 END),"
                       " SUM(CASE WHEN %3 THEN 1 ELSE 0 END) FROM BEMATIVO B WHERE B.CDEMPRESA = :P_CDEMPRESA AND ")
                .arg(mayClassify, mayCredit, mayAny) +
            rangeCondition(ctx.dialect(), QStringLiteral("B.CDPATRIBEMATIVO")),
        range);
    counts.next();
    const qint64 total = counts.value(0).toLongLong();
    const qint64 classifiable = counts.value(1).toLongLong(), creditable = counts.value(2).toLongLong();
    const qint64 changing = counts.value(3).toLongLong();
    counts.finish();
    if (total == 0)
        return summary(EmptyRange);

    // One pass over the range: each asset takes the changes it may take. An asset with a
    // depreciation operation keeps its classification, one with a tax credit its indicators.
    const QString classifies = NoOperation.arg(QStringLiteral("BEMATIVO"));
    const QString credits = NoCredit.arg(QStringLiteral("BEMATIVO"));
    QStringList sets{QStringLiteral("DTULTATU = :P_DTULTATU"), QStringLiteral("CDOPERATUBEM = :P_CDOPERADOR")};
    store::Binds binds = range;
    binds.append({QStringLiteral(":P_DTULTATU"), store::dateBind(now(), ctx.dialect())});
    binds.append({QStringLiteral(":P_CDOPERADOR"), ctx.operatorCode()});
    auto change = [&](const char *column, const QVariant &v, const QString &allowed) {
        sets.append(QStringLiteral("%1 = CASE WHEN %2 THEN :P_%1 ELSE %1 END").arg(QLatin1String(column), allowed));
        binds.append({QStringLiteral(":P_%1").arg(QLatin1String(column)), v});
    };
    const struct {
        const QString &code;
        const char *column;
    } cols[] = {{group, "CDGRUPOBEM"}, {type, "CDTIPODEPREC"}, {regime, "CDREGIMEBEM"}};
    for (const auto &c : cols)
        if (!c.code.isEmpty())
            change(c.column, c.code, classifies);
    if (pis.requested()) {
        change("IDTPAPROPPISCOF", pis.type, credits);
        change("IDIDENTBEMPISCOF", textOrNull(pis.identifier), credits);
        change("IDINDICUTLPISCOF", textOrNull(pis.use), credits);
        change("IDNRPARCPISCOF", textOrNull(pis.installments), credits);
    }
    QString anyAllowed;
    if (classification && pis.requested())
        anyAllowed = QStringLiteral("(%1 OR %2)").arg(classifies, credits);
    else
        anyAllowed = classification ? classifies : credits;
    store::exec(ctx.db(),
                QStringLiteral("UPDATE BEMATIVO SET ") + sets.join(QStringLiteral(", ")) +
                    QStringLiteral(" WHERE CDEMPRESA = :P_CDEMPRESA AND ") +
                    rangeCondition(ctx.dialect(), QStringLiteral("CDPATRIBEMATIVO")) +
                    QStringLiteral(" AND DTBAIXATOTABEMA IS NULL AND ") + anyAllowed,
                binds);
    if (!tx.commit()) {
        qWarning().noquote() << "commit failed:" << tx.error();
        return rpc::Result::error(
            tx.failureMessage(QStringLiteral("Não foi possível gravar as alterações. Nenhuma alteração foi gravada.")));
    }
    QString code;
    if (changing == 0)
        code = NoneChanged;
    else if ((!classification || classifiable == total) && (!pis.requested() || creditable == total))
        code = AllChanged;
    else
        code = SomeKept;
    return summary(code);
}

// The suspension batch's conflict test for many assets in one call: the assets of the list
// ("_"-separated numbers) that must be passed over for the period. These are the assets that
// VdSuspensao would answer with a conflicting period, and also those that already have a
// period starting on the same day: VdSuspensao leaves that one out as the row being edited,
// but a new row on its start would make SetSuspensao refuse the whole batch; and the assets
// written off, whose registers are read-only.
rpc::Result vdSuspensaoLote(rpc::CallContext &ctx)
{
    const QString company = ctx.str(0).trimmed();
    const QDate start = ctx.date(1).date(), end = ctx.date(2).date();
    if (company.isEmpty())
        throw MethodError(QStringLiteral("Empresa deve ser informada."));
    if (!start.isValid() || !end.isValid())
        throw MethodError(QStringLiteral("Período da suspensão deve ser informado."));
    QStringList assets;
    for (const QString &a : ctx.str(3).split(QLatin1Char('_'), Qt::SkipEmptyParts))
        assets.append(a.trimmed());
    QSet<QString> skipped;
    if (!assets.isEmpty()) {
        const auto conflicts = rules::conflictingSuspensionsByAsset(ctx.db(), company, assets, start, end);
        for (auto it = conflicts.constBegin(); it != conflicts.constEnd(); ++it)
            skipped.insert(it.key());
        const QSet<QString> wanted(assets.cbegin(), assets.cend());
        QSqlQuery q = store::exec(ctx.db(),
                                  QStringLiteral("SELECT CDBEMATIVO, DTINISUSPATIVO FROM SUSPBEMATIVO"
                                                 " WHERE CDEMPRESA = :P_CDEMPRESA"),
                                  {{QStringLiteral(":P_CDEMPRESA"), company}});
        while (q.next()) {
            const QString asset = q.value(0).toString().trimmed();
            if (wanted.contains(asset) && wire::parseWireDate(wire::wireDateText(q.value(1))).date() == start)
                skipped.insert(asset);
        }
        // A written-off asset takes no new period (SetSuspensao would refuse the whole set).
        QSqlQuery off = store::exec(ctx.db(),
                                    QStringLiteral("SELECT CDBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = :P_CDEMPRESA"
                                                   " AND DTBAIXATOTABEMA IS NOT NULL"),
                                    {{QStringLiteral(":P_CDEMPRESA"), company}});
        while (off.next()) {
            const QString asset = off.value(0).toString().trimmed();
            if (wanted.contains(asset))
                skipped.insert(asset);
        }
    }
    QStringList sorted(skipped.cbegin(), skipped.cend());
    sorted.sort();
    QByteArray out = store::PacketWriter::header({store::str(QStringLiteral("CDBEMATIVO"), 10)});
    for (int i = 0; i < sorted.size(); ++i) {
        if (i > 0)
            out += ',';
        out += QJsonDocument(QJsonArray{sorted[i]}).toJson(QJsonDocument::Compact);
    }
    return rpc::Result::packet(out + "]}");
}

} // namespace

void registerBatchMethods(rpc::MethodRegistry &registry)
{
    using K = rpc::ArgKind;
    registry.add(QStringLiteral("FiltrSeqCadAuto"), {K::Str}, filtrSeqCadAuto);
    registry.add(QStringLiteral("Vd_BemCadAuto"), {K::Str, K::Str}, vdBemCadAuto);
    registry.add(QStringLiteral("CadastAuto"),
                 {K::Str, K::Str, K::Str, K::Str, K::Str, K::Str, K::Ref, K::Ref, K::Ref, K::Ref}, cadastAuto);
    registry.add(QStringLiteral("VdSuspensaoLote"), {K::Str, K::Date, K::Date, K::Str}, vdSuspensaoLote);
}

} // namespace qpx::methods
