// Scrolling the asset grid over a large list: the grid reads cells from the data set as it
// paints, so attaching it and going from the first to the last row costs what is on screen,
// not what is loaded.
//
//   bench_grid_scroll [ROWS]          (default 100000; offscreen platform unless told otherwise)
//
// Fills a TClientDataSet with the asset record's 102 fields (rows appended straight into a
// RowStore, as the packet decoder does), attaches it to a TDBGrid set up and drawn as the
// asset screen does it, shows it at 1200x800 and measures: first paint, Last() + paint,
// PageDown from the first row to the last with a paint after every page (total, pages,
// worst step), and the process's resident memory around the attach.
#include "ProcStatus.h"
#include "asset/AssetRecord.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataPacket.h"
#include "qvl/data/DataSource.h"
#include "qvl/data/Field.h"
#include "qvl/data/RowStore.h"
#include "qvl/ui/TDBGrid.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPixmap>
#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The LL makes the product 64-bit, which appendCell needs: its largest offset, 4999 days, is
// 431,913,600,000 ms and would not fit an int.
constexpr qint64 DayMs = 24 * 3600 * 1000LL;

// Reading leaves the timer running, so one timer can give an intermediate and a final time, as the
// scroll loop in main does with its step timer.
double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

const char *const kItems[] = {"Notebook Dell Latitude 5420",
                              "Cadeira giratória presidente",
                              "Mesa de escritório em L",
                              "Empilhadeira elétrica 2,5 t",
                              "Servidor rack 2U",
                              "Ar-condicionado split 12.000 BTUs",
                              "Veículo utilitário Fiat Strada",
                              "Impressora multifuncional laser"};
const char *const kGroups[] = {"Móveis e utensílios", "Equipamentos de informática", "Veículos",
                               "Máquinas e equipamentos", "Instalações"};
const char *const kSuppliers[] = {"Kabum Comércio", "Móveis Paulista", "Auto Center Sul", "Refrigeração Brasil",
                                  "Papelaria Central"};

// The modulo wraps any row back into the list, whose length N is deduced from the array. Callers
// divide the row first to get runs of equal values: with row / 7, rows 0 to 6 share the first
// group, row 7 starts the second and row 35 is back at the first.
template <size_t N> std::string pick(const char *const (&list)[N], int row)
{
    return list[size_t(row) % N];
}

// Pads with zeros on the left up to width and never cuts: digits(42, 6) gives "000042", while a
// number longer than width comes back whole.
std::string digits(qint64 n, int width)
{
    std::string s = std::to_string(n);
    return s.size() < size_t(width) ? std::string(size_t(width) - s.size(), '0') + s : s;
}

// One string cell; an empty result is stored as null (STATUS and FORNECEDGRID come from
// their text handlers, as on the screen).
std::string textCell(const qvl::FieldDef &def, int row)
{
    const QString &n = def.name;
    std::string s;
    if (n == "STATUS" || n == "FORNECEDGRID" || n == "CDBEMPRINCIPAL" || n == "NMAGREGADO")
        return {};
    // Exact names must be tested before the CD prefix and the size fallbacks further down, or
    // those would take them first. IDTPIJURFORN and NRINSJURFORN both test row % 4 and have to
    // stay in step: row 4 gets "F" with the 11 digits 12345678904, row 5 gets "J" with the 14
    // digits 12345678000105.
    if (n == "CDEMPRESA")
        s = "01";
    else if (n == "CDBEMATIVO")
        s = digits(row + 1, 10);
    else if (n == "CDPATRIBEMATIVO")
        s = "PAT-" + digits(row + 1, 8);
    else if (n == "NMBEMATIVO")
        s = pick(kItems, row) + " nº " + std::to_string(row + 1);
    else if (n == "NMGRUPOBEM")
        s = pick(kGroups, row / 7);
    else if (n == "NMFANTFORN")
        s = pick(kSuppliers, row / 3);
    else if (n == "IDTPIJURFORN")
        s = row % 4 ? "J" : "F";
    else if (n == "NRINSJURFORN")
        s = row % 4 ? digits(12345678000100LL + row % 500, 14) : digits(12345678900LL + row % 500, 11);
    else if (n == "NRNOTAFISCBEM")
        s = std::to_string(100000 + row / 5);
    else if (n == "DSOBSBEMATIVO")
        s = row % 5 ? std::string() : "Bem recebido em perfeito estado, conferido pelo almoxarifado.";
    else if (n.startsWith("CD"))
        s = digits(row % 997 + 1, std::min(def.size, 6));
    else if (def.size <= 2)
        s = def.size == 1 ? (row % 2 ? "S" : "N") : "01";
    else
        s = n.toStdString() + " " + std::to_string(row % 50 + 1);
    // A size of 0 means no limit here, so such a field keeps its text whole.
    if (s.size() > size_t(def.size) && def.size > 0)
        s.resize(size_t(def.size)); // bytes, good enough for the generated ASCII fallbacks
    return s;
}

