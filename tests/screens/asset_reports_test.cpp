// The asset screen's printed outputs and exports, read back as their users' tools read them:
// the register listing through the print preview to PDF (pdftotext), the labels' QR codes
// scanned from the rendered pages (zbarimg), the asset list exported from the tool bar.
#include "AssetScreenFixture.h"
#include "qvl/ui/TSpeedButton.h"
#include "reports/TfrmEtiquetas.h"
#include "support/ReadBack.h"
#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

namespace qpx::test {
namespace {

// Runs the print, label, asset sheet and export commands of the asset screen and checks the files
// they produce, along with when the commands are enabled. A test opens a company, queues its
// answers on a ScriptedInteraction, starts the command and then reads the PDF or workbook from its
// own temporary directory. The answers have to be queued first, because the dialogs open and close
// while the command is still running. The database comes from one script and is shared by the
// suite, so rows changed by one test are seen by later ones.
class AssetReportsScreen : public AssetScreen {
protected:
    // Hides the base class's set-up so that this suite runs on its own data; the totals, codes and
    // row counts expected below depend on that script.
    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(setUpSuiteOn("asset_reports.sql")); }
    qvl::TSpeedButton *button(const char *name) const { return find<qvl::TSpeedButton>(name); }
    // The test framework builds a new fixture for each test, so each gets an empty directory,
    // which is deleted with the fixture.
    QTemporaryDir dir;
};

TEST_F(AssetReportsScreen, ListingPreviewPrintsHeadersGroupsAndTotalsToTheCent)
{
    // The write-off date has to be stored before the company is opened, so that the list is loaded
    // with it; the check for one "Parcial" row relies on this.
    exec("UPDATE BEMATIVO SET DTBAIXAPARCBEMA = '2024-06-30' WHERE CDBEMATIVO = '0000000004'");
    ASSERT_NO_FATAL_FAILURE(openCompany("01"));
    ASSERT_TRUE(button("sbtImprimir")->isEnabled());
    ASSERT_TRUE(find<QAction>("mnuListagem")->isEnabled());
    ScriptedInteraction ui;
    const QString pdf = dir.filePath("lista.pdf");
    int previewPages = 0;
    // Runs while Click() below is waiting on the preview. The orientation is read from the
    // dialog's own printer, then the same dialog is printed to the file and its page count handed
    // back through previewPages.
    ui.answerModal([&](QDialog *d) {
        EXPECT_EQ(d->objectName(), "dlgVisualizar");
        EXPECT_EQ(qobject_cast<QPrintPreviewDialog *>(d)->printer()->pageLayout().orientation(),
                  QPageLayout::Landscape);
        return readback::PrintPreviewToPdf(d, pdf, &previewPages);
    });
    button("sbtImprimir")->Click();
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    ASSERT_EQ(readback::PdfPages(pdf), 1);
    EXPECT_EQ(previewPages, 1); // the preview shows what is printed
    // A4 on its side in points of 1/72 inch: 297 mm is about 842 and 210 mm about 595.
    EXPECT_TRUE(readback::PdfPageSize(pdf).startsWith("842 x 595 pts")) << readback::PdfPageSize(pdf).toStdString();
    const QString text = readback::PdfText(pdf);
    for (const char *expected :
         {"Relação de Bens", "Empresa: 01 - Metalúrgica Teste Ltda — CNPJ: 11.222.333/0001-81", "Filtro: todos os bens",
          "Operador: TESTE", "Página 1 de 1", "Grupo: 000001 - Máquinas", "Grupo: 000002 - Móveis", "15/03/2024",
          "12.345,67", "1.000.000,01", "0001 - Matriz"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // Subtotals and the grand total, each column summed in cents.
    const QRegularExpression subtotal1(QString::fromUtf8(
        "Subtotal do grupo \\(2 bens\\)\\s+1\\.012\\.345,68\\s+251\\.000,43\\s+761\\.346,25\\s+2\\.000,20\\s+1\\.010\\.345,48"));
    // The gaps between columns are matched as any run of white space, since the extracted text
    // pads them by position.
    const QRegularExpression subtotal2(
        QString::fromUtf8("Subtotal do grupo \\(3 bens\\)\\s+460,55\\s+45,06\\s+405,49\\s+90,12\\s+360,43"));
    // The grand total is the sum of both subtotals: 1.012.345,68 + 460,55 = 1.012.806,23 in the
    // first column and 1.010.345,48 + 360,43 = 1.010.705,91 in the last. An error of one cent in
    // any column breaks the match.
    const QRegularExpression total(QString::fromUtf8(
        "Total geral \\(5 bens\\)\\s+1\\.012\\.806,23\\s+251\\.045,49\\s+761\\.751,74\\s+2\\.090,32\\s+1\\.010\\.705,91"));
    EXPECT_TRUE(subtotal1.match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(subtotal2.match(text).hasMatch());
    EXPECT_TRUE(total.match(text).hasMatch());
    // Each asset's situation: the one partly written off says so, the others are in use.
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("MOV-011.*Parcial"))), 1) << text.toStdString();
    // Five assets less the partly written off one leave four. The word boundaries keep longer
    // words that contain "Ativo" out of the count.
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("\\bAtivo\\b"))), 4) << text.toStdString();
    // A name wider than its column is cut with "…" and does not run into the next column.
    EXPECT_TRUE(text.contains(QString::fromUtf8("Centro de usinagem")));
    // These words are the end of the long name, so finding them would mean that it was printed
    // past the cut.
    EXPECT_FALSE(text.contains(QString::fromUtf8("sessenta posições")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("…")));
    const QRectF group = readback::PdfWordBox(pdf, QStringLiteral("000001"), 1);
    EXPECT_FALSE(group.isEmpty());
}

