#include "methods/DetailRules.h"
#include "methods/Helpers.h"
#include "rules/Suspension.h"
#include "store/PacketWriter.h"
#include "texts/ModuleTexts.h"
#include "wire/DateText.h"
#include "wire/Methods.h"
#include <QJsonArray>
#include <QJsonDocument>

// Depreciation suspension periods of an asset: the list, the conflict test and the change set.

namespace qpx::methods {

using store::ChangeSet;

namespace {

constexpr int ReasonLimit = 4000;

const store::Fields &suspensionFields()
{
    using store::str, store::date;
    static const store::Fields fields{str(QStringLiteral("CDEMPRESA"), 2), str(QStringLiteral("CDBEMATIVO"), 10),
                                      date(QStringLiteral("DTINISUSPATIVO")), date(QStringLiteral("DTFINSUSPATIVO")),
                                      str(QStringLiteral("DSMOTISUSPATIVO"), ReasonLimit)};
    return fields;
}

rpc::Result getSuspensao(rpc::CallContext &ctx)
{
    return packetResult(
        ctx,
        QStringLiteral("SELECT CDEMPRESA, CDBEMATIVO, DTINISUSPATIVO, DTFINSUSPATIVO, DSMOTISUSPATIVO"
                       " FROM SUSPBEMATIVO WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO"
                       " ORDER BY DTINISUSPATIVO"),
        {{QStringLiteral(":P_CDEMPRESA"), companyArgument(ctx, 0)},
         {QStringLiteral(":P_CDBEMATIVO"), ctx.str(1).trimmed()}},
        suspensionFields());
}

QByteArray periodsPacket(const QVector<rules::SuspensionPeriod> &periods)
{
    QByteArray out = store::PacketWriter::header(suspensionFields());
    bool first = true;
    for (const rules::SuspensionPeriod &p : periods) {
        const QJsonArray row{p.company, p.asset,
                             QDateTime(p.start, QTime(0, 0)).toString(QLatin1String(wire::WireDateFormat)),
                             QDateTime(p.end, QTime(0, 0)).toString(QLatin1String(wire::WireDateFormat)), p.reason};
        if (!first)
            out += ',';
        out += QJsonDocument(row).toJson(QJsonDocument::Compact);
        first = false;
    }
    return out + "]}";
}

// The asset's stored periods that conflict with the given one (the one starting on the same
// day is the one being edited); empty when the period may be stored.
rpc::Result vdSuspensao(rpc::CallContext &ctx)
{
    const QString asset = ctx.str(0).trimmed();
    const QString company = companyArgument(ctx, 1);
    return rpc::Result::packet(
        periodsPacket(rules::conflictingSuspensions(ctx.db(), company, asset, ctx.date(2).date(), ctx.date(3).date())));
}

// The period rules inside the change set's transaction: both dates, end after start, a reason
// within its limit, and no overlap with another stored period of the asset (the earlier
// changes of the same set included).
bool checkPeriod(rpc::CallContext &ctx, const ChangeSet::Change &c, const ChangeSet &set, QString *error)
{
    if (c.op == ChangeSet::Op::Delete)
        return true;
    const QDate start = rowDate(set, c.newValues, "DTINISUSPATIVO");
    const QDate end = rowDate(set, c.newValues, "DTFINSUSPATIVO");
    *error = rules::suspensionPeriodError(start, end);
    if (!error->isEmpty())
        return false;
    if (rowValue(set, c.newValues, "DSMOTISUSPATIVO").toString().size() > ReasonLimit) {
        *error = QStringLiteral("O motivo da suspensão aceita no máximo %1 caracteres.").arg(ReasonLimit);
        return false;
    }
    if (c.op == ChangeSet::Op::Update && start == rowDate(set, c.oldValues, "DTINISUSPATIVO") &&
        end == rowDate(set, c.oldValues, "DTFINSUSPATIVO"))
        return true; // only the reason changed
    // An update leaves out its own stored row; an insert leaves out nothing, so a second
    // period on the same start is refused with the rule's message.
    const QDate skip = c.op == ChangeSet::Op::Update ? rowDate(set, c.oldValues, "DTINISUSPATIVO") : QDate();
    const auto conflicts = rules::conflictingSuspensions(ctx.db(), rowText(set, c.newValues, "CDEMPRESA"),
                                                         rowText(set, c.newValues, "CDBEMATIVO"), start, end, skip);
    if (!conflicts.isEmpty()) {
        *error = texts::details("SUSP_J_CAD");
        return false;
    }
    error->clear();
    return true;
}

rpc::Result setSuspensao(rpc::CallContext &ctx)
{
    DetailSetRules rules(ctx);
    store::TableRules tableRules{
        .table = QStringLiteral("SUSPBEMATIVO"),
        .keyFields = {QStringLiteral("CDEMPRESA"), QStringLiteral("CDBEMATIVO"), QStringLiteral("DTINISUSPATIVO")},
    };
    tableRules.beforeChange = [&rules, &ctx](ChangeSet::Change &c, const ChangeSet &set, QString *error) {
        return rules.check(c, set, error) && checkPeriod(ctx, c, set, error);
    };
    return applyChangeSet(ctx, tableRules, 0);
}

} // namespace

void registerSuspensionMethods(rpc::MethodRegistry &registry)
{
    registry.add(wire::method::getSuspensao, getSuspensao);
    registry.add(wire::method::VdSuspensao, vdSuspensao);
    registry.add(wire::method::SetSuspensao, setSuspensao);
}

} // namespace qpx::methods