// Each case appends exactly one value or null per call, which keeps all columns at the same number
// of rows. There is no default, so a further field type needs its own case or its column would
// stay empty.
void appendCell(qvl::StoreColumn &col, const qvl::FieldDef &def, int row, qint64 baseMs)
{
    const QString &n = def.name;
    switch (def.type) {
    case qvl::FieldType::String: {
        const std::string s = textCell(def, row);
        if (s.empty())
            col.appendNull();
        else
            col.appendUtf8(s.data(), s.size());
        break;
    }
    // Amounts cycle but keep a fraction that a double holds exactly: row 3000 gives 111000 %
    // 100000 = 11000, hence 12000.25.
    case qvl::FieldType::Float:
        if (n.startsWith("VR"))
            col.appendDouble(1000.0 + (row * 37 % 100000) + 0.25);
        else if (n.startsWith("QT"))
            col.appendDouble(row % 120 + 1);
        else
            col.appendDouble(1.0);
        break;
    // DTBAIXAPARCBEMA is null in every row; DTBAIXATOTABEMA has a date only in rows 9, 19, 29 and
    // so on. Other dates advance one day per row and start over at row 5000.
    case qvl::FieldType::DateTime:
        if (n == "DTBAIXAPARCBEMA" || (n == "DTBAIXATOTABEMA" && row % 10 != 9))
            col.appendNull(); // one asset in ten is written off (grey row)
        else
            col.appendMsecs(baseMs + (row % 5000) * DayMs);
        break;
    case qvl::FieldType::Blob:
        col.appendNull();
        break;
    }
}

// Takes the definitions from the data set's own fields, so the packet's columns match it in order,
// type and size. The fields must therefore be defined before this is called.
qvl::DataPacket assetPacket(const qvl::TClientDataSet &cds, int rows)
{
    qvl::FieldDefs defs;
    for (const auto &f : cds.Fields())
        defs.append({f->FieldName(), f->DataType(), f->Size()});
    auto store = std::make_shared<qvl::RowStore>(defs);
    const qint64 baseMs = qvl::RowStore::toMsecs(QDateTime(QDate(2010, 1, 4), QTime(0, 0)));
    // Filled column by column, since each StoreColumn is appended to on its own; finishAppend
    // comes only once every column has its rows.
    for (int c = 0; c < defs.size(); ++c) {
        qvl::StoreColumn &col = store->appendColumn(c);
        for (int r = 0; r < rows; ++r)
            appendCell(col, defs[c], r, baseMs);
        col.shrink();
    }
    store->finishAppend();
    return {defs, store};
}

// Pending events go first, so that a queued resize or update is handled before the drawing. grab()
// then renders the widget before it returns, which puts the painting inside the caller's timing;
// the pixmap itself is dropped.
void paint(qvl::TDBGrid &grid)
{
    QCoreApplication::processEvents();
    (void)grid.grab();
}