TEST_F(AssetReportsScreen, PreviewSavesAPdfAndAListWithoutAssetsCannotBePrinted)
{
    ASSERT_NO_FATAL_FAILURE(openCompany("01"));
    ScriptedInteraction ui;
    // Given without an extension on purpose: the save has to add it, and the file is read back
    // below as salvo.pdf.
    const QString pdf = dir.filePath("salvo");
    // Queued before the preview opens, because the save action asks for the file name from inside
    // that dialog.
    ui.answerSaveFile(pdf);
    ui.answerModal([&](QDialog *d) {
        auto *save = d->findChild<QAction *>("mnuSalvarPdf");
        // An ASSERT cannot be used here, since it returns void and this lambda returns an int;
        // hence the expectation followed by a null check.
        EXPECT_NE(save, nullptr);
        if (save)
            save->trigger();
        // Closes the preview without printing, so the PDF can come from the save action alone.
        return int(QDialog::Rejected);
    });
    button("sbtImprimir")->Click();
    EXPECT_EQ(readback::PdfPages(pdf + ".pdf"), 1);
    EXPECT_TRUE(readback::PdfText(pdf + ".pdf").contains("Total geral (5 bens)"));
    // Hidden files are listed too, so a leftover working file or a second copy without the
    // extension would fail the test.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"salvo.pdf"});

    // This company has no assets, so there is nothing to list or label and the commands must be
    // off.
    ASSERT_NO_FATAL_FAILURE(openCompany("08"));
    EXPECT_FALSE(button("sbtImprimir")->isEnabled());
    EXPECT_FALSE(button("sbtEtiquetas")->isEnabled());
    EXPECT_FALSE(find<QAction>("mnuEtiquetas")->isEnabled());
}

