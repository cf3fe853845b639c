// Export of a grid to CSV and XLSX: what a spreadsheet reads back, the interactive command,
// and no half-written file.
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/export/GridExport.h"
#include "qvl/ui/TDBGrid.h"
#include "support/ReadBack.h"
#include "support/ScriptedInteraction.h"
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qvl;

namespace {

// A grid over a small data set whose fields each bring out one side of the export. Of the nine
// fields the blob and the invisible one are left out, so the sheet's columns A to G are CODE,
// NAME, COST, RATE, QTY, DATE and FLAG.
struct ExportFixture : ::testing::Test {
    // Data set, source and grid are declared in order of dependence: destruction runs backwards,
    // so the grid goes before the source and the source before the data.
    TClientDataSet cds;
    TDataSource src;
    TDBGrid grid;
    QTemporaryDir dir;

    void SetUp() override
    {
        InstallGridExportMenu();
        InstallGridExportMenu(); // once is enough: the menu below has each item once
        cds.AddField("CODE", FieldType::String, 10)->SetDisplayLabel("Código");
        cds.AddField("NAME", FieldType::String, 60)->SetDisplayLabel("Descrição");
        // COST, RATE and QTY get no label, so their headings are expected to be the field names.
        cds.AddField("COST", FieldType::Float)->SetDisplayFormat("#,##0.00");
        cds.AddField("RATE", FieldType::Float)->SetDisplayFormat("#,##0.00%");
        cds.AddField("QTY", FieldType::Float);
        cds.AddField("DATE", FieldType::DateTime)->SetDisplayLabel("Aquisição");
        cds.AddField("FLAG", FieldType::String, 1)->SetDisplayLabel("Usado");
        cds.AddField("PHOTO", FieldType::Blob);
        cds.AddField("SECRET", FieldType::String, 5)->SetVisible(false);
        // The export must give this text and not the stored letter: S becomes Sim, and whatever
        // else is stored becomes Não.
        cds.FieldByName("FLAG")->OnGetText = [](TField &f, QString &text, bool) {
            text = f.AsString() == u"S" ? QStringLiteral("Sim") : QStringLiteral("Não");
        };
        cds.CreateDataSet();
        // The first row has the separator and quotes inside a text, the second has fractions, and
        // the third leaves its numbers and date unset.
        add("0001", "Torno CNC; eixo \"X\"", 1234567.891, 10, 3, QDate(2024, 3, 15), "S");
        add("0002", "Cadeira giratória", 0.5, 12.5, 1.25, QDate(1999, 12, 31), "N");
        add("0003", "", 0, 0, 0, QDate(), "N");
        cds.MergeChangeLog();
        cds.First();
        src.SetDataSet(&cds);
        grid.setDataSource(&src);
        grid.resize(600, 300);
    }
    // A cost of 0 leaves COST, RATE and QTY unset, whatever rate and qty say, and an invalid date
    // leaves DATE unset. A stored zero therefore cannot be made with this helper.
    void add(const char *code, const char *name, double cost, double rate, double qty, QDate date, const char *flag)
    {
        cds.Append();
        cds.FieldByName("CODE")->SetAsString(QString::fromUtf8(code));
        cds.FieldByName("NAME")->SetAsString(QString::fromUtf8(name));
        if (cost != 0) {
            cds.FieldByName("COST")->SetAsFloat(cost);
            cds.FieldByName("RATE")->SetAsFloat(rate);
            cds.FieldByName("QTY")->SetAsFloat(qty);
        }
        // QDateTime takes the invalid QTime as midnight, so the value is a whole day: no time in
        // the CSV text and no fraction in the XLSX serial number.
        if (date.isValid())
            cds.FieldByName("DATE")->SetAsDateTime(QDateTime(date, QTime()));
        cds.FieldByName("FLAG")->SetAsString(QString::fromUtf8(flag));
        cds.FieldByName("SECRET")->SetAsString("x");
        cds.Post();
    }
    QString path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }
    // Hidden files are listed too, so that a temporary file with a leading dot does not escape the
    // check.
    QStringList leftovers() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(ExportFixture, CsvIsUtf8WithBomSemicolonsAndDecimalCommaAsShownColumns)
{
    // Columns count from 0 in field order, so 4 is QTY after CODE, NAME, COST and RATE.
    grid.setColumnHidden(4, true); // QTY hidden in the view: not exported
    // The export returns its error text; an empty string means success.
    ASSERT_EQ(ExportGridTo(grid, path("out.csv"), ExportFormat::Csv), QString());
    QFile f(path("out.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The three marker bytes must be there before mid(3) cuts them off, or the first heading would
    // lose its start.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5); // header, three rows, the empty piece after the last CR LF
    EXPECT_EQ(lines[0], QString::fromUtf8("Código;Descrição;COST;RATE;Aquisição;Usado"));
    // A text with a semicolon or quotes is quoted and its inner quotes doubled. Numbers take their
    // decimals from the display format but drop the thousands dots and the percent sign:
    // 1234567.891 gives 1234567,89 and RATE 10 gives 10,00.
    EXPECT_EQ(lines[1], QString::fromUtf8("0001;\"Torno CNC; eixo \"\"X\"\"\";1234567,89;10,00;15/03/2024;Sim"));
    EXPECT_EQ(lines[2], QString::fromUtf8("0002;Cadeira giratória;0,50;12,50;31/12/1999;Não"));
    EXPECT_EQ(lines[3], QString::fromUtf8("0003;;;;;Não")); // empty values stay empty
    EXPECT_EQ(lines[4], QString());
}

TEST_F(ExportFixture, XlsxHasTypedCellsFormatsAndAFrozenHeader)
{
    ASSERT_EQ(ExportGridTo(grid, path("out.xlsx"), ExportFormat::Xlsx), QString());
    const readback::XlsxSheet s = readback::ReadXlsx(path("out.xlsx"));
    // A2 is the first cell that scrolls, so row 1 stays in view.
    EXPECT_EQ(s.frozenPane, "A2");
    // The header and three records; record n therefore stands in sheet row n + 1.
    EXPECT_EQ(s.rows, 4);
    EXPECT_EQ(s.cells["A1"].text, QString::fromUtf8("Código"));
    EXPECT_TRUE(s.cells["A1"].bold);
    EXPECT_EQ(s.cells["B2"].text, QString::fromUtf8("Torno CNC; eixo \"X\""));
    EXPECT_EQ(s.cells["B2"].type, "inlineStr");
    EXPECT_EQ(s.cells["A2"].type, "inlineStr"); // codes stay text: leading zeros kept
    // Money: the number itself, shown with two decimals.
    EXPECT_EQ(s.cells["C2"].type, "");
    // The cell keeps all the decimals, unlike the CSV, and leaves the rounding to its format.
    EXPECT_DOUBLE_EQ(s.cells["C2"].text.toDouble(), 1234567.891);
    EXPECT_EQ(s.cells["C2"].format, "#,##0.00");
    // The percent sign is quoted because a bare one makes a spreadsheet multiply by 100, and 12.5
    // would show as 1250%.
    EXPECT_EQ(s.cells["D3"].format, "#,##0.00\"%\""); // 12,50% — not multiplied by 100
    EXPECT_DOUBLE_EQ(s.cells["D3"].text.toDouble(), 12.5);
    EXPECT_EQ(s.cells["E3"].format, "General");
    EXPECT_DOUBLE_EQ(s.cells["E3"].text.toDouble(), 1.25);
    // Dates: a serial day number with a date format (15/03/2024 is day 45366).
    EXPECT_EQ(s.cells["F2"].type, "");
    EXPECT_EQ(s.cells["F2"].text, "45366");
    EXPECT_EQ(s.cells["F2"].format, "dd/mm/yyyy");
    EXPECT_EQ(s.cells["G2"].text, "Sim");
    EXPECT_FALSE(s.cells.contains("C4")); // an empty value leaves the cell empty
    EXPECT_FALSE(s.cells.contains("H1")); // blob and invisible fields are not columns
}

// Text that a spreadsheet would run as a formula: quoted with a leading apostrophe in CSV, a
// plain string cell in XLSX; numbers (negative ones too) and dates as they were.
TEST_F(ExportFixture, TextThatLooksLikeAFormulaIsNeverRunAsOne)
{
    // name is what the record holds; csv is the whole field as the file must have it, with the
    // enclosing quotes and inner quotes doubled.
    const struct {
        const char *name, *csv;
    } cases[] = {
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+55 11 9999", "\"'+55 11 9999\""},
        {"-2+3", "\"'-2+3\""},
        {"@SUM(A1:A2)", "\"'@SUM(A1:A2)\""},
        {"\tcmd", "\"'\tcmd\""},
        {"\r=1", "\"'\r=1\""},
        {"Bem = torno", "Bem = torno"}, // only a leading sign counts
    };
    // Takes out the fixture's three records, so that the record number and the index in cases
    // agree.
    cds.EmptyDataSet();
    for (const auto &c : cases)
        add("C", c.name, -1234.5, 1, 1, QDate(2024, 3, 15), "N");
    cds.MergeChangeLog();
    ASSERT_EQ(ExportGridTo(grid, path("f.csv"), ExportFormat::Csv), QString());
    QFile f(path("f.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Splitting at the CR LF pair keeps the case with a lone carriage return in one piece.
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"));
    // Seven cases, the header and the empty piece after the last line break make 9.
    ASSERT_EQ(lines.size(), int(std::size(cases)) + 2);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[int(i) + 1],
                  QString::fromUtf8("C;%1;-1234,50;1,00;1;15/03/2024;Não").arg(QString::fromUtf8(cases[i].csv)))
            << cases[i].name;

    ASSERT_EQ(ExportGridTo(grid, path("f.xlsx"), ExportFormat::Xlsx), QString());
    const readback::XlsxSheet s = readback::ReadXlsx(path("f.xlsx"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Sheet rows count from 1 and the first is the header, so case 0 is in B2.
        const readback::XlsxCell cell = s.cells.value(QStringLiteral("B%1").arg(i + 2));
        EXPECT_EQ(cell.type, "inlineStr") << cases[i].name;
        // An XML parser turns a bare carriage return into a line feed, so only the escaped form
        // brings the character through.
        EXPECT_EQ(cell.text, QString::fromUtf8(cases[i].name).replace(QStringLiteral("\r"), QStringLiteral("_x000D_")))
            << cases[i].name; // the XML escape of a carriage return
    }
    EXPECT_EQ(s.cells.value("C2").type, "");
    EXPECT_DOUBLE_EQ(s.cells.value("C2").text.toDouble(), -1234.5);
    const QByteArray xml = readback::ZipEntry(path("f.xlsx"), "xl/worksheets/sheet1.xml");
    // Without this an entry that could not be read would pass both checks below.
    EXPECT_FALSE(xml.isEmpty());
    // The element may stand bare or with attributes, hence the two spellings looked for.
    EXPECT_FALSE(xml.contains("<f>")) << "no cell is a formula";
    EXPECT_FALSE(xml.contains("<f "));
}

TEST_F(ExportFixture, AFailedOrCancelledExportLeavesNoFileAndKeepsTheOldOne)
{
    // The folder does not exist, so the file cannot be created.
    const QString missing = dir.filePath("no/such/folder/out.xlsx");
    EXPECT_TRUE(ExportGridTo(grid, missing, ExportFormat::Xlsx).startsWith("Não foi possível gravar o arquivo"));
    EXPECT_TRUE(ExportGridTo(grid, dir.filePath("no/out.csv"), ExportFormat::Csv).startsWith("Não foi possível"));

    // Both formats run against the same data set, which grows each time: 4103 records in the first
    // round and 8203 in the second.
    for (ExportFormat format : {ExportFormat::Csv, ExportFormat::Xlsx}) {
        QFile old(path("old"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier file");
        old.close();
        // Enough rows for the progress to be asked, and the user cancels.
        cds.DisableControls();
        for (int i = 0; i < 4100; ++i)
            add("9", "n", 1, 1, 1, QDate(2020, 1, 1), "S");
        cds.EnableControls();
        ExportOptions options;
        options.format = format;
        int asked = 0;
        // The first call answers 1 < 2, go on; the second answers 2 < 2, stop. The export must
        // have begun by the time it is cancelled.
        options.progress = [&](int, int) { return ++asked < 2; };
        EXPECT_EQ(ExportModel(*grid.model(), path("old"), options),
                  QString::fromUtf8("Exportação cancelada; nenhum arquivo foi gravado."));
        // More than two would mean that the export went on asking after the no.
        EXPECT_EQ(asked, 2);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        // Holds only if the export leaves the target alone until the new content is complete.
        EXPECT_EQ(old.readAll(), "earlier file");
        old.close();
        EXPECT_EQ(leftovers(), QStringList{"old"}); // no temporary file left beside it
    }
}

TEST_F(ExportFixture, CommandAsksForTheFileAddsTheExtensionAndReports)
{
    ScriptedInteraction ui;
    // The name has no extension and the chosen filter is CSV, while the call below asks for XLSX:
    // the filter wins, and the file becomes lista.csv.
    ui.answerSaveFile(path("lista"), QString::fromUtf8("Texto separado por ponto e vírgula (*.csv)"));
    EXPECT_TRUE(ExportGrid(grid, nullptr, ExportFormat::Xlsx));
    EXPECT_TRUE(QFile::exists(path("lista.csv")));
    ASSERT_EQ(ui.saveDialogs().size(), 1);
    // The suggested name still follows the format the caller asked for, as the user has not chosen
    // yet.
    EXPECT_TRUE(ui.saveDialogs()[0].second.endsWith(".xlsx"));
    // The count is of records, without the header line.
    EXPECT_TRUE(ui.lastMessage().startsWith(QString::fromUtf8("Exportação concluída: 3 registro(s)")))
        << ui.lastMessage().toStdString();

    // Cancelled: nothing written, nothing said.
    ui.clear();
    // An empty file name plays the user closing the dialog without a choice.
    ui.answerSaveFile(QString());
    EXPECT_FALSE(ExportGrid(grid, nullptr));
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(ExportFixture, NothingToExportOrARecordBeingEditedIsRefusedBeforeAnyDialog)
{
    ScriptedInteraction ui;
    cds.Edit();
    EXPECT_FALSE(ExportGrid(grid));
    EXPECT_EQ(ui.lastMessage(), QString::fromUtf8("Grave ou cancele o registro em edição antes de exportar."));
    // The edit has to end first, or the next export would be refused for it and not for the lack
    // of records.
    cds.Cancel();
    cds.EmptyDataSet();
    EXPECT_FALSE(ExportGrid(grid));
    EXPECT_EQ(ui.lastMessage(), QString::fromUtf8("Não há registros para exportar."));
    // Checked once for both refusals: the user is not asked for a file name that would then go
    // unused.
    EXPECT_TRUE(ui.saveDialogs().isEmpty());
}

TEST_F(ExportFixture, EveryGridsContextMenuOffersBothExports)
{
    ScriptedInteraction ui;
    // The caller owns the menu that the grid makes.
    std::unique_ptr<QMenu> menu(grid.CreateContextMenu());
    ASSERT_TRUE(menu);
    // The actions are found by object name, so renaming one breaks this lookup even if its caption
    // stays the same.
    auto *xlsx = menu->findChild<QAction *>("mnuExportarXlsx");
    ASSERT_TRUE(xlsx);
    ASSERT_TRUE(menu->findChild<QAction *>("mnuExportarCsv"));
    // SetUp() installs the export menu twice, so an unguarded second call would show at least four
    // entries here.
    EXPECT_EQ(menu->actions().size(), 2);
    ui.answerSaveFile(path("menu.xlsx"));
    // trigger() runs the command before it returns, so the file can be read in the next line.
    xlsx->trigger();
    EXPECT_EQ(readback::ReadXlsx(path("menu.xlsx")).rows, 4);
}

} // namespace
