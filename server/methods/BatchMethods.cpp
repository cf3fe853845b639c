#include "methods/BatchMethods.h"
#include "methods/DetailRules.h"
#include "methods/Helpers.h"
#include "methods/RowHistory.h"
#include "rules/Suspension.h"
#include "store/PacketWriter.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "texts/ModuleTexts.h"
#include "wire/DateText.h"
#include "wire/Methods.h"
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>

// The batches: one call gives every asset of a patrimony-code range a new group, depreciation
// type, regime and/or PIS/COFINS indicators (CadastAuto), or a selection of assets one
// suspension period (SetSuspensaoLote). Each runs in one transaction with a few set-wide
// statements, never one statement per asset, and answers every asset it looked at.

namespace qpx::methods {

using rpc::MethodError;

namespace {

// Outcomes of cadastAuto, sent to the client as text in the CDERRO field. They report how far the
// request could be met; refused input never reaches them.
const QString AllChanged = QStringLiteral("01");  // every asset took every change
const QString SomeKept = QStringLiteral("02");    // some assets kept some of their data
const QString NoneChanged = QStringLiteral("03"); // no asset changed
const QString EmptyRange = QStringLiteral("04");  // no asset in the range

// Patrimony codes compare by character codes, whatever the database's collation.
QString rangeCondition(store::Dialect d, const QString &column)
{
    // Both ends belong to the range, and the caller must bind both names. Codes are compared as
    // text, so a range from "1" to "2" also takes in "10" and "150".
    const QString c = store::SqlDialect::of(d).byteOrder(column);
    return c + QStringLiteral(" >= :P_CDPATRIINI AND ") + c + QStringLiteral(" <= :P_CDPATRIFIN");
}

// %1 stands for the asset table as the enclosing statement calls it: B in the count, BEMATIVO in
// the update. The condition holds for an asset without any depreciation operation.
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

// The query may find several assets under one patrimony code; ordering by CDBEMATIVO keeps their
// sequence stable.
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
    const char *table, *column;
    QString (*unknown)();
};
const Register Group{
    .table = "GRUPOBEM", .column = "CDGRUPOBEM", .unknown = [] { return texts::autoRegister("GRBEM_N_CAD"); }};
const Register Type{
    .table = "TIPODEPREC", .column = "CDTIPODEPREC", .unknown = [] { return texts::autoRegister("TPDEPR_N_CAD"); }};
const Register Regime{
    .table = "REGIMEBEM", .column = "CDREGIMEBEM", .unknown = [] { return texts::autoRegister("REGIME_N_CAD"); }};

void requireRegistered(rpc::CallContext &ctx, const Register &r, const QString &company, const QString &code)
{
    if (code.isEmpty())
        return;
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CDEMPRESA = :P_CDEMPRESA AND %2 = :P_CODIGO")
                            .arg(QLatin1String(r.table), QLatin1String(r.column));
    if (store::selectValue(ctx.db(), sql,
                           {{QStringLiteral(":P_CDEMPRESA"), company}, {QStringLiteral(":P_CODIGO"), code}})
            .toInt() == 0)
        throw MethodError(r.unknown());
}

// The four indicators as one choice: the codes of their domains, complete by the same rule
// as on the asset screen. All four empty asks for no change.
struct PisCofins {
    QString type, identifier, use, installments;
    // Testing the type is enough, because checkPisCofins refuses the other three indicators when
    // the type is empty.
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
            throw MethodError(texts::autoRegister("TPAprop_Inf"));
        return p;
    }
    if (p.type == QLatin1String("99")) {
        p.identifier.clear(); // no credit: nothing else applies
        p.use.clear();
        p.installments.clear();
        return p;
    }
    if (p.identifier.isEmpty())
        throw MethodError(texts::autoRegister("IdentfBemInf_Inf"));
    if (p.use.isEmpty())
        throw MethodError(texts::autoRegister("IndcUtl_Inf"));
    if (p.type == QLatin1String("10") && p.installments.isEmpty())
        throw MethodError(texts::autoRegister("NrParc_Inf"));
    if (p.type != QLatin1String("10"))
        p.installments.clear(); // installments exist for type 10 only
    return p;
}

