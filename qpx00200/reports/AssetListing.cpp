/*
 * Prints the asset register as a grouped listing with subtotals and a grand total.
 * RenderAssetListing sorts row numbers rather than the data set, sets up the page and hands the
 * writer a body that emits the rows. The body also serves when the writer is only counting, so it
 * must produce the same sequence of rows and spaces both ways. Amounts are turned into whole cents
 * as they are read and into text only when printed. DescribeFilter and FormatCnpj prepare text for
 * the page header.
 */
#include "reports/AssetListing.h"
#include "qvl/data/DataSet.h"
#include "qvl/data/Field.h"
#include "qvl/data/Format.h"
#include "qvl/reports/PrintJob.h"
#include "qvl/reports/ReportWriter.h"
#include "shared/AssetFilter.h"
#include <QPageSize>
#include <algorithm>
#include <cmath>
#include <vector>

namespace qpx {

namespace {

using Writer = qvl::TReportWriter;

// The amount columns, in the listing's order.
const char *const kAmounts[] = {"VRAQUIBEMATIVO", "VRJADEPBEMATIVO", "VRFALTADEPBEM", "VRJADEPBEMFISC",
                                "VRFALTDEPBEMFIS"};
// Has to match the length of kAmounts and the amount columns at the right end of SetColumns.
constexpr int kAmountCount = 5;

// Sums for one group or for the whole listing. Whole cents add up exactly, whereas adding
// fractions as doubles would let small errors build up over many rows.
struct Totals {
    long long cents[kAmountCount] = {};
    int assets = 0;
    // Taking the array by reference fixes its length: a row with another number of amounts does
    // not compile.
    void add(const long long (&row)[kAmountCount])
    {
        for (int i = 0; i < kAmountCount; ++i)
            cents[i] += row[i];
        ++assets;
    }
};

QString money(long long cents)
{
    return qvl::formatFloat(QStringLiteral("#,##0.00"), double(cents) / 100.0);
}

QString codeAndName(const QString &code, const QString &name)
{
    // "01" and "Matriz" give "01 - Matriz"; if either is blank the other stands alone, without the
    // dash.
    if (code.trimmed().isEmpty())
        return name.trimmed();
    return name.trimmed().isEmpty() ? code.trimmed() : code.trimmed() + QStringLiteral(" - ") + name.trimmed();
}

} // namespace

QPageLayout ListingPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

QString FormatCnpj(const QString &digits)
{
    const QString d = digits.trimmed();
    // For example, "11222333444455" becomes "11.222.333/4444-55", while a text of 13 digits or
    // with a letter comes back only trimmed.
    if (d.size() != 14 || !std::all_of(d.begin(), d.end(), [](QChar c) { return c.isDigit(); }))
        return d;
    return QStringLiteral("%1.%2.%3/%4-%5").arg(d.mid(0, 2), d.mid(2, 3), d.mid(5, 3), d.mid(8, 4), d.mid(12, 2));
}

QString DescribeFilter(const AssetFilter &f)
{
    QStringList parts;
    auto list = [&](const QString &label, const QString &value) {
        // An empty value or "T" restricts nothing and is left out. Lists are kept joined by
        // underscores, so "01_02" is shown as "01, 02".
        if (!value.trimmed().isEmpty() && value != u"T")
            parts << label + QStringLiteral(" ") + QString(value).replace(u'_', QStringLiteral(", "));
    };
    list(QStringLiteral("bens"), f.stCdBemA);
    list(QStringLiteral("filiais"), f.stCdFilial);
    list(QStringLiteral("grupos"), f.stGrupoBem);
    list(QStringLiteral("centros de custo"), f.stCentCusto);
    if (!f.stDtIni.trimmed().isEmpty() || !f.stDtFin.trimmed().isEmpty())
        parts << QStringLiteral("período de %1 a %2").arg(f.stDtIni.trimmed(), f.stDtFin.trimmed());
    list(QStringLiteral("fornecedor"), f.stFornecedor);
    list(QStringLiteral("notas fiscais"), f.stNotaFiscal);
    return parts.isEmpty() ? QStringLiteral("Filtro: todos os bens")
                           : QStringLiteral("Filtro: ") + parts.join(QStringLiteral("; "));
}

QString RenderAssetListing(QPagedPaintDevice *device, qvl::TDataSet &assets, const ListingHeader &header,
                           const std::function<bool(int, int)> &progress)
{
    // Leaves before the writer is created, so nothing is drawn for an empty list. It also
    // guarantees at least one row to the code below, which always closes a last group.
    if (!assets.Active() || assets.IsEmpty())
        return QStringLiteral("O filtro atual não seleciona nenhum bem: não há o que listar.");
    // A field the data set lacks gives -1, which later reads as an empty text or a zero amount
    // instead of stopping the listing.
    auto index = [&](const char *name) {
        qvl::TField *f = assets.FindField(QString::fromLatin1(name));
        return f ? f->Index() : -1;
    };
    const int iPatri = index("CDPATRIBEMATIVO"), iName = index("NMBEMATIVO"), iGroup = index("CDGRUPOBEM"),
              iGroupName = index("NMGRUPOBEM"), iBranch = index("CDFILIAL"), iBranchName = index("NMFILIAL"),
              iCost = index("CDCENTCUST"), iCostName = index("NMCENTCUST"), iDate = index("DTAQUIBEMATIVO"),
              iTotalOff = index("DTBAIXATOTABEMA"), iPartialOff = index("DTBAIXAPARCBEMA");
    int iAmount[kAmountCount];
    for (int i = 0; i < kAmountCount; ++i)
        iAmount[i] = index(kAmounts[i]);
    auto text = [&](int row, int field) { return field < 0 ? QString() : assets.RowValue(row, field).toString(); };
    // Written off in total or in part (the movements set the dates), else in use.
    auto situation = [&](int row) {
        // The total write-off is tested first, so an asset with both dates shows "Baixado" and not
        // "Parcial".
        if (!text(row, iTotalOff).trimmed().isEmpty())
            return QStringLiteral("Baixado");
        if (!text(row, iPartialOff).trimmed().isEmpty())
            return QStringLiteral("Parcial");
        return QStringLiteral("Ativo");
    };

    // Rows in group order, patrimony code within a group; only the order is kept, not the texts.
    const int count = assets.RecordCount();
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = i;
    {
        // The keys are read once, not at each comparison, and are freed at the end of this block.
        std::vector<std::pair<QString, QString>> keys(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            keys[size_t(i)] = {text(i, iGroup), text(i, iPatri)};
        // Rows of one group must end up together, because the body starts a new group whenever the
        // code changes. Codes compare as text, so "10" comes before "2". Being stable, the sort
        // leaves rows with equal keys in the data set's order.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
    }

    Writer w(device);
    w.SetTitle(QStringLiteral("Relação de Bens"));
    const QString cnpj = header.cnpj.trimmed().isEmpty() ? QStringLiteral("não informado") : FormatCnpj(header.cnpj);
    w.SetHeaderLines(
        {QStringLiteral("Empresa: %1 — CNPJ: %2").arg(codeAndName(header.company, header.companyName), cnpj),
         header.filter},
        {QStringLiteral("Emitido em %1").arg(header.printedAt.toString(QStringLiteral("dd/MM/yyyy hh:mm"))),
         QStringLiteral("Operador: %1").arg(header.operatorCode)});
    w.SetFooterText(QStringLiteral("QPX — Cadastro de Bens"));
    const Qt::Alignment right = Qt::AlignRight;
    // 277 mm: the width of A4 landscape inside its margins; amounts up to 999.999.999,99.
    w.SetFontSize(7);
    // The seven text columns take 152 mm and the five amounts 125 mm, 277 in all. Widening one
    // means narrowing another. The amounts follow the order of kAmounts.
    w.SetColumns({{QStringLiteral("Patrimônio"), 20},
                  {QStringLiteral("Descrição"), 36},
                  {QStringLiteral("Grupo"), 24},
                  {QStringLiteral("Filial"), 22},
                  {QStringLiteral("Centro de custo"), 22},
                  {QStringLiteral("Aquisição"), 18},
                  {QStringLiteral("Situação"), 10},
                  {QStringLiteral("Vl. aquisição"), 25, right},
                  {QStringLiteral("Depr. acum. contábil"), 25, right},
                  {QStringLiteral("Saldo contábil"), 25, right},
                  {QStringLiteral("Depr. acum. fiscal"), 25, right},
                  {QStringLiteral("Saldo fiscal"), 25, right}});

    auto body = [&](Writer &out) {
        // Local to the body, so each run of it starts its sums at zero.
        Totals grand, group;
        QString currentGroup;
        bool first = true;
        auto subtotal = [&](const QString &label, const Totals &t, Writer::RowStyle style) {
            // While counting, an empty row of the same style stands in for the real one, which
            // saves formatting the amounts.
            if (out.Counting()) {
                out.Row({}, style);
                return;
            }
            // The label and six blanks fill the seven text columns, so the first sum falls under
            // the acquisition value.
            QStringList cells{label, QString(), QString(), QString(), QString(), QString(), QString()};
            for (long long c : t.cents)
                cells << money(c);
            out.Row(cells, style);
        };
        for (int row : order) {
            const QString g = text(row, iGroup);
            // The first flag is needed for assets without a group: their empty code equals the
            // initial currentGroup, and they would get no heading.
            if (first || g != currentGroup) {
                if (!first) {
                    subtotal(QStringLiteral("Subtotal do grupo (%1 bens)").arg(group.assets), group,
                             Writer::RowStyle::Subtotal);
                    out.Space(2);
                }
                group = Totals{};
                currentGroup = g;
                first = false;
                out.Row({QStringLiteral("Grupo: ") + (g.trimmed().isEmpty() ? QStringLiteral("(sem grupo)")
                                                                            : codeAndName(g, text(row, iGroupName)))},
                        Writer::RowStyle::GroupHeading);
            }
            long long cents[kAmountCount];
            // Rounding matters because a double can fall just short: 0.29 times 100 is slightly
            // under 29, and plain truncation would give 28 cents.
            for (int i = 0; i < kAmountCount; ++i)
                cents[i] = iAmount[i] < 0 ? 0 : std::llround(assets.RowValue(row, iAmount[i]).toDouble() * 100.0);
            group.add(cents);
            grand.add(cents);
            if (out.Counting()) {
                out.Row({});
                continue;
            }
            const QVariant date = iDate < 0 ? QVariant() : assets.RowValue(row, iDate);
            QStringList cells{text(row, iPatri),
                              text(row, iName),
                              codeAndName(g, text(row, iGroupName)),
                              codeAndName(text(row, iBranch), text(row, iBranchName)),
                              codeAndName(text(row, iCost), text(row, iCostName)),
                              date.isNull() ? QString() : date.toDateTime().toString(QStringLiteral("dd/MM/yyyy")),
                              situation(row)};
            for (long long c : cents)
                cells << money(c);
            out.Row(cells);
        }
        // Inside the loop a subtotal is printed only when the next group begins, so the last group
        // is closed here.
        subtotal(QStringLiteral("Subtotal do grupo (%1 bens)").arg(group.assets), group, Writer::RowStyle::Subtotal);
        out.Space(2);
        subtotal(QStringLiteral("Total geral (%1 bens)").arg(grand.assets), grand, Writer::RowStyle::Total);
    };
    if (w.Run(body, progress))
        return {};
    // An empty text means success, so a stop asked for by progress and a real failure each return
    // their own message.
    return w.Cancelled() ? qvl::ReportCancelled() : w.Error();
}

} // namespace qpx
