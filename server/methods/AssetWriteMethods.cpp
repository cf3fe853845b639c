#include "methods/AssetWriteMethods.h"
#include "methods/AssetCodedFields.h"
#include "methods/AssetRecord.h"
#include "methods/Helpers.h"
#include "methods/RowHistory.h"
#include "methods/TaxCreditMethods.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "texts/ModuleTexts.h"
#include "wire/Methods.h"
#include <QDebug>
#include <memory>

// Writing the asset register: the asset number reserve and the asset list's change set.

namespace qpx::methods {

using rpc::MethodError;
using store::ChangeSet;

namespace {

const QString DeleteMode = QStringLiteral("DELETAR");
// A save that answers the saved assets' rows as GetBem gives them, so that the screen need not
// load its list again.
const QString RowsMode = QStringLiteral("RETORNAR");
constexpr qint64 LastAssetNumber = 9999999999LL; // ten digits
constexpr int AssetNumberWidth = 10;

const QString BusyMessage = QStringLiteral("O banco de dados está ocupado. Tente novamente.");

QString companyArg(const rpc::CallContext &ctx, int i)
{
    const QString company = ctx.str(i).trimmed();
    if (company.isEmpty())
        throw MethodError(texts::asset("EMP_N_CAD"));
    return company;
}

bool companyExists(QSqlDatabase &db, const QString &company)
{
    return store::selectValue(db, QStringLiteral("SELECT COUNT(*) FROM EMPRESA WHERE CDEMPRESA = :P_CDEMPRESA"),
                              {{QStringLiteral(":P_CDEMPRESA"), company}})
               .toInt() > 0;
}

QString unknownCompany(const QString &company)
{
    return QStringLiteral("Empresa %1 não cadastrada.").arg(company.left(10));
}

// ---------------------------------------------------------------- asset numbers

const QString CounterWhere =
    QStringLiteral(" WHERE CDEMPRESA = :P_CDEMPRESA AND IDNUMERACAO = 'BEMATIVO' AND CDCHAVE = ''");

// The company's highest numeric asset number; 0 when it has none.
qint64 highestAssetNumber(rpc::CallContext &ctx, const QString &company)
{
    const QString sql = store::SqlDialect::of(ctx.dialect())
                            .highestNumber(QStringLiteral("CDBEMATIVO"), QStringLiteral("BEMATIVO"),
                                           QStringLiteral(" WHERE CDEMPRESA = :P_CDEMPRESA"));
    return store::selectValue(ctx.db(), sql, {{QStringLiteral(":P_CDEMPRESA"), company}}).toLongLong();
}

// Increments the counter row; false when the company has none yet.
bool bumpCounter(rpc::CallContext &ctx, const QString &company)
{
    QSqlQuery q = store::exec(ctx.db(), QStringLiteral("UPDATE NUMERACAO SET NRULTIMO = NRULTIMO + 1") + CounterWhere,
                              {{QStringLiteral(":P_CDEMPRESA"), company}});
    return q.numRowsAffected() > 0;
}

void setCounter(rpc::CallContext &ctx, const QString &company, qint64 value)
{
    store::exec(ctx.db(), QStringLiteral("UPDATE NUMERACAO SET NRULTIMO = :P_NRULTIMO") + CounterWhere,
                {{QStringLiteral(":P_NRULTIMO"), value}, {QStringLiteral(":P_CDEMPRESA"), company}});
}

// A company's first number starts after the assets it already has. Two first callers at once
// both try the insert; the loser's does nothing and it bumps the winner's row.
void seedCounter(rpc::CallContext &ctx, const QString &company)
{
    store::exec(
        ctx.db(),
        QStringLiteral("INSERT INTO NUMERACAO (CDEMPRESA, IDNUMERACAO, CDCHAVE, NRULTIMO)"
                       " VALUES (:P_CDEMPRESA, 'BEMATIVO', '', :P_NRULTIMO)"
                       " ON CONFLICT (CDEMPRESA, IDNUMERACAO, CDCHAVE) DO NOTHING"),
        {{QStringLiteral(":P_CDEMPRESA"), company}, {QStringLiteral(":P_NRULTIMO"), highestAssetNumber(ctx, company)}});
}

bool assetExists(rpc::CallContext &ctx, const QString &company, const QString &number)
{
    return store::selectValue(ctx.db(),
                              QStringLiteral("SELECT COUNT(*) FROM BEMATIVO WHERE CDEMPRESA = :P_CDEMPRESA"
                                             " AND CDBEMATIVO = :P_CDBEMATIVO"),
                              {{QStringLiteral(":P_CDEMPRESA"), company}, {QStringLiteral(":P_CDBEMATIVO"), number}})
               .toInt() > 0;
}

QString assetNumberText(qint64 n)
{
    return QStringLiteral("%1").arg(n, AssetNumberWidth, 10, QLatin1Char('0'));
}

// Reserves the number inside the caller's transaction. The increment comes first, so the
// counter row stays locked (PostgreSQL) or the database is write-locked (SQLite) until commit:
// no two callers, in any process, read the same value.
QString reserveAssetNumber(rpc::CallContext &ctx, const QString &company)
{
    if (!bumpCounter(ctx, company)) {
        if (!companyExists(ctx.db(), company))
            throw MethodError(unknownCompany(company));
        seedCounter(ctx, company);
        if (!bumpCounter(ctx, company))
            throw MethodError(QStringLiteral("Não foi possível reservar o número do bem. Tente novamente."));
    }
    qint64 next = store::selectValue(ctx.db(), QStringLiteral("SELECT NRULTIMO FROM NUMERACAO") + CounterWhere,
                                     {{QStringLiteral(":P_CDEMPRESA"), company}})
                      .toLongLong();
    // A number stored by other means (an import) must not be handed out again.
    if (assetExists(ctx, company, assetNumberText(next))) {
        next = highestAssetNumber(ctx, company) + 1;
        setCounter(ctx, company, next);
    }
    if (next > LastAssetNumber)
        throw MethodError(QStringLiteral("A numeração de bens da empresa %1 chegou ao fim.").arg(company));
    return assetNumberText(next);
}

rpc::Result prxBemAtivo(rpc::CallContext &ctx)
{
    const QString company = companyArg(ctx, 0);
    store::Transaction tx(ctx.db(), ctx.dialect());
    if (!tx.isActive()) {
        qWarning().noquote() << "begin failed:" << tx.error();
        return rpc::Result::error(tx.failureMessage(BusyMessage));
    }
    // Locked before it is read, so that the number it had is the one this call moves on from.
    RowHistory history(ctx, QStringLiteral("NUMERACAO"),
                       QStringLiteral("SELECT CDEMPRESA, IDNUMERACAO, CDCHAVE, NRULTIMO FROM NUMERACAO") +
                           CounterWhere + store::SqlDialect::of(ctx.dialect()).rowLock(),
                       {{QStringLiteral(":P_CDEMPRESA"), company}}, 3);
    const QString number = reserveAssetNumber(ctx, company);
    history.record();
    if (!tx.commit()) {
        qWarning().noquote() << "commit failed:" << tx.error();
        return rpc::Result::error(
            tx.failureMessage(QStringLiteral("Não foi possível reservar o número do bem. Tente novamente.")));
    }
    return rpc::Result::string(number);
}

// ---------------------------------------------------------------- the asset list's change set

const store::TableRules &assetTableRules()
{
    // Only BEMATIVO's own columns are written (the applier skips the joined ones); the
    // inclusion and update dates are the server's, stamped with its clock.
    static const store::TableRules tableRules{
        .table = QStringLiteral("BEMATIVO"),
        .keyFields = {QStringLiteral("CDEMPRESA"), QStringLiteral("CDBEMATIVO")},
        .audit = {{.name = QStringLiteral("CDOPERINCBEM"), .onUpdate = false},
                  {.name = QStringLiteral("CDOPERATUBEM")}},
        .stamps = {{.name = QStringLiteral("DTINCBEMATIVO"), .onUpdate = false}, {.name = QStringLiteral("DTULTATU")}},
    };
    return tableRules;
}

// A field's text in a row, trimmed; empty when the set has no such field or it is null.
QString fieldText(const ChangeSet &set, const QVariantList &row, const char *field)
{
    const int i = set.indexOf(QLatin1String(field));
    if (i < 0 || i >= row.size() || row[i].isNull() || !row[i].isValid())
        return {};
    return row[i].toString().trimmed();
}

// The rules SetBem adds to the change-set engine, checked change by change inside the
// transaction, so that a change sees the ones before it in the same set.
class AssetSetRules {
public:
    AssetSetRules(rpc::CallContext &ctx, bool deleting) : m_ctx(ctx), m_deleting(deleting) {}

