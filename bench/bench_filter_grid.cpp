// From the filter's "Confirmar" to the asset list painted in the grid, through the real screens.
//
//   bench_filter_grid [--pg] [--all] [N ...]   (default 10000 100000; offscreen unless told otherwise)
//
// Fills a company of N assets (SQLite in a temporary folder, or the PostgreSQL database of
// QPX_PG_DSN with --pg), starts a real qpx-server, opens the asset screen as the host does
// (Initialize, IniProc, the operator's session), types the company and leaves its panel: the
// real filter opens, and the bench presses its Confirmar (with its defaults, or with --all every
// situation and location ticked, the whole company) and times, best of a few runs:
//   confirm:  the click until the filter has closed and the list is loaded (the screen's
//             whole reaction: GetBem, the load, the current asset's page and details);
//   painted:  until the grid has painted its first page of rows after that;
// beside the same GetBem call loaded into a bare data set with the record's fields
// (bench::loadAssets), the floor for the screen, and prints the ratios.
#include "AssetScreenBench.h"
#include "asset/TfrmManutBem.h"
#include "batch/TfrmFiltroCadastroBem.h"
#include "module/Exports.h"
#include "qvl/core/Interaction.h"
#include "qvl/ui/TCustomEdit.h"
#include "qvl/ui/TDBGrid.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <algorithm>

namespace {

using bench::die;

constexpr int Runs = 3;

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Forwards everything to the production dialogs but runs the filter itself: shows it, presses
// Confirmar and notes when.
class ConfirmingInteraction final : public bench::ForwardingInteraction {
public:
    using ForwardingInteraction::ForwardingInteraction;

    int message(QWidget *parent, const QString &text, qvl::MsgType type, int buttons) override
    {
        die("unexpected message: " + text);
        return m_real.message(parent, text, type, buttons);
    }
    int execModal(QDialog *dialog) override
    {
        auto *confirm = dialog->findChild<QAbstractButton *>(QStringLiteral("sbtConfirma"));
        if (!confirm)
            die("the filter has no sbtConfirma");
        // Pressed from inside the dialog's own modal loop, once it is up, as a user would.
        QTimer::singleShot(0, confirm, [this, dialog, confirm] {
            if (wholeCompany) {
                for (const char *box : {"chkAtivo", "chkBaixado", "chkAtivoLocado", "chkAtivoDisponivel"}) {
                    if (auto *b = dialog->findChild<QAbstractButton *>(QString::fromLatin1(box)))
                        b->setChecked(true);
                    else
                        die(QStringLiteral("the filter has no %1").arg(QString::fromLatin1(box)));
                }
            }
            clicked.start();
            confirm->click();
        });
        const int r = m_real.execModal(dialog);
        return r;
    }

    QElapsedTimer clicked;
    bool wholeCompany = false; // written-off and allocated assets too
};

struct Times {
    double confirm = 0, painted = 0, floor = 0;
};

Times measure(const QString &company, qvl::TDBGrid *grid, qvl::TCustomEdit *med, ConfirmingInteraction &ui,
              qvl::TNetConnection &net)
{
    Times best;
    for (int run = 0; run < Runs; ++run) {
        // The closed filter gives the window back (the offscreen platform does not on its own).
        QApplication::setActiveWindow(grid->window());
        // Entering the company panel closes the list; leaving it opens the filter.
        ui.clicked.invalidate();
        med->setFocus();
        QCoreApplication::processEvents();
        med->clear();
        QTest::keyClicks(med, company);
        grid->setFocus(); // the panel's exit opens the filter, which ui confirms
        const double confirm = msSince(ui.clicked);
        if (!ui.clicked.isValid())
            die("leaving the company opened no filter");
        if (grid->model()->rowCount() == 0)
            die(QStringLiteral("the grid is empty after the filter (%1 rows loaded)")
                    .arg(frmManutBem->findChild<qvl::TClientDataSet *>(QStringLiteral("cdsBem"))->RecordCount()));
        QCoreApplication::processEvents();
        grid->viewport()->repaint();
        const double painted = msSince(ui.clicked);

        QElapsedTimer t;
        t.start();
        // The same eleven values the filter handed to the screen.
        QString f[11] = {stCdBemA, stCdFilial, stGrupoBem,   stCentCusto,  stDtIni,      stDtFin,
                         stDataT,  stSituacao, stFornecedor, stNotaFiscal, stStatusLocal};
        const QVariant answer =
            net.call("GetBem", company, qvl::rpc::Ref(f[0]), qvl::rpc::Ref(f[1]), qvl::rpc::Ref(f[2]),
                     qvl::rpc::Ref(f[3]), qvl::rpc::Ref(f[4]), qvl::rpc::Ref(f[5]), qvl::rpc::Ref(f[6]),
                     qvl::rpc::Ref(f[7]), qvl::rpc::Ref(f[8]), qvl::rpc::Ref(f[9]), qvl::rpc::Ref(f[10]));
        if (qvl::IsServerError(answer))
            die("GetBem: " + qvl::ToServerError(answer).message);
        qvl::TClientDataSet cds;
        bench::declareAssetFields(cds);
        cds.SetData(qvl::Consiste::CheckResultServ(answer, true, 0));
        const double floor = msSince(t);
        if (cds.RecordCount() != grid->model()->rowCount())
            die(QStringLiteral("the screen listed %1 assets, the same call %2")
                    .arg(grid->model()->rowCount())
                    .arg(cds.RecordCount()));

        best.confirm = run == 0 ? confirm : std::min(best.confirm, confirm);
        best.painted = run == 0 ? painted : std::min(best.painted, painted);
        best.floor = run == 0 ? floor : std::min(best.floor, floor);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> sizes;
    bool pg = false, wholeCompany = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--pg"))
            pg = true;
        else if (a == QLatin1String("--all"))
            wholeCompany = true;
        else if (a.toInt() > 0)
            sizes << a.toInt();
        else
            die("usage: bench_filter_grid [--pg] [--all] [N ...]");
    }
    if (sizes.isEmpty())
        sizes = {10000, 100000};

    ConfirmingInteraction ui(qvl::Interaction());
    ui.wholeCompany = wholeCompany;
    bench::AssetScreenBench session(pg);
    const QStringList companies = session.fill(sizes, 90);
    QWidget *screen = session.open(ui);
    qvl::TNetConnection &net = session.net;
    auto *grid = screen->findChild<qvl::TDBGrid *>(QStringLiteral("dbgPadrao"));
    auto *med = screen->findChild<qvl::TCustomEdit *>(QStringLiteral("medEmpresa"));
    if (!grid || !med)
        die("the asset screen has no dbgPadrao or medEmpresa");

    std::printf("%s: from Confirmar to the list (best of %d), %s\n", pg ? "PostgreSQL" : "SQLite", Runs,
                wholeCompany ? "every asset of the company" : "the filter's defaults (active, available)");
    std::printf("  %8s %14s %14s %16s %10s\n", "assets", "confirm (ms)", "painted (ms)", "GetBem+load (ms)",
                "painted/floor");
    for (int i = 0; i < sizes.size(); ++i) {
        const Times t = measure(companies[i], grid, med, ui, net);
        std::printf("  %8d %14.0f %14.0f %16.0f %10.2f\n", sizes[i], t.confirm, t.painted, t.floor,
                    t.painted / t.floor);
    }
    return 0;
}