TEST_F(AssetReportsScreen, LabelsCarryQrCodesOfThePatrimonyCodesFromTheChosenPosition)
{
    ASSERT_NO_FATAL_FAILURE(openCompany("01"));
    ASSERT_TRUE(button("sbtEtiquetas")->isEnabled());
    ScriptedInteraction ui;
    // The button opens two dialogs in turn: this answer fills in the label options, and the one
    // queued after it handles the preview.
    ui.answerModal([](QDialog *d) {
        auto *form = qobject_cast<TfrmEtiquetas *>(d);
        EXPECT_NE(form, nullptr);
        form->cbxModelo->setCurrentIndex(0); // A4, 3 × 7 of 63,5 × 38,1 mm
        form->rbtTodos->setChecked(true);
        form->speInicio->setValue(5); // the second label of the second row
        return int(QDialog::Accepted);
    });
    const QString pdf = dir.filePath("etiquetas.pdf");
    ui.answerModal([&](QDialog *d) { return readback::PrintPreviewToPdf(d, pdf); });
    button("sbtEtiquetas")->Click();
    // Of the five assets, one has no patrimony code. It is reported in this message instead of
    // getting an empty label, which leaves four codes to scan.
    EXPECT_EQ(ui.lastMessage(), QString::fromUtf8("1 bem(ns) sem código de patrimônio ficaram sem etiqueta."));
    ASSERT_EQ(readback::PdfPages(pdf), 1);
    EXPECT_TRUE(readback::PdfPageSize(pdf).startsWith("595 x 842 pts")) << readback::PdfPageSize(pdf).toStdString();
    const QList<QStringList> codes = readback::PdfQrCodes(pdf);
    ASSERT_EQ(codes.size(), 1);
    QStringList found = codes[0];
    // The order in which codes are found on the page is not what is tested here, so both lists are
    // compared sorted; placement is checked further down.
    found.sort();
    EXPECT_EQ(found, (QStringList{"MOV-010", "MOV-011", "PAT-001", "PAT-002"}));
    // The labels follow the list from position 5 on (row 2, column 2 of the 3 × 7 sheet):
    // each code is printed inside the rectangle of its own label.
    const qvl::TLabelLayout sheet = qvl::TLabelLayout::Standard().first();
    // Label positions count from 0 here but from 1 in the dialog, so its 5 becomes 4: one full row
    // of three labels and one more, which is row 2, column 2.
    int position = 4;
    for (int row = 0; row < cdsBem()->RecordCount(); ++row) {
        const QString code = find<qvl::TDBGrid>("dbgPadrao")->CellText(row, "CDPATRIBEMATIVO").trimmed();
        if (code.isEmpty())
            continue;
        // The position advances just for assets with a code, so a skipped asset leaves no gap on
        // the sheet.
        const QRectF label = sheet.LabelRect(position++);
        // The printed word and the label rectangle must be in the same units and share an origin
        // for the containment check to mean anything.
        const QRectF word = readback::PdfWordBox(pdf, code);
        EXPECT_TRUE(label.contains(word)) << code.toStdString() << " at " << word.left() << "," << word.top();
    }
    // Four labels starting at 4 end at 8. This also catches a loop that checked fewer labels than
    // expected, for example because the grid gave blank codes.
    EXPECT_EQ(position, 8);
}

TEST_F(AssetReportsScreen, ThermalLayoutPrintsOneLabelPerPageOfItsOwnSize)
{
    ASSERT_NO_FATAL_FAILURE(openCompany("01"));
    ASSERT_NO_FATAL_FAILURE(goToAsset("0000000002"));
    ScriptedInteraction ui;
    ui.answerModal([](QDialog *d) {
        auto *form = qobject_cast<TfrmEtiquetas *>(d);
        form->cbxModelo->setCurrentIndex(form->cbxModelo->count() - 1);
        // With one label to a page there is no partly used sheet, so a starting position has no
        // meaning for this layout.
        EXPECT_FALSE(form->speInicio->isEnabled());
        return int(QDialog::Accepted); // the current asset only
    });
    const QString pdf = dir.filePath("termica.pdf");
    ui.answerModal([&](QDialog *d) { return readback::PrintPreviewToPdf(d, pdf); });
    button("sbtEtiquetas")->Click();
    ASSERT_EQ(readback::PdfPages(pdf), 1);
    // The page is as large as the label itself: 170 x 113 points is about 60 x 40 mm.
    EXPECT_TRUE(readback::PdfPageSize(pdf).startsWith("170 x 113 pts")) << readback::PdfPageSize(pdf).toStdString();
    const QList<QStringList> codes = readback::PdfQrCodes(pdf, 600);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes[0], QStringList{"PAT-002"});
}