// The null keeps the string type, so an empty choice is bound as NULL and not as an empty text.
QVariant textOrNull(const QString &s)
{
    return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}

// Cuts the current time to whole seconds: 14:05:09.873 becomes 14:05:09.
QDateTime now()
{
    QDateTime t = QDateTime::currentDateTime();
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return t;
}

// cdsResultado: the summary code CDERRO, and the assets of the range with their outcome.
const store::Fields &resultFields()
{
    static const store::Fields fields{
        store::str(QStringLiteral("CDERRO"), 50),          store::str(QStringLiteral("CDBEMATIVO"), 10),
        store::str(QStringLiteral("CDPATRIBEMATIVO"), 30), store::str(QStringLiteral("NMBEMATIVO"), 50),
        store::str(QStringLiteral("IDALTERADO"), 1),       store::str(QStringLiteral("DSSITUACAO"), 80)};
    return fields;
}

// The answer without assets: the code alone.
rpc::Result summary(const QString &code)
{
    return rpc::Result::packet(store::PacketWriter::header(resultFields()) + "[\"" + code.toLatin1() +
                               "\",null,null,null,null,null]]}");
}

// The condition under which an asset takes at least one of the changes asked.
QString changedBy(bool classification, bool credit, const QString &mayClassify, const QString &mayCredit)
{
    if (classification && credit)
        return QStringLiteral("(%1) OR (%2)").arg(mayClassify, mayCredit);
    return classification ? mayClassify : mayCredit;
}

