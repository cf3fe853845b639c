/*
 * Prints the asset screen's listing, sheet and labels through one pattern: check that the list has
 * rows, gather what the output needs, fill a ReportJob and hand it to PreviewReport. The job's
 * render callback does the drawing, so it captures what it needs by value or by pointer and
 * nothing local by reference. The sheet and the labels are drawn from data collected beforehand,
 * while the listing reads the screen's data set whenever it is rendered. Header() supplies the
 * heading of both the listing and the sheet. Wire() ties menu items, shortcuts and buttons
 * together, and UpdateEnabling() must be called whenever the list's state changes.
 */
#include "reports/AssetReports.h"
#include "qvl/core/Interaction.h"
#include "qvl/core/Quorvel.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/db/ADOIBQuery.h"
#include "qvl/reports/LabelSheet.h"
#include "qvl/reports/PrintJob.h"
#include "qvl/reports/QrCode.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/ui/TEdit.h"
#include "qvl/ui/TSpeedButton.h"
#include "reports/AssetSheet.h"
#include "reports/TfrmEtiquetas.h"
#include "shared/AssetFilter.h"
#include "shared/ScreenParts.h"
#include "ui_TfrmManutBem.h"
#include <QAction>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

namespace qpx {

namespace {
// Reads by row number and makes no navigation call. A field the data set doesn't have gives an
// empty text, the same as a blank value.
QString fieldText(const qvl::TDataSet &ds, int row, const char *name)
{
    const qvl::TField *f = ds.FindField(QString::fromLatin1(name));
    return f ? ds.RowValue(row, f->Index()).toString().trimmed() : QString();
}

// The text at its height, smaller (down to half) when that is what makes it fit, else cut.
void drawText(QPainter &p, const QRectF &r, const QString &text, double pixelHeight, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    // Qt needs a pixel size above zero, so very small labels still get 1.
    f.setPixelSize(std::max(1, int(pixelHeight)));
    f.setBold(bold);
    // Measured against the painter's own device, because the same font has other widths at a
    // printer's resolution.
    const double wide = QFontMetricsF(f, p.device()).horizontalAdvance(text);
    // A text 200 wide in a width of 120 at height 20 gets 20 × 0.6 × 0.98, cut to 11 pixels. One
    // 400 wide would need less than half, so it stops at 10 and is elided below. The 0.98 leaves a
    // little room for rounding, and the test for wide > 0 keeps the division valid.
    if (wide > r.width() && wide > 0)
        f.setPixelSize(std::max(1, int(pixelHeight * std::max(0.5, r.width() / wide * 0.98))));
    p.setFont(f);
    // New metrics, since the font may have shrunk after the first measurement.
    const QString shown = QFontMetricsF(f, p.device()).elidedText(text, Qt::ElideRight, r.width());
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}
} // namespace

void DrawAssetLabel(QPainter &p, const QRectF &rect, const AssetLabel &label)
{
    const double pad = std::min(rect.width(), rect.height()) * 0.06;
    const QRectF inner = rect.adjusted(pad, pad, -pad, -pad);
    const double line = inner.height() / 5;
    p.setPen(Qt::black);
    drawText(p, QRectF(inner.left(), inner.top(), inner.width(), line), label.company, line * 0.7, false);
    // The square takes the height left under the company line, but at most 45% of the width so
    // that the texts keep their place. In the 1000 × 500 example that is min(352, 423) = 352, and
    // the texts get the 558 from x = 412 to the inner right edge.
    const double qrSide = std::min(inner.height() - line, inner.width() * 0.45);
    const QRectF qr(inner.left(), inner.top() + line, qrSide, qrSide);
    qvl::DrawQrCode(p, qr, label.patrimony.toUtf8());
    const double x = qr.right() + pad;
    const QRectF textArea(x, qr.top(), inner.right() - x, qr.height());
    drawText(p, QRectF(textArea.left(), textArea.top(), textArea.width(), textArea.height() / 2), label.patrimony,
             line * 0.95, true);
    drawText(p, QRectF(textArea.left(), textArea.center().y(), textArea.width(), textArea.height() / 2),
             label.shortName, line * 0.7, false);
}

// Both arguments are kept as references, so Header() describes the filter as it stands when
// printing, not as it was here. The company query is obtained once and reopened for each header.
AssetReports::AssetReports(ScreenParts &parts, const AssetFilter &filter) : p(parts), m_filter(filter)
{
    m_company = qvl::TADOIBQuery::FromCatalog(p.screen, QStringLiteral("qryEmpresaRelatorio"),
                                              QStringLiteral("qpx00200/qryEmpresaRelatorio"),
                                              QStringLiteral(":/qpx00200/sql/qryEmpresaRelatorio.sql"));
}

// Call it once: a second call would connect the menu actions again and each would click its button
// twice. The OnClick handlers capture this, so the object must live as long as the buttons can be
// clicked.
void AssetReports::Wire()
{
    qvl::TfrmPadraoGrid *f = p.screen;
    Ui::TfrmManutBem *own = p.own;
    f->mnuListagem->setText(QStringLiteral("&Relação de Bens…"));
    f->mnuListagem->setToolTip(QStringLiteral("Relação de Bens do filtro atual"));
    f->sbtImprimir->setToolTip(QStringLiteral("Relação de Bens do filtro atual"));
    f->ShareCommand(f->sbtImprimir, f->mnuListagem, QStringLiteral("document-print"),
                    QKeySequence(Qt::CTRL | Qt::Key_P));
    // The menu item clicks the button, so both take the same path. The button is also the
    // connection's context, which ends the connection when the button is destroyed.
    QObject::connect(f->mnuListagem, &QAction::triggered, f->sbtImprimir, [f] { f->sbtImprimir->Click(); });
    // Set before ShareCommand, which is given the shortcut read back from this action.
    own->mnuEtiquetas->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    f->ShareCommand(own->sbtEtiquetas, own->mnuEtiquetas, QStringLiteral("insert-image"),
                    own->mnuEtiquetas->shortcut());
    QObject::connect(own->mnuEtiquetas, &QAction::triggered, own->sbtEtiquetas, [own] { own->sbtEtiquetas->Click(); });
    own->sbtEtiquetas->OnClick = [this] { PrintLabels(); };
    f->mnuOperacao->insertAction(f->mnuConfigImpressora, own->mnuEtiquetas);
    f->ShareCommand(own->sbtFicha, own->mnuFicha, QStringLiteral("document-properties"),
                    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    QObject::connect(own->mnuFicha, &QAction::triggered, own->sbtFicha, [own] { own->sbtFicha->Click(); });
    own->sbtFicha->OnClick = [this] { PrintSheet(); };
    // Must follow the insertion of mnuEtiquetas, as insertAction appends when the action to insert
    // before isn't in the menu yet. The resulting order is mnuFicha, mnuEtiquetas,
    // mnuConfigImpressora.
    f->mnuOperacao->insertAction(own->mnuEtiquetas, own->mnuFicha);
}

void AssetReports::UpdateEnabling()
{
    const qvl::TClientDataSet *ds = p.cdsBem;
    // The listing and the labels need the screen's data source on the asset list itself; with
    // another data set attached they are off even if nothing is being edited.
    const bool on = ds->State() == qvl::DataSetState::Browse && !ds->IsEmpty() && p.dtsPadrao->DataSet() == p.cdsBem;
    for (qvl::TSpeedButton *b : {p.screen->sbtImprimir, p.own->sbtEtiquetas})
        b->setEnabled(on);
    p.screen->mnuListagem->setEnabled(on);
    p.own->mnuEtiquetas->setEnabled(on);
    // The sheet prints what is stored: not while the asset or one of its details is edited.
    const qvl::TDataSet *shown = p.dtsPadrao->DataSet();
    // Looser than the condition above: a detail set may be attached as long as it is browsing or
    // inactive. With a detail in browse the sheet is enabled and the other two outputs are not.
    const bool sheet =
        ds->State() == qvl::DataSetState::Browse && !ds->IsEmpty() &&
        (!shown || shown->State() == qvl::DataSetState::Browse || shown->State() == qvl::DataSetState::Inactive);
    p.own->sbtFicha->setEnabled(sheet);
    p.own->mnuFicha->setEnabled(sheet);
}

ListingHeader AssetReports::Header() const
{
    ListingHeader h;
    h.company = p.Company();
    // The name shown on the form is the fallback, replaced below when the query finds the company.
    // Without a row the CNPJ stays empty.
    h.companyName = p.own->edtNmEmpresa->text();
    // Closed first so that Open() runs again with the new parameter.
    m_company->Close();
    m_company->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(h.company);
    m_company->Open();
    if (!m_company->IsEmpty()) {
        h.companyName = m_company->FieldByName(QStringLiteral("NMEMPRESA"))->AsString();
        h.cnpj = m_company->FieldByName(QStringLiteral("NRCNPJEMPRESA"))->AsString();
    }
    m_company->Close();
    h.filter = DescribeFilter(m_filter);
    h.operatorCode = qvl::Quorvel::Operador();
    // Taken once per header, so redrawing the preview doesn't change the printed time.
    h.printedAt = QDateTime::currentDateTime();
    return h;
}

void AssetReports::PrintListing()
{
    qvl::TClientDataSet *ds = p.cdsBem;
    if (!ds->Active() || ds->IsEmpty()) {
        qvl::Interaction().message(p.screen,
                                   QStringLiteral("O filtro atual não seleciona nenhum bem: não há o que listar."),
                                   qvl::MsgType::Information, qvl::mbOK);
        return;
    }
    // Built before the job, so the company query runs once and not at every rendering.
    const ListingHeader header = Header();
    qvl::ReportJob job;
    job.title = QStringLiteral("Relação de Bens");
    job.layout = ListingPageLayout();
    job.pdfName = QStringLiteral("Relação de Bens %1.pdf").arg(header.company);
    QWidget *form = p.screen;
    // The header is copied, but ds is only a pointer: each rendering reads the rows the data set
    // holds at that moment, and the data set must still exist then.
    job.render = [ds, header, form](QPrinter *printer) {
        qvl::TReportProgress progress(form, QStringLiteral("Preparando a Relação de Bens…"));
        return RenderAssetListing(printer, *ds, header, progress.PageProgress());
    };
    qvl::PreviewReport(p.screen, job);
}

void AssetReports::PrintSheet()
{
    if (!p.cdsBem->Active() || p.cdsBem->IsEmpty()) {
        qvl::Interaction().message(p.screen, QStringLiteral("Não há bem atual para imprimir a ficha."),
                                   qvl::MsgType::Information, qvl::mbOK);
        return;
    }
    // Everything is read here, before the preview; a failed read leaves the method without opening
    // one. The pointer lets copies of the render callback share one immutable set of data.
    auto data = std::make_shared<const AssetSheetData>(ReadAssetSheet(p, Header()));
    qvl::ReportJob job;
    job.title = QStringLiteral("Ficha do Bem");
    job.layout = SheetPageLayout();
    job.pdfName = QStringLiteral("Ficha do Bem %1 %2.pdf").arg(p.Company(), data->asset);
    job.render = [data](QPrinter *printer) { return RenderAssetSheet(printer, *data); };
    qvl::PreviewReport(p.screen, job);
}

// Builds labels for the whole list or for the current asset only, and reports through withoutCode
// how many assets were left out for lack of a patrimony code.
QList<AssetLabel> AssetReports::labelsOf(bool all, int *withoutCode) const
{
    QList<AssetLabel> labels;
    *withoutCode = 0;
    const qvl::TClientDataSet &ds = *p.cdsBem;
    const QString company = p.own->edtNmEmpresa->text();
    // RecNo() counts from 1 and rows from 0: record 3 gives first = last = 2, while a full list of
    // 5 gives 0 to 4. A RecNo() of 0 gives row -1, which the loop's row >= 0 test turns into no
    // labels.
    const int first = all ? 0 : ds.RecNo() - 1, last = all ? ds.RecordCount() - 1 : ds.RecNo() - 1;
    for (int row = first; row <= last && row >= 0; ++row) {
        AssetLabel l{fieldText(ds, row, "CDPATRIBEMATIVO"), fieldText(ds, row, "NMABREVBEMATIVO"), company};
        // The full name stands in for a missing short name; drawText shrinks or cuts it if needed.
        if (l.shortName.isEmpty())
            l.shortName = fieldText(ds, row, "NMBEMATIVO");
        if (l.patrimony.isEmpty())
            ++*withoutCode;
        else
            labels << l;
    }
    return labels;
}

void AssetReports::PrintLabels()
{
    if (!p.cdsBem->Active() || p.cdsBem->IsEmpty()) {
        qvl::Interaction().message(p.screen, QStringLiteral("Não há bens listados para imprimir etiquetas."),
                                   qvl::MsgType::Information, qvl::mbOK);
        return;
    }
    TfrmEtiquetas dialog(p.screen);
    if (qvl::Interaction().execModal(&dialog) != QDialog::Accepted)
        return;
    int withoutCode = 0;
    const QList<AssetLabel> labels = labelsOf(dialog.AllAssets(), &withoutCode);
    if (labels.isEmpty()) {
        qvl::Interaction().message(
            p.screen,
            QStringLiteral("Nenhum dos bens escolhidos tem código de patrimônio: não há etiqueta a imprimir."),
            qvl::MsgType::Warning, qvl::mbOK);
        return;
    }
    // Only a notice: the labels that do have a code go on to the preview.
    if (withoutCode > 0)
        qvl::Interaction().message(
            p.screen, QStringLiteral("%1 bem(ns) sem código de patrimônio ficaram sem etiqueta.").arg(withoutCode),
            qvl::MsgType::Information, qvl::mbOK);
    // The dialog is local, so its choices are copied out for the render callback.
    const qvl::TLabelLayout layout = dialog.Layout();
    const int start = dialog.StartPosition();
    qvl::ReportJob job;
    job.title = QStringLiteral("Etiquetas de Patrimônio");
    job.pdfName = QStringLiteral("Etiquetas %1.pdf").arg(p.Company());
    {
        // A throwaway printer, set up only to learn the page layout that the preview must start
        // with. The callback prepares the real printer in the same way, so both agree on the page.
        QPrinter sample;
        qvl::PrepareLabelPrinter(sample, layout);
        job.layout = sample.pageLayout();
    }
    QWidget *form = p.screen;
    job.render = [labels, layout, start, form](QPrinter *printer) {
        qvl::PrepareLabelPrinter(*printer, layout);
        qvl::TReportProgress progress(form, QStringLiteral("Preparando as etiquetas…"));
        // The qualification is needed: a plain PrintLabels would find this class's own method.
        return qvl::PrintLabels(
            printer, layout, int(labels.size()), start,
            [&](QPainter &painter, const QRectF &rect, int i) { DrawAssetLabel(painter, rect, labels[i]); },
            progress.PageProgress());
    };
    qvl::PreviewReport(p.screen, job);
}

} // namespace qpx