TEST_F(AssetReportsScreen, ToolBarExportWritesTheAssetListAsShown)
{
    ASSERT_NO_FATAL_FAILURE(openCompany("01"));
    ASSERT_TRUE(button("sbtExportar")->isEnabled());
    ScriptedInteraction ui;
    const QString xlsx = dir.filePath("bens.xlsx");
    ui.answerSaveFile(xlsx);
    button("sbtExportar")->Click();
    const readback::XlsxSheet sheet = readback::ReadXlsx(xlsx);
    EXPECT_EQ(sheet.rows, 6); // the header and five assets
    // A2 is the first cell below the header, so row 1 stays in view while the assets scroll.
    EXPECT_EQ(sheet.frozenPane, "A2");
    // Every shown column's caption heads the sheet, in the grid's order.
    auto *grid = find<qvl::TDBGrid>("dbgPadrao");
    // Hidden columns are not exported, so the sheet's columns are fewer than the model's whenever
    // the grid hides some; this count says how many headings to read.
    int shown = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            ++shown;
    QStringList captions;
    // Builds the cell name from one letter, A1 for the first column and B1 for the second, which
    // reaches as far as Z, or 26 shown columns.
    for (int c = 0; c < shown; ++c)
        captions << sheet.cells.value(QString(QChar(u'A' + c)) + "1").text;
    QStringList expected;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            expected << grid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions, expected);
}