rpc::Result cadastAuto(rpc::CallContext &ctx)
{
    const QString group = ctx.str(0).trimmed(), type = ctx.str(1).trimmed(), regime = ctx.str(2).trimmed();
    const QString company = ctx.str(3).trimmed();
    const QString first = ctx.str(4).trimmed(), last = ctx.str(5).trimmed();
    if (company.isEmpty())
        throw MethodError(texts::asset("EMP_N_CAD"));
    if (first.isEmpty())
        throw MethodError(texts::autoRegister("SEQINI_N_INF"));
    if (last.isEmpty())
        throw MethodError(texts::autoRegister("SEQFIN_N_INF"));
    if (last < first)
        throw MethodError(texts::autoRegister("SEQFIN_<_SEQINI"));
    const PisCofins pis = checkPisCofins(ctx);
    const bool classification = !group.isEmpty() || !type.isEmpty() || !regime.isEmpty();
    if (!classification && !pis.requested())
        throw MethodError(texts::autoRegister("N_MOD_MARC"));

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
    QSqlQuery counts = store::exec(
        ctx.db(),
        QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN %1 THEN 1 ELSE 0 END), SUM(CASE WHEN %2 THEN 1 ELSE 0 END),"
                       " SUM(CASE WHEN (%3) THEN 1 ELSE 0 END) FROM BEMATIVO B WHERE B.CDEMPRESA = :P_CDEMPRESA AND ")
                .arg(mayClassify, mayCredit, changedBy(classification, pis.requested(), mayClassify, mayCredit)) +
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
    // What the update may change, read before and after it over the same rows.
    const QString assetsChanging = QStringLiteral(" FROM BEMATIVO WHERE CDEMPRESA = :P_CDEMPRESA AND ") +
                                   rangeCondition(ctx.dialect(), QStringLiteral("CDPATRIBEMATIVO")) +
                                   QStringLiteral(" AND DTBAIXATOTABEMA IS NULL AND ") + anyAllowed;
    QStringList followed{QStringLiteral("CDEMPRESA"), QStringLiteral("CDBEMATIVO")};
    for (const auto &c : cols)
        if (!c.code.isEmpty())
            followed.append(QLatin1String(c.column));
    if (pis.requested())
        followed << QStringLiteral("IDTPAPROPPISCOF") << QStringLiteral("IDIDENTBEMPISCOF")
                 << QStringLiteral("IDINDICUTLPISCOF") << QStringLiteral("IDNRPARCPISCOF");
    RowHistory history(ctx, QStringLiteral("BEMATIVO"),
                       QStringLiteral("SELECT ") + followed.join(QStringLiteral(", ")) + assetsChanging, range, 2);
    store::exec(ctx.db(),
                QStringLiteral("UPDATE BEMATIVO SET ") + sets.join(QStringLiteral(", ")) +
                    QStringLiteral(" WHERE CDEMPRESA = :P_CDEMPRESA AND ") +
                    rangeCondition(ctx.dialect(), QStringLiteral("CDPATRIBEMATIVO")) +
                    QStringLiteral(" AND DTBAIXATOTABEMA IS NULL AND ") + anyAllowed,
                binds);
    history.record();
    QString code;
    if (changing == 0)
        code = NoneChanged;
    else if ((!classification || classifiable == total) && (!pis.requested() || creditable == total))
        code = AllChanged;
    else
        code = SomeKept;
    // The summary code on every row, then each asset of the range in patrimony-code order with
    // what it took and what it kept (what decides it is not touched by the update).
    const QString keptClassification = QStringLiteral("Possui depreciação: grupo, tipo e regime mantidos.");
    const QString keptCredit = QStringLiteral("Possui impostos: PIS/COFINS mantido.");
    QString why = QStringLiteral("CASE WHEN NOT (%1) THEN :P_BAIXADO").arg(open);
    if (classification && pis.requested())
        why += QStringLiteral(" WHEN NOT (%1) AND NOT (%2) THEN :P_AMBOS").arg(mayClassify, mayCredit);
    if (classification)
        why += QStringLiteral(" WHEN NOT (%1) THEN :P_CLASSIF").arg(mayClassify);
    if (pis.requested())
        why += QStringLiteral(" WHEN NOT (%1) THEN :P_CREDITO").arg(mayCredit);
    why += QStringLiteral(" ELSE '' END");
    store::Binds outcomeBinds = range;
    outcomeBinds.append({QStringLiteral(":P_CDERRO"), code});
    outcomeBinds.append({QStringLiteral(":P_BAIXADO"), QStringLiteral("Bem baixado.")});
    if (classification && pis.requested())
        outcomeBinds.append({QStringLiteral(":P_AMBOS"), keptClassification + QLatin1Char(' ') + keptCredit});
    if (classification)
        outcomeBinds.append({QStringLiteral(":P_CLASSIF"), keptClassification});
    if (pis.requested())
        outcomeBinds.append({QStringLiteral(":P_CREDITO"), keptCredit});
    const QByteArray outcome = store::selectPacket(
        ctx.db(),
        QStringLiteral("SELECT :P_CDERRO AS CDERRO, B.CDBEMATIVO, B.CDPATRIBEMATIVO, B.NMBEMATIVO,"
                       " CASE WHEN (%1) THEN 'S' ELSE 'N' END AS IDALTERADO, %2 AS DSSITUACAO FROM BEMATIVO B"
                       " WHERE B.CDEMPRESA = :P_CDEMPRESA AND ")
                .arg(changedBy(classification, pis.requested(), mayClassify, mayCredit), why) +
            rangeCondition(ctx.dialect(), QStringLiteral("B.CDPATRIBEMATIVO")) + QStringLiteral(" ORDER BY ") +
            store::SqlDialect::of(ctx.dialect()).byteOrder(QStringLiteral("B.CDPATRIBEMATIVO")) +
            QStringLiteral(", B.CDBEMATIVO"),
        outcomeBinds, resultFields());
    if (!tx.commit()) {
        qWarning().noquote() << "commit failed:" << tx.error();
        return rpc::Result::error(
            tx.failureMessage(QStringLiteral("Não foi possível gravar as alterações. Nenhuma alteração foi gravada.")));
    }
    return rpc::Result::packet(outcome);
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
        throw MethodError(texts::asset("EMP_N_CAD"));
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

// The answer of a batch: one row per asset the batch looked at, whether it was changed and,
// when it was not, why.
const store::Fields &outcomeFields()
{
    static const store::Fields fields{
        store::str(QStringLiteral("CDBEMATIVO"), 10), store::str(QStringLiteral("CDPATRIBEMATIVO"), 30),
        store::str(QStringLiteral("NMBEMATIVO"), 50), store::str(QStringLiteral("IDALTERADO"), 1),
        store::str(QStringLiteral("DSSITUACAO"), 80)};
    return fields;
}