    bool check(ChangeSet::Change &c, const ChangeSet &set, QString *error)
    {
        if (!checkMode(c, error) || !checkCompany(c, set, error))
            return false;
        switch (c.op) {
        case ChangeSet::Op::Insert:
            return checkInsert(c, set, error);
        case ChangeSet::Op::Update:
            return checkUpdate(c, set, error);
        case ChangeSet::Op::Delete:
            return checkDelete(c, set, error);
        }
        return false;
    }

private:
    // Saves and deletions travel apart, so a deletion is never sent by accident with a save.
    bool checkMode(const ChangeSet::Change &c, QString *error) const
    {
        const bool isDelete = c.op == ChangeSet::Op::Delete;
        if (isDelete == m_deleting)
            return true;
        *error = isDelete ? QStringLiteral("Exclusão de bem enviada sem o modo \"DELETAR\".")
                          : QStringLiteral("O modo \"DELETAR\" aceita apenas exclusões de bens.");
        return false;
    }

    // Every row of a set belongs to the company of its first row, as the list it came from.
    bool checkCompany(const ChangeSet::Change &c, const ChangeSet &set, QString *error)
    {
        const QVariantList &row = c.op == ChangeSet::Op::Insert ? c.newValues : c.oldValues;
        const QString company = fieldText(set, row, "CDEMPRESA");
        if (company.isEmpty()) {
            *error = QStringLiteral("Empresa do bem deve ser informada.");
            return false;
        }
        if (m_company.isEmpty()) {
            if (!companyExists(m_ctx.db(), company)) {
                *error = unknownCompany(company);
                return false;
            }
            m_company = company;
            if (needsPatrimonyCheck(set))
                lockCompanyPatrimony();
        }
        if (company != m_company) {
            *error = QStringLiteral("Os bens gravados juntos devem ser todos da empresa %1.").arg(m_company);
            return false;
        }
        return true;
    }

