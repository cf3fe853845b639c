/*
 * Shows the depreciation projection of the current asset as a grid and a chart, reading it from
 * the server when its page is in view. Follow runs with the screen's enabling and merely queues a
 * refresh; refresh compares company, asset and a stale flag with what was last loaded, and then
 * load or clear replaces the rows and the chart together. Edits in progress are left out, so the
 * figures shown belong to the stored asset.
 */
#include "asset/DepreciationSchedule.h"
#include "ui_ManutBemPages.h"

#include "asset/AssetRecord.h"
#include "asset/TfrmManutBem.h"
#include "close/CloseFigures.h"
#include "shared/ScreenParts.h"

#include "qvl/core/Abort.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/net/NetConnection.h"
#include "qvl/net/ServerError.h"
#include "qvl/services/Consiste.h"
#include "qvl/ui/TDBGrid.h"
#include "qvl/ui/TLabel.h"
#include "wire/Methods.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QPainter>
#include <QTimer>
#include <QValueAxis>

namespace qpx {

DepreciationSchedule::DepreciationSchedule(ScreenParts &parts) : QObject(parts.form), p(parts)
{
    // Parented to the form, which deletes it along with the data source below.
    cdsProjecao = new qvl::TClientDataSet(parts.form);
    cdsProjecao->setObjectName(QStringLiteral("cdsProjecao"));
    auto situation = [](qvl::TField &f, QString &text, bool) { text = close::SituationText(f.AsString()); };
    cdsProjecao->AddField(QStringLiteral("COMPETENCIA"), qvl::FieldType::String, 7);
    cdsProjecao->AddField(QStringLiteral("DTCOMPETENCIA"), qvl::FieldType::DateTime)->SetVisible(false);
    // Both books get the same four fields; "CONT" gives IDSITCONT, VRQUOTACONT, VRACUMCONT and
    // VRFALTACONT. The drawing handler below reads the IDSIT pair by these names.
    for (const char *book : {"CONT", "FISC"}) {
        const QString b = QString::fromLatin1(book);
        cdsProjecao->AddField(QStringLiteral("IDSIT") + b, qvl::FieldType::String, 1)->OnGetText = situation;
        for (const char *figure : {"VRQUOTA", "VRACUM", "VRFALTA"})
            cdsProjecao->AddField(QString::fromLatin1(figure) + b, qvl::FieldType::Float)
                ->SetDisplayFormat(QStringLiteral("#,##0.00"));
    }
    auto *source = new qvl::TDataSource(parts.form);
    source->setObjectName(QStringLiteral("dtsProjecao"));
    source->SetDataSet(cdsProjecao);
    qvl::TDBGrid *grid = p.ui->grdProjecao;
    grid->setDataSource(source);
    // Months run are shaded grey, suspended ones yellow, over the default drawing.
    grid->OnDrawColumnCell = [this](QPainter &painter, const QRect &rect, const qvl::TColumn &, qvl::TField *, int row,
                                    qvl::TGridDrawState) {
        const ScheduleMark mark =
            MarkOfMonth(p.ui->grdProjecao->CellValue(row, QStringLiteral("IDSITCONT")).toString(),
                        p.ui->grdProjecao->CellValue(row, QStringLiteral("IDSITFISC")).toString());
        // The low alpha values, 60 and 70 of 255, tint the cell and leave the text underneath
        // readable.
        if (mark == ScheduleMark::Run)
            painter.fillRect(rect, QColor(128, 128, 128, 60));
        else if (mark == ScheduleMark::Suspended)
            painter.fillRect(rect, QColor(255, 210, 0, 70));
    };
    // A reload of the list (after a save or a refresh) may have changed the asset's figures.
    connect(p.cdsBem, &qvl::TDataSet::layoutChanged, this, [this] { m_stale = true; });
    // Opens the data set empty and gives the chart view a first chart before anything is loaded.
    clear();
}

AssetPart DepreciationSchedule::Part()
{
    return {.follow = [this] { Follow(); }};
}

void DepreciationSchedule::Follow()
{
    // One request at a time is enough: several enabling passes within one event end in a single
    // refresh.
    if (m_pending || !p.InView(p.ui->tshDadosDepreciacao))
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        // Reset before the refresh, so a Follow raised during it can queue another, and a refresh
        // that fails does not block later ones.
        m_pending = false;
        qvl::RunEvent([this] { refresh(); });
    });
}

void DepreciationSchedule::refresh()
{
    // Tested again because the user may have left the page between the queuing and this call.
    if (!p.InView(p.ui->tshDadosDepreciacao))
        return;
    const qvl::DataSetState state = p.cdsBem->State();
    if (state == qvl::DataSetState::Edit || state == qvl::DataSetState::Insert)
        return; // the figures being typed are not the server's yet
    const QString asset = CurrentText(p.cdsBem, "CDBEMATIVO");
    // An empty key stands for no asset; it leads to clear instead of a server call.
    const QString key = asset.isEmpty() ? QString() : p.Company() + QLatin1Char('/') + asset;
    if (key == m_loaded && !m_stale)
        return;
    // Both are set before the load, so a failed read is not repeated on each enabling pass.
    // Another asset or a reload of the list starts a new one.
    m_stale = false;
    m_loaded = key;
    if (key.isEmpty())
        clear();
    else
        load(asset);
}

void DepreciationSchedule::clear(const QString &why)
{
    p.ui->lblProjecao->setText(why);
    p.ui->lblProjecao->setVisible(!why.isEmpty());
    // Either way the data set ends up open and without rows, which is the state ScheduleChart is
    // then given.
    if (cdsProjecao->Active())
        cdsProjecao->EmptyDataSet();
    else
        cdsProjecao->CreateDataSet();
    p.ui->chtProjecao->setChart(ScheduleChart(*cdsProjecao));
}

void DepreciationSchedule::load(const QString &asset)
{
    QVariant answer;
    {
        // The inner block ends the busy cursor as soon as the call returns, before an error is
        // shown.
        qvl::BusyGuard busy(p.form, qvl::saCursor);
        answer = p.netBem->call(wire::method::GetProjecaoDepreciacao, p.Company(), asset);
    }
    // A server error becomes text on the page instead of aborting the event, so the rest of the
    // screen stays usable.
    if (qvl::IsServerError(answer)) {
        clear(QStringLiteral("Projeção indisponível: ") + qvl::ToServerError(answer).message);
        return;
    }
    // Hides the message of an earlier failure and drops the previous asset's rows before the new
    // packet is checked.
    clear();
    cdsProjecao->SetData(qvl::Consiste::CheckResultServ(answer));
    p.ui->chtProjecao->setChart(ScheduleChart(*cdsProjecao));
}

} // namespace qpx