const QString KeptConflict = QStringLiteral("Já possui suspensão no período.");
const QString KeptWrittenOff = QStringLiteral("Bem baixado.");

// "T" (or nothing) for no restriction, else the "_"-separated codes.
QStringList codeList(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("T"))
        return {};
    QStringList codes;
    for (const QString &c : t.split(QLatin1Char('_'), Qt::SkipEmptyParts))
        if (!c.trimmed().isEmpty())
            codes.append(c.trimmed());
    return codes;
}

// The suspension batch as one set operation: company, groups, branches, assets ("T" or
// "_"-separated lists), start, end, motive. In one transaction it reads and locks the selected
// assets (asset-number order), tests all of them against the stored periods in one read, and
// stores the new period for those that pass with one INSERT … SELECT. Each selected asset is
// answered, in patrimony-code order, as changed or kept with the reason: a conflicting
// stored period (also one on the same start) or a total write-off. Any refusal stores nothing.
rpc::Result setSuspensaoLote(rpc::CallContext &ctx)
{
    const QString company = companyArgument(ctx, 0);
    const QStringList groups = codeList(ctx.str(1)), branches = codeList(ctx.str(2));
    const bool allAssets = ctx.str(3).trimmed() == QLatin1String("T");
    const QStringList assets = codeList(ctx.str(3));
    if (!allAssets && assets.isEmpty())
        throw MethodError(texts::text(texts::Table::AutoSuspension, "BEM_INF"));
    const QDate start = ctx.date(4).date(), end = ctx.date(5).date();
    const QString periodError = rules::suspensionPeriodError(start, end);
    if (!periodError.isEmpty())
        throw MethodError(periodError);
    const QString motive = ctx.str(6);
    if (motive.size() > 4000)
        throw MethodError(QStringLiteral("O motivo da suspensão aceita no máximo 4000 caracteres."));

    const store::SqlDialect &sql = store::SqlDialect::of(ctx.dialect());
    QString where = QStringLiteral(" WHERE CDEMPRESA = :P_CDEMPRESA");
    store::Binds selection{{QStringLiteral(":P_CDEMPRESA"), company}};
    auto restrict = [&](const QStringList &codes, const char *column, const char *param) {
        if (codes.isEmpty())
            return;
        where += QStringLiteral(" AND ") + sql.inCodes(QLatin1String(column), QLatin1String(param));
        selection.append({QLatin1String(param), store::SqlDialect::codesBind(codes)});
    };
    restrict(groups, "CDGRUPOBEM", ":P_GRUPOS");
    restrict(branches, "CDFILIAL", ":P_FILIAIS");
    restrict(assets, "CDBEMATIVO", ":P_BENS");

    return inWriteTransaction(ctx, [&]() -> rpc::Result {
        // The selection, locked against other writers of these assets until commit.
        QSet<QString> selected, writtenOff;
        {
            QSqlQuery q = store::exec(ctx.db(),
                                      QStringLiteral("SELECT CDBEMATIVO, DTBAIXATOTABEMA FROM BEMATIVO") + where +
                                          QStringLiteral(" ORDER BY CDBEMATIVO") + sql.keyShareLock(),
                                      selection);
            while (q.next()) {
                const QString asset = q.value(0).toString().trimmed();
                selected.insert(asset);
                if (!wire::wireDateText(q.value(1)).isEmpty())
                    writtenOff.insert(asset);
            }
        }
        // Every stored period of the company in one read: a new row conflicts with any period
        // it overlaps, the one on the same start included (it would take its key).
        QStringList conflicting;
        {
            QSqlQuery q =
                store::exec(ctx.db(),
                            QStringLiteral("SELECT CDBEMATIVO, DTINISUSPATIVO, DTFINSUSPATIVO FROM SUSPBEMATIVO"
                                           " WHERE CDEMPRESA = :P_CDEMPRESA"),
                            {{QStringLiteral(":P_CDEMPRESA"), company}});
            QSet<QString> seen;
            while (q.next()) {
                const rules::SuspensionPeriod p{company,
                                                q.value(0).toString().trimmed(),
                                                wire::parseWireDate(wire::wireDateText(q.value(1))).date(),
                                                wire::parseWireDate(wire::wireDateText(q.value(2))).date(),
                                                {}};
                if (selected.contains(p.asset) && !writtenOff.contains(p.asset) && !seen.contains(p.asset) &&
                    rules::suspensionConflicts(p, start, end, QDate())) {
                    seen.insert(p.asset);
                    conflicting.append(p.asset);
                }
            }
        }
        const QString inConflict = sql.inCodes(QStringLiteral("CDBEMATIVO"), QStringLiteral(":P_MANTIDOS"));
        store::Binds binds = selection;
        binds.append({QStringLiteral(":P_MANTIDOS"), store::SqlDialect::codesBind(conflicting)});
        if (conflicting.size() + writtenOff.size() < selected.size()) {
            store::Binds insertBinds = binds;
            insertBinds.append({QStringLiteral(":P_DTINI"), store::dateBind(start.startOfDay(), ctx.dialect())});
            // The periods on this start of the selected assets: the new ones are what changed.
            store::Binds periodBinds = selection;
            periodBinds.append(insertBinds.last());
            RowHistory history(ctx, QStringLiteral("SUSPBEMATIVO"),
                               QStringLiteral("SELECT CDEMPRESA, CDBEMATIVO, DTINISUSPATIVO FROM SUSPBEMATIVO"
                                              " WHERE DTINISUSPATIVO = :P_DTINI AND CDEMPRESA = :P_CDEMPRESA"
                                              " AND CDBEMATIVO IN (SELECT CDBEMATIVO FROM BEMATIVO") +
                                   where + QLatin1Char(')'),
                               periodBinds, 3);
            insertBinds.append({QStringLiteral(":P_DTFIN"), store::dateBind(end.startOfDay(), ctx.dialect())});
            insertBinds.append({QStringLiteral(":P_MOTIVO"), motive});
            store::exec(ctx.db(),
                        QStringLiteral("INSERT INTO SUSPBEMATIVO (CDEMPRESA, CDBEMATIVO, DTINISUSPATIVO,"
                                       " DTFINSUSPATIVO, DSMOTISUSPATIVO) SELECT CDEMPRESA, CDBEMATIVO, :P_DTINI,"
                                       " :P_DTFIN, :P_MOTIVO FROM BEMATIVO") +
                            where + QStringLiteral(" AND DTBAIXATOTABEMA IS NULL AND NOT (") + inConflict +
                            QLatin1Char(')'),
                        insertBinds);
            history.record();
        }
        binds.append({QStringLiteral(":P_BAIXADO"), KeptWrittenOff});
        binds.append({QStringLiteral(":P_CONFLITO"), KeptConflict});
        return rpc::Result::packet(store::selectPacket(
            ctx.db(),
            QStringLiteral(
                "SELECT CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, CASE WHEN DTBAIXATOTABEMA IS NOT NULL OR ") +
                inConflict +
                QStringLiteral(" THEN 'N' ELSE 'S' END AS IDALTERADO, CASE WHEN DTBAIXATOTABEMA IS NOT NULL THEN"
                               " :P_BAIXADO WHEN ") +
                inConflict + QStringLiteral(" THEN :P_CONFLITO ELSE '' END AS DSSITUACAO FROM BEMATIVO") + where +
                QStringLiteral(" ORDER BY ") + sql.byteOrder(QStringLiteral("CDPATRIBEMATIVO")) +
                QStringLiteral(", CDBEMATIVO"),
            binds, outcomeFields()));
    });
}

} // namespace

void registerBatchMethods(rpc::MethodRegistry &registry)
{
    registry.add(wire::method::FiltrSeqCadAuto, filtrSeqCadAuto);
    registry.add(wire::method::Vd_BemCadAuto, vdBemCadAuto);
    registry.add(wire::method::CadastAuto, cadastAuto);
    registry.add(wire::method::VdSuspensaoLote, vdSuspensaoLote);
    registry.add(wire::method::SetSuspensaoLote, setSuspensaoLote);
}

} // namespace qpx::methods