    bool checkInsert(const ChangeSet::Change &c, const ChangeSet &set, QString *error)
    {
        if (fieldText(set, c.newValues, "CDBEMATIVO").isEmpty()) {
            *error = QStringLiteral("Número do bem deve ser informado.");
            return false;
        }
        return checkPatrimony(set, c.newValues, error) && checkRequired(set, nullptr, c.newValues, error) &&
               checkCoded(set, nullptr, c.newValues, error) && checkPrincipal(set, c.newValues, error);
    }

    bool checkUpdate(const ChangeSet::Change &c, const ChangeSet &set, QString *error)
    {
        // Detail registers and postings hang on the key: it never moves.
        for (const char *key : {"CDEMPRESA", "CDBEMATIVO"})
            if (fieldText(set, c.oldValues, key) != fieldText(set, c.newValues, key)) {
                *error = QStringLiteral("O número e a empresa de um bem não podem ser alterados.");
                return false;
            }
        if (isWrittenOff(fieldText(set, c.oldValues, "CDBEMATIVO"))) {
            *error = QStringLiteral("Bem baixado não pode ser alterado.");
            return false;
        }
        if (!checkRequired(set, &c.oldValues, c.newValues, error) ||
            !checkCoded(set, &c.oldValues, c.newValues, error) || !checkPrincipal(set, c.newValues, error))
            return false;
        if (fieldText(set, c.oldValues, "CDPATRIBEMATIVO") == fieldText(set, c.newValues, "CDPATRIBEMATIVO"))
            return true;
        return checkPatrimony(set, c.newValues, error);
    }

    // What the screen demands before it saves, with its messages. An update is held only to
    // the values it changes, so an asset registered before a rule existed can still be kept.
    bool checkRequired(const ChangeSet &set, const QVariantList *oldRow, const QVariantList &row, QString *error) const
    {
        static const struct {
            const char *field;
            QString message;
        } required[] = {
            {"NMBEMATIVO", texts::asset("NMBEM_INF")},          {"DTAQUIBEMATIVO", texts::asset("DTAQUI_INF")},
            {"QTORIGBEMATIVO", texts::asset("QTORIG_INF")},     {"SGUNIDADE", texts::asset("UNID_N_CAD")},
            {"VRAQUIBEMATIVO", texts::asset("VRAQUI_INF")},     {"CDGRUPOBEM", texts::asset("GBEM_N_CAD")},
            {"CDTIPODEPREC", texts::asset("TPDEPR_N_CAD")},     {"CDREGIMEBEM", texts::asset("REG_N_CAD")},
            {"CDFILIAL", texts::asset("FILIAL_INF")},           {"CDCENTCUST", texts::asset("CENTCUST_INF")},
            {"DTINIDEPRECBEM", texts::asset("DTINIDEPRE_INF")},
        };
        for (const auto &r : required) {
            if (!fieldText(set, row, r.field).isEmpty())
                continue;
            if (oldRow && (set.indexOf(QLatin1String(r.field)) < 0 || fieldText(set, *oldRow, r.field).isEmpty()))
                continue;
            *error = r.message;
            return false;
        }
        return true;
    }