TEST_F(AssetReportsScreen, AssetSheetPrintsEveryPageDetailsAndPhotoOfTheCurrentAsset)
{
    // The picture is made in memory, encoded as PNG and stored through a hexadecimal literal, so
    // the test needs no image file.
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    exec(QStringLiteral("INSERT INTO FOTOBEM (CDEMPRESA, CDBEMATIVO, NRSEQFOTOBEM, FGFOTOBEM, IDAJUSFOTO)"
                        " VALUES ('01', '0000000001', '00001', X'%1', 'N')")
             .arg(QString::fromLatin1(png.toHex())));
    // Opened after the photo is inserted, so that the asset is loaded with it.
    ASSERT_NO_FATAL_FAILURE(openCompany("01"));
    ASSERT_NO_FATAL_FAILURE(goToAsset("0000000001"));
    ASSERT_TRUE(button("sbtFicha")->isEnabled());
    auto *item = find<QAction>("mnuFicha");
    ASSERT_TRUE(item->isEnabled());
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    EXPECT_TRUE(button("sbtFicha")->toolTip().contains("Ctrl+Shift+P")) << button("sbtFicha")->toolTip().toStdString();

    ScriptedInteraction ui;
    const QString pdf = dir.filePath("ficha.pdf");
    int previewPages = 0;
    ui.answerModal([&](QDialog *d) {
        EXPECT_EQ(d->objectName(), "dlgVisualizar");
        EXPECT_EQ(qobject_cast<QPrintPreviewDialog *>(d)->printer()->pageLayout().orientation(), QPageLayout::Portrait);
        return readback::PrintPreviewToPdf(d, pdf, &previewPages);
    });
    // The first sheet is started from the menu item and the second from the tool bar button, so
    // both ways in are covered.
    item->trigger();
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    const int pages = readback::PdfPages(pdf);
    // Fonts can move the break, so one or two pages are accepted, but the preview and the printed
    // file must agree on the number.
    EXPECT_TRUE(pages == 1 || pages == 2) << pages;
    EXPECT_EQ(previewPages, pages);
    EXPECT_TRUE(readback::PdfPageSize(pdf).startsWith("595 x 842 pts")) << readback::PdfPageSize(pdf).toStdString();
    EXPECT_GE(readback::PdfImageCount(pdf), 1);
    // pdftotext gives the "fi" ligature as it is drawn.
    const QString text = readback::PdfText(pdf).replace(QChar(0xFB01), QStringLiteral("fi")).simplified();
    // Captions as on the screen's pages, values in Brazilian formats, details of each register.
    for (const char *expected : {"Ficha do Bem",
                                 "Empresa: 01 - Metalúrgica Teste Ltda — CNPJ: 11.222.333/0001-81",
                                 "Bem: 0000000001 — Patrimônio: PAT-001 — Torno mecânico",
                                 "Operador: TESTE",
                                 "Formulário",
                                 "Identificação",
                                 "Nome do Bem: Torno mecânico",
                                 "Código do Patrimônio: PAT-001",
                                 "Data de Aquisição: 15/03/2024",
                                 "Grupo de Bem: 000001 - Máquinas",
                                 "Valor Aquisição: 12.345,67",
                                 "Valor Depreciado: 1.000,10",
                                 "Dados Complementares",
                                 "Filial: 0001 - Matriz",
                                 "Depreciação",
                                 "Observação sobre o bem",
                                 "Nrº Bem: 0000000001",
                                 "Instalado no galpão 2, ao lado da prensa.",
                                 "Especificações",
                                 "SN-77421",
                                 "1230101",
                                 "62,50",
                                 "37,50",
                                 "1.481,48",
                                 "Parcelas para Apropriação — 01 ICMS",
                                 "04/2024",
                                 "30,86",
                                 "05/2024",
                                 "30,87",
                                 "01/07/2024",
                                 "30/09/2024",
                                 "Parada para reforma"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("Sem foto"));
    EXPECT_TRUE(text.contains(QStringLiteral("Página 1 de %1").arg(pages)));

    // An asset without photo or details: the sheet says so and still prints.
    ASSERT_NO_FATAL_FAILURE(goToAsset("0000000003"));
    // A second file name keeps the first sheet from being read again if this print fails.
    const QString bare = dir.filePath("ficha-mesa.pdf");
    ui.answerModal([&](QDialog *d) { return readback::PrintPreviewToPdf(d, bare); });
    button("sbtFicha")->Click();
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_LE(readback::PdfPages(bare), 2);
    const QString bareText = readback::PdfText(bare).replace(QChar(0xFB01), QStringLiteral("fi")).simplified();
    for (const char *expected : {"Bem: 0000000003 — Patrimônio: MOV-010 — Mesa de reunião", "Sem foto",
                                 "O bem não tem foto cadastrada.", "Nenhum registro.", "Valor Aquisição: 0,05"})
        EXPECT_TRUE(bareText.contains(QString::fromUtf8(expected))) << expected << "\n" << bareText.toStdString();
    // This serial number belongs to the asset printed before; finding it here would mean that its
    // details were carried over.
    EXPECT_FALSE(bareText.contains("SN-77421"));
    // Removes the photo row again, since the database outlives this test.
    exec("DELETE FROM FOTOBEM");
}

// The sheet prints what is stored: not while the asset is being edited.
TEST_F(AssetReportsScreen, AssetSheetIsOffWhileTheAssetIsEdited)
{
    ASSERT_NO_FATAL_FAILURE(openCompany("01"));
    ASSERT_TRUE(button("sbtFicha")->isEnabled());
    ScriptedInteraction ui;
    button("sbtAlterar")->Click();
    // The check below means nothing unless the edit really began, so the test stops here if it did
    // not.
    ASSERT_EQ(cdsBem()->State(), qvl::DataSetState::Edit);
    EXPECT_FALSE(button("sbtFicha")->isEnabled());
    EXPECT_FALSE(find<QAction>("mnuFicha")->isEnabled());
    // Cancelling returns to the stored record, and the command must come back without the company
    // being opened again.
    button("sbtCancelar")->Click();
    EXPECT_TRUE(button("sbtFicha")->isEnabled());
    ASSERT_NO_FATAL_FAILURE(openCompany("08"));
    EXPECT_FALSE(button("sbtFicha")->isEnabled());
}

} // namespace
} // namespace qpx::test