// sendEvent runs the key handler before it returns, so the caller can time the move and read RecNo
// straight after. It does not take ownership, so the event may live on the stack.
void pageDown(qvl::TDBGrid &grid)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QCoreApplication::sendEvent(&grid, &press);
}

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QApplication is constructed, so the variable has to be
    // set before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Read after QApplication has removed the Qt options it knows from argv. Text that is not a
    // number makes atoi return 0, which is raised to one row.
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;

    qvl::TClientDataSet cdsBem;
    qpx::DefineAssetFields(cdsBem);
    qpx::InstallAssetTextHandlers(cdsBem);
    // The baseline is taken after Qt and the fields are set up, so their memory is not counted as
    // data.
    const qint64 rssStart = bench::statusKb("VmRSS:");

    QElapsedTimer t;
    t.start();
    const qvl::DataPacket packet = assetPacket(cdsBem, rows);
    const double generateMs = ms(t);
    t.restart();
    cdsBem.SetData(packet);
    const double loadMs = ms(t);
    const qint64 rssLoaded = bench::statusKb("VmRSS:");

    // Data set, source and grid are declared in this order so that they are destroyed in reverse,
    // the grid before what it reads from.
    qvl::TDataSource dtsBem;
    dtsBem.SetDataSet(&cdsBem);
    qvl::TDBGrid grid;
    // Columns and size are settled before the timer restarts, so the first paint figure covers
    // attaching, showing and drawing only.
    qpx::SetupAssetGrid(grid, cdsBem);
    grid.resize(1200, 800);

    t.restart();
    grid.setDataSource(&dtsBem);
    grid.show();
    paint(grid);
    const double firstPaintMs = ms(t);
    const qint64 rssAttached = bench::statusKb("VmRSS:");

    t.restart();
    cdsBem.Last();
    paint(grid);
    const double lastMs = ms(t);

    // Going back to the first row and painting it happens before the total starts, so neither
    // counts as scrolling.
    cdsBem.First();
    paint(grid);
    int pages = 0;
    double worstMs = 0, moveMs = 0;
    QElapsedTimer total;
    total.start();
    while (cdsBem.RecNo() < cdsBem.RecordCount()) {
        const int before = cdsBem.RecNo();
        QElapsedTimer step;
        step.start();
        pageDown(grid);
        // The step timer is read twice: here for the key press alone, then after the paint for the
        // whole step. A 2 ms move and a 5 ms paint add 2 to moveMs and offer 7 to worstMs.
        moveMs += ms(step);
        paint(grid);
        worstMs = std::max(worstMs, ms(step));
        ++pages;
        // Without this check, a key press that moves nothing would keep the loop running forever.
        if (cdsBem.RecNo() == before) {
            std::fprintf(stderr, "bench_grid_scroll: PageDown stopped at row %d\n", before);
            return 1;
        }
    }
    const double scrollMs = ms(total);
    const qint64 rssScrolled = bench::statusKb("VmRSS:");

    const double storeMb = double(cdsBem.Store()->memoryBytes()) / (1024.0 * 1024.0);
    std::printf("asset grid, %d rows x %d fields, %dx%d (%s)\n", cdsBem.RecordCount(), cdsBem.FieldCount(),
                grid.width(), grid.height(), qPrintable(QGuiApplication::platformName()));
    std::printf("  %-40s %10.1f ms\n", "generate rows (RowStore appenders)", generateMs);
    std::printf("  %-40s %10.1f ms\n", "SetData", loadMs);
    std::printf("  %-40s %10.1f ms\n", "attach + first paint", firstPaintMs);
    std::printf("  %-40s %10.1f ms\n", "Last() + paint", lastMs);
    // With no page turned, the divisor becomes 1 instead of 0.
    std::printf("  %-40s %10.1f ms  (%d pages, %.2f ms/page, worst %.1f ms)\n", "PageDown first -> last, paint each",
                scrollMs, pages, scrollMs / std::max(pages, 1), worstMs);
    std::printf("  %-40s %10.1f ms\n", "  of which moving the record (PageDown)", moveMs);
    std::printf("memory (VmRSS)\n");
    std::printf("  %-40s %10.1f MB\n", "data set rows (RowStore::memoryBytes)", storeMb);
    std::printf("  %-40s %10.1f MB\n", "before load", rssStart / 1024.0);
    // Each increase is against the stage before, not the baseline: readings of 100, 180 and 195 MB
    // print +80 and then +15.
    std::printf("  %-40s %10.1f MB  (+%.1f)\n", "loaded, no grid", rssLoaded / 1024.0, (rssLoaded - rssStart) / 1024.0);
    std::printf("  %-40s %10.1f MB  (+%.1f)\n", "grid attached, first paint", rssAttached / 1024.0,
                (rssAttached - rssLoaded) / 1024.0);
    std::printf("  %-40s %10.1f MB  (+%.1f)\n", "after scrolling to the end", rssScrolled / 1024.0,
                (rssScrolled - rssAttached) / 1024.0);
    return 0;
}