    // The codes must name rows of their registers, as the screen's lookups demand; the screen
    // leaves this to the save for codes it has checked before.
    bool checkCoded(const ChangeSet &set, const QVariantList *oldRow, const QVariantList &row, QString *error)
    {
        CodedFieldRefusal refusal;
        if (checkCodedFields(m_ctx.db(), m_company, set, oldRow, row, &refusal))
            return true;
        *error = refusal.message;
        m_refusedField = refusal.field;
        return false;
    }

    // An asset cannot be aggregated to itself.
    bool checkPrincipal(const ChangeSet &set, const QVariantList &row, QString *error) const
    {
        const QString principal = fieldText(set, row, "CDBEMPRINCIPAL");
        if (principal.isEmpty() || principal != fieldText(set, row, "CDBEMATIVO"))
            return true;
        *error = texts::asset("BEMPRIN_N_AGREGADO");
        return false;
    }

    // As stored, not as the client remembers it: a write-off recorded since the list was
    // loaded counts.
    bool isWrittenOff(const QString &asset)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM BEMATIVO WHERE CDEMPRESA = :P_CDEMPRESA"
                                    " AND CDBEMATIVO = :P_CDBEMATIVO AND DTBAIXATOTABEMA IS NOT NULL"),
                     {{QStringLiteral(":P_CDEMPRESA"), m_company}, {QStringLiteral(":P_CDBEMATIVO"), asset}}) > 0;
    }

    // Aggregated assets and depreciation postings refer to the asset and must not vanish
    // with it; its own detail registers go with it (the schema cascades them),
    // unless some of them are closed tax installments.
    bool checkDelete(const ChangeSet::Change &c, const ChangeSet &set, QString *error)
    {
        const store::Binds binds{{QStringLiteral(":P_CDEMPRESA"), m_company},
                                 {QStringLiteral(":P_CDBEMATIVO"), fieldText(set, c.oldValues, "CDBEMATIVO")}};
        if (count(QStringLiteral("SELECT COUNT(*) FROM BEMATIVO WHERE CDEMPRESA = :P_CDEMPRESA"
                                 " AND CDBEMPRINCIPAL = :P_CDBEMATIVO"),
                  binds) > 0) {
            *error = texts::asset("BEM_AGREG");
            return false;
        }
        if (count(QStringLiteral("SELECT COUNT(*) FROM OPERDEPRECBEM WHERE CDEMPRESA = :P_CDEMPRESA"
                                 " AND CDBEMATIVO = :P_CDBEMATIVO"),
                  binds) > 0) {
            *error = QStringLiteral("Bem não pode ser excluído pois possui operações de depreciação registradas.");
            return false;
        }
        // Installments of closed months are appropriated in the tax books: the cascade must
        // not take them with the asset.
        lockAssetCredits(m_ctx, m_company, fieldText(set, c.oldValues, "CDBEMATIVO"));
        if (closedInstallments(m_ctx.db(), m_company, fieldText(set, c.oldValues, "CDBEMATIVO")) > 0) {
            *error = QStringLiteral("Bem não pode ser excluído pois possui parcelas de crédito de imposto apropriadas"
                                    " em período fechado.");
            return false;
        }
        return true;
    }

    // The screen checks the patrimony code before it saves; this repeats the check for two
    // workstations saving the same code at once. The code of a written-off asset may be
    // used again when the company's parameters allow it.
    bool checkPatrimony(const ChangeSet &set, const QVariantList &row, QString *error)
    {
        const QString code = fieldText(set, row, "CDPATRIBEMATIVO");
        if (code.isEmpty()) {
            *error = texts::asset("CDPATRI_N_INF");
            return false;
        }
        const int used =
            count(QStringLiteral("SELECT COUNT(*) FROM BEMATIVO B LEFT JOIN PARAMEMPRESA P ON P.CDEMPRESA = B.CDEMPRESA"
                                 " WHERE B.CDEMPRESA = :P_CDEMPRESA AND B.CDPATRIBEMATIVO = :P_CDPATRIBEMATIVO"
                                 " AND B.CDBEMATIVO <> :P_CDBEMATIVO"
                                 " AND (COALESCE(P.IDUSAPTRBAIX, 'N') <> 'S' OR B.DTBAIXATOTABEMA IS NULL)"),
                  {{QStringLiteral(":P_CDEMPRESA"), m_company},
                   {QStringLiteral(":P_CDPATRIBEMATIVO"), code},
                   {QStringLiteral(":P_CDBEMATIVO"), fieldText(set, row, "CDBEMATIVO")}});
        if (used > 0) {
            *error = texts::asset("CDPATRI_CAD");
            return false;
        }
        return true;
    }

    static bool needsPatrimonyCheck(const ChangeSet &set)
    {
        for (const ChangeSet::Change &c : set.changes)
            if (c.op == ChangeSet::Op::Insert ||
                (c.op == ChangeSet::Op::Update &&
                 fieldText(set, c.oldValues, "CDPATRIBEMATIVO") != fieldText(set, c.newValues, "CDPATRIBEMATIVO")))
                return true;
        return false;
    }

    // PostgreSQL: serialises patrimony checks of one company until commit, taken after the
    // engine has locked the set's asset rows, as every writer of them does. (SQLite's write
    // transaction already excludes other writers.) NO KEY
    // UPDATE leaves the foreign-key checks of other writers on the company row free.
    void lockCompanyPatrimony()
    {
        const QString lock = store::SqlDialect::of(m_ctx.dialect()).keyShareLock();
        if (lock.isEmpty())
            return;
        store::exec(m_ctx.db(), QStringLiteral("SELECT CDEMPRESA FROM EMPRESA WHERE CDEMPRESA = :P_CDEMPRESA") + lock,
                    {{QStringLiteral(":P_CDEMPRESA"), m_company}});
    }

    int count(const QString &sql, const store::Binds &binds)
    {
        return store::selectValue(m_ctx.db(), sql, binds).toInt();
    }

