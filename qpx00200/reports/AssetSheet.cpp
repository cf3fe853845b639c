/*
 * Produces the asset sheet in two phases. ReadAssetSheet collects form values, the photo, the
 * detail tables and the depreciation schedule into an AssetSheetData, and RenderAssetSheet lays
 * that out with the report writer without calling the server. Photo and chart are kept as finished
 * images, so drawing again costs no new reading. The tables hold their own rows but still point to
 * the screen's grids for the columns, so the screen must outlive the data. A missing photo or an
 * unavailable schedule becomes a note on the sheet, while a failed detail load aborts the reading.
 */
#include "reports/AssetSheet.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/Field.h"
#include "qvl/data/Format.h"
#include "qvl/net/NetConnection.h"
#include "qvl/net/ServerError.h"
#include "qvl/reports/PrintJob.h"
#include "qvl/reports/ReportWriter.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/services/Consiste.h"
#include "qvl/ui/TDBGrid.h"
#include "qvl/ui/TTabSheet.h"
#include "shared/DetailSets.h"
#include "shared/ScreenParts.h"
#include "ui_ManutBemPages.h"
#include <QChart>
#include <QGraphicsScene>
#include <QPageSize>
#include <QPainter>

namespace qpx {

namespace {

using Writer = qvl::TReportWriter;

// Reads the current record. A missing field, a closed set and an empty set all give an empty text,
// so callers needn't tell them apart.
QString text(const qvl::TDataSet &ds, const char *name)
{
    const qvl::TField *f = ds.FindField(QString::fromLatin1(name));
    return f && ds.Active() && !ds.IsEmpty() ? f->AsString().trimmed() : QString();
}

// A data set laid out as the page's, filled by the page's own server method.
template <class... A>
std::shared_ptr<qvl::TClientDataSet> loadLike(ScreenParts &p, const qvl::TDataSet &page, const wire::Method &method,
                                              A &&...args)
{
    // A separate data set, so the page's own rows, position and edits stay untouched. The layout
    // is copied before the data arrives so that the rows come into fields defined like the page's.
    auto ds = std::make_shared<qvl::TClientDataSet>();
    qvl::CopyFieldLayout(page, *ds);
    ds->SetData(qvl::Consiste::CheckResultServ(p.netBem->call(method, std::forward<A>(args)...), true, 0));
    return ds;
}

// Takes two calls: the list gives the sequence number of the first photo, then the image is
// fetched by that number. On return either out.photo holds an image or out.photoNote says why not.
void readPhoto(ScreenParts &p, const QString &company, const QString &asset, AssetSheetData &out)
{
    qvl::TClientDataSet list;
    list.SetData(qvl::Consiste::CheckResultServ(p.netBem->call(wire::method::GetFotoBem, company, asset), true, 0));
    if (list.IsEmpty()) {
        out.photoNote = QStringLiteral("O bem não tem foto cadastrada.");
        return;
    }
    list.First();
    const QString number = text(list, "NRSEQFOTOBEM");
    qvl::TClientDataSet row;
    row.SetData(qvl::Consiste::CheckResultServ(p.netBem->call(wire::method::GetImagemFotoBem, company, asset, number),
                                               true, 0));
    const qvl::TField *bytes = row.IsEmpty() ? nullptr : row.FindField(QStringLiteral("FGFOTOBEM"));
    // fromData gives a null image for bytes it can't decode, so a missing row, a null field and a
    // damaged picture all end in the note below.
    if (bytes && !bytes->IsNull())
        out.photo = QImage::fromData(bytes->AsBytes());
    if (out.photo.isNull())
        out.photoNote = QStringLiteral("A foto do bem não pôde ser lida.");
}

void readSchedule(ScreenParts &p, const QString &company, const QString &asset, AssetSheetData &out)
{
    // The answer is examined before CheckResultServ sees it, so that a server error becomes a note
    // with its message instead of aborting the sheet.
    const QVariant answer = p.netBem->call(wire::method::GetProjecaoDepreciacao, company, asset);
    // The rest of the sheet prints without it.
    if (qvl::IsServerError(answer)) {
        out.scheduleNote = QStringLiteral("Projeção indisponível: ") + qvl::ToServerError(answer).message;
        return;
    }
    qvl::TClientDataSet rows;
    rows.SetData(qvl::Consiste::CheckResultServ(answer, true, 0));
    // The rows are used twice: summed up by year for the table, and as they came for the chart.
    out.schedule = ScheduleByYear(rows);
    if (out.schedule.isEmpty()) {
        out.scheduleNote = QStringLiteral("O bem não tem depreciação a projetar.");
        return;
    }
    // Drawn once at print resolution: the preview draws the sheet again at every zoom.
    QGraphicsScene scene;
    QChart *chart = ScheduleChart(rows);
    scene.addItem(chart); // the scene owns it
    // Laid out at 900 × 350 (its texts in proportion to the sheet's), drawn at twice that.
    chart->resize(900, 350);
    // The scene is rendered once, right away, so an animated chart could be caught before its
    // final state.
    chart->setAnimationOptions(QChart::NoAnimation);
    out.scheduleChart = QImage(1800, 700, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the background has to be painted first.
    out.scheduleChart.fill(Qt::white);
    QPainter painter(&out.scheduleChart);
    painter.setRenderHint(QPainter::Antialiasing);
    // The source is the chart's 900 × 350 area and the target the whole image; the equal
    // proportions scale it by 2 without distortion.
    scene.render(&painter, QRectF(0, 0, 1800, 700), QRectF(0, 0, 900, 350));
}

void writeSchedule(Writer &out, const AssetSheetData &data)
{
    out.Heading(QStringLiteral("Projeção da Depreciação (por ano)"));
    if (!data.scheduleNote.isEmpty()) {
        out.Row({data.scheduleNote});
        return;
    }
    // The column weights add up to 7.8 (0.5 + 1.3 + 6 × 1), so the table fills the body width
    // exactly. Change the divisor together with any weight.
    const double w = out.BodyWidth() / 7.8;
    const Qt::Alignment right = Qt::AlignRight;
    out.SetColumns({{QStringLiteral("Ano"), w * 0.5},
                    {QStringLiteral("Meses (calculados)"), w * 1.3},
                    {QStringLiteral("Quota contábil"), w, right},
                    {QStringLiteral("Acum. contábil"), w, right},
                    {QStringLiteral("Saldo contábil"), w, right},
                    {QStringLiteral("Quota fiscal"), w, right},
                    {QStringLiteral("Acum. fiscal"), w, right},
                    {QStringLiteral("Saldo fiscal"), w, right}});
    const QString money = QStringLiteral("#,##0.00");
    // A null balance prints as a blank cell, not as 0,00. The quotas are plain numbers and are
    // always printed.
    auto figure = [&money](const QVariant &v) {
        return v.isNull() ? QString() : qvl::formatFloat(money, v.toDouble());
    };
    for (const ScheduleYear &y : data.schedule) {
        // The calculated months follow in brackets when there are any: 12 months with 5 calculated
        // print as "12 (5)", with none as "12".
        QString months = QString::number(y.months);
        if (y.runMonths > 0)
            months += QStringLiteral(" (%1)").arg(y.runMonths);
        // Index 0 is the accounting book and 1 the fiscal one, in the order of the column titles
        // above.
        out.Row({QString::number(y.year), months, qvl::formatFloat(money, y.quota[0]), figure(y.accumulated[0]),
                 figure(y.remaining[0]), qvl::formatFloat(money, y.quota[1]), figure(y.accumulated[1]),
                 figure(y.remaining[1])});
    }
    // Drops the table's columns so that they don't carry over to what is written next.
    out.SetColumns({});
    out.Space(2);
    // 7/18 is the ratio of the 1800 × 700 image: a width of 180 gives a height of 70.
    out.Picture(data.scheduleChart, out.BodyWidth(), out.BodyWidth() * 7 / 18);
}

} // namespace

QPageLayout SheetPageLayout()
{
    // The margins are left, top, right, bottom; on A4's 210 mm they leave 186 mm for the body.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 10, 12, 10),
                       QPageLayout::Millimeter);
}

// Expects cdsBem to stand on the asset to print, as its code is the key of every server call
// below. The tables are appended in the order in which they are printed.
AssetSheetData ReadAssetSheet(ScreenParts &p, const ListingHeader &header)
{
    AssetSheetData out;
    out.header = header;
    const qvl::TClientDataSet &bem = *p.cdsBem;
    out.asset = text(bem, "CDBEMATIVO");
    out.patrimony = text(bem, "CDPATRIBEMATIVO");
    out.name = text(bem, "NMBEMATIVO");
    const QString company = p.Company();
    Ui::ManutBemPages &ui = *p.ui;

    for (qvl::TTabSheet *page : {ui.tshFormulario, ui.tshDadosComplementares, ui.tshDadosDepreciacao})
        out.pages.append({page->Caption(), qvl::ReadFormSections(page, p.cdsBem)});
    // Of the observation page, the observation: the photo controls are the photo's own.
    out.pages.append({ui.tshObservacaoFoto->Caption(), qvl::ReadFormSections(ui.grbObservacao, p.cdsBem)});

    // Stays in force until the function returns, so it covers all the server calls below.
    qvl::BusyGuard busy(p.screen, qvl::saPanel);
    readPhoto(p, company, out.asset, out);
    const DetailSets &d = *p.details;
    const QString none = QStringLiteral("Nenhum registro.");
    out.tables.append({ui.tshEspecBemAtivo->Caption(), none,
                       loadLike(p, *d.Data(ui.tshEspecBemAtivo), wire::method::GetEspecBemAtivo, company, out.asset),
                       ui.dbgEspecBemAtivo});
    out.tables.append({ui.tshCtblBemAtivo->Caption(), none,
                       loadLike(p, *d.Data(ui.tshCtblBemAtivo), wire::method::GetCtblBemAtivo, company, out.asset),
                       ui.dbgCtblBemAtivo});
    out.tables.append({ui.tshRateio->Caption(), none,
                       loadLike(p, *d.Data(ui.tshRateio), wire::method::GetRateio, company, out.asset), ui.dbgRateio});
    // Kept in a variable because the set is both a printed table and the source of the loop below,
    // which loads one installment list per credit.
    auto credits = loadLike(p, *d.Data(ui.tshImpostoBem), wire::method::GetImpostoBem, company, out.asset);
    out.tables.append({ui.tshImpostoBem->Caption(), none, credits, ui.dbgImpostoBem});
    for (credits->First(); !credits->Eof(); credits->Next()) {
        const QString tax = text(*credits, "CDIMPOSTO");
        auto installments = loadLike(p, *d.Data(ui.tshParcela), wire::method::GetParcela, company, out.asset, tax);
        const QString name = text(*credits, "NMIMPOSTO");
        // Filling all three places in one arg() call keeps a "%1" inside a name from being taken
        // for a placeholder. Without a tax name the caption ends after the code, with no trailing
        // blank. The final 1 is the level, which makes RenderAssetSheet print a group heading
        // instead of a section heading.
        out.tables.append(
            {QStringLiteral("%1 — %2%3")
                 .arg(ui.tshParcela->Caption(), tax, name.isEmpty() ? QString() : QStringLiteral(" ") + name),
             QStringLiteral("Nenhuma parcela gerada."),
             installments,
             ui.dbgParcela,
             {},
             1});
    }
    // The reason is in a memo beside the grid on the page.
    qvl::TColumn suspensionReason;
    // Given as an extra column, so the reason is printed after the grid's own columns without
    // changing the grid on the screen.
    suspensionReason.fieldName = QStringLiteral("DSMOTISUSPATIVO");
    suspensionReason.title = QStringLiteral("Motivo");
    suspensionReason.width = 300;
    out.tables.append({ui.tshSuspensao->Caption(),
                       none,
                       loadLike(p, *d.Data(ui.tshSuspensao), wire::method::getSuspensao, company, out.asset),
                       ui.dbgSuspensao,
                       {suspensionReason}});
    // The movements' page is the screen's own part: found by its names, when the screen has it.
    const auto *movements = p.screen->findChild<qvl::TClientDataSet *>(QStringLiteral("cdsMovimentos"));
    // findChild gives null when there is no such object; the table is then left out altogether,
    // rather than printed as empty.
    const auto *movementGrid = p.screen->findChild<qvl::TDBGrid *>(QStringLiteral("grdMovimentacoes"));
    if (movements && movementGrid)
        out.tables.append({QStringLiteral("Movimentações"), QStringLiteral("Nenhuma movimentação."),
                           loadLike(p, *movements, wire::method::GetMovimentosBem, company, out.asset), movementGrid});
    readSchedule(p, company, out.asset, out);
    return out;
}

// Only reads data, so the same AssetSheetData can be rendered any number of times and on different
// devices.
QString RenderAssetSheet(QPagedPaintDevice *device, const AssetSheetData &data)
{
    Writer w(device);
    w.SetTitle(QStringLiteral("Ficha do Bem"));
    const ListingHeader &h = data.header;
    const QString cnpj = h.cnpj.trimmed().isEmpty() ? QStringLiteral("não informado") : FormatCnpj(h.cnpj);
    // Gives "code - name", or the code alone when the name is blank, so no dangling dash is
    // printed.
    const QString companyText =
        h.companyName.trimmed().isEmpty() ? h.company : h.company + QStringLiteral(" - ") + h.companyName;
    // Patrimony and name are added only when present, each bringing its own separator.
    QString asset = QStringLiteral("Bem: %1").arg(data.asset);
    if (!data.patrimony.isEmpty())
        asset += QStringLiteral(" — Patrimônio: ") + data.patrimony;
    if (!data.name.isEmpty())
        asset += QStringLiteral(" — ") + data.name;
    w.SetHeaderLines({QStringLiteral("Empresa: %1 — CNPJ: %2").arg(companyText, cnpj), asset},
                     {QStringLiteral("Emitido em %1").arg(h.printedAt.toString(QStringLiteral("dd/MM/yyyy hh:mm"))),
                      QStringLiteral("Operador: %1").arg(h.operatorCode)});
    w.SetFooterText(QStringLiteral("QPX — Cadastro de Bens"));
    w.SetFontSize(7);

    // The content is a callback that Run() drives; title, header lines, footer and font size are
    // set before that call.
    auto body = [&](Writer &out) {
        out.Heading(QStringLiteral("Foto"));
        out.Picture(data.photo, 60, 40);
        if (!data.photoNote.isEmpty())
            out.Row({data.photoNote});
        for (const AssetSheetData::Page &page : data.pages) {
            out.Heading(page.caption);
            qvl::WriteFormSections(out, page.sections, 3);
        }
        for (const AssetSheetData::Table &t : data.tables) {
            // Level 0 opens a section; installment lists get a group heading and so stay under the
            // tax credits table that precedes them.
            if (t.level == 0)
                out.Heading(t.caption);
            else
                out.Row({t.caption}, Writer::RowStyle::GroupHeading);
            qvl::WriteGridTable(out, *t.grid, *t.rows, t.empty, t.extra);
            out.Space(1);
        }
        writeSchedule(out, data);
    };
    if (w.Run(body))
        return {};
    // Cancelling has its own result, so the caller can tell it from an error; an empty text is
    // returned only when Run() succeeds.
    return w.Cancelled() ? qvl::ReportCancelled() : w.Error();
}

} // namespace qpx