public:
    // The field a refusal was about; empty when it was about the whole asset.
    const QString &refusedField() const { return m_refusedField; }

private:
    rpc::CallContext &m_ctx;
    bool m_deleting;
    QString m_refusedField;
    QString m_company; // the set's company, from its first change
};

// The inserted and updated assets of a saved set, read after the commit as GetBem reads listed
// assets: one packet, in the list's order.
rpc::Result savedRows(rpc::CallContext &ctx, const ChangeSet &set)
{
    QString company;
    QStringList codes;
    for (const ChangeSet::Change &c : set.changes) {
        if (c.op == ChangeSet::Op::Delete)
            continue;
        company = fieldText(set, c.newValues, "CDEMPRESA");
        codes.append(fieldText(set, c.newValues, "CDBEMATIVO"));
    }
    if (codes.isEmpty())
        codes.append(QString());
    const store::SqlDialect &d = store::SqlDialect::of(ctx.dialect());
    const QString sql = assetRecordLookupSelect() + QStringLiteral(" WHERE B.CDEMPRESA = :P_CDEMPRESA AND ") +
                        d.inCodes(QStringLiteral("B.CDBEMATIVO"), QStringLiteral(":P_CDBEMATIVO")) +
                        QLatin1String(" ORDER BY ") + d.sortedTerm(QStringLiteral("B.CDPATRIBEMATIVO")) +
                        QLatin1String(", B.CDBEMATIVO");
    return packetResult(ctx, sql,
                        {{QStringLiteral(":P_CDEMPRESA"), company},
                         {QStringLiteral(":P_CDBEMATIVO"), store::SqlDialect::codesBind(codes)}},
                        assetRecordFields());
}

rpc::Result setBem(rpc::CallContext &ctx)
{
    const QString mode = ctx.str(1).trimmed().toUpper();
    if (!mode.isEmpty() && mode != DeleteMode && mode != RowsMode)
        return rpc::Result::error(QStringLiteral("Modo de gravação do bem inválido: \"%1\".").arg(mode.left(20)),
                                  rpc::ErrorCode::InvalidParams);
    ChangeSet set;
    QString error;
    if (!ChangeSet::decode(ctx.var(0), &set, &error))
        return rpc::Result::error(error, rpc::ErrorCode::InvalidParams);
    // The rules remember the set's company and its lock: each attempt gets its own.
    std::shared_ptr<AssetSetRules> rules;
    rpc::Result saved = applyChangeSet(
        ctx,
        [&] {
            rules = std::make_shared<AssetSetRules>(ctx, mode == DeleteMode);
            store::TableRules tableRules = assetTableRules();
            tableRules.beforeChange = [r = rules.get()](ChangeSet::Change &c, const ChangeSet &set, QString *error) {
                return r->check(c, set, error);
            };
            return tableRules;
        },
        set);
    if (saved.isError() && rules && !rules->refusedField().isEmpty())
        return rpc::Result::refusal(saved.errorMessage(), rules->refusedField());
    if (saved.isError() || mode != RowsMode)
        return saved;
    return savedRows(ctx, set);
}

} // namespace

void registerAssetWriteMethods(rpc::MethodRegistry &registry)
{
    registry.add(wire::method::PrxBemAtivo, prxBemAtivo);
    registry.add(wire::method::SetBem, setBem);
}

} // namespace qpx::methods
