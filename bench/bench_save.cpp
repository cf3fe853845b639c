// One asset's save ("Gravar") through the real asset screen: the round trips it costs and its time.
//
//   bench_save [--pg] [--saves K] [N ...]   (default 1000 10000; offscreen unless told otherwise)
//
// Fills a company of N assets (SQLite in a temporary folder, or the PostgreSQL database of
// QPX_PG_DSN with --pg), starts a real qpx-server, opens the asset screen as the host does and
// lists the whole company through the real filter. Then K times (default 10): the next asset of
// the list, Alterar, a new name typed into dbeNmBem, Gravar. It counts the HTTP requests the
// client sends for each save (a JSON-RPC batch is one; the GET that opens a connection counts
// too) and names their methods, and prints the median and worst time from the click to the
// record back in browse state.
#include "AssetScreenBench.h"
#include "asset/TfrmManutBem.h"
#include "module/Exports.h"
#include "qvl/core/Interaction.h"
#include "qvl/ui/TCustomEdit.h"
#include "qvl/ui/TDBGrid.h"
#include "qvl/ui/TPageControl.h"
#include "qvl/ui/TTabSheet.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMap>
#include <QTest>
#include <QTimer>
#include <algorithm>

namespace {

using bench::die;

// A question is answered yes (the generated values may ask to go on); any other message is a
// failure of the bench. The filter is confirmed with every asset ticked.
class SavingInteraction final : public bench::ForwardingInteraction {
public:
    using ForwardingInteraction::ForwardingInteraction;

    int message(QWidget *, const QString &text, qvl::MsgType, int buttons) override
    {
        if (buttons != qvl::mbYesNo)
            die("unexpected message: " + text);
        ++questions;
        return qvl::mrYes;
    }
    int execModal(QDialog *dialog) override
    {
        auto *confirm = dialog->findChild<QAbstractButton *>(QStringLiteral("sbtConfirma"));
        if (!confirm)
            die("the filter has no sbtConfirma");
        QTimer::singleShot(0, confirm, [dialog, confirm] {
            for (const char *box : {"chkAtivo", "chkBaixado", "chkAtivoLocado", "chkAtivoDisponivel"})
                if (auto *b = dialog->findChild<QAbstractButton *>(QString::fromLatin1(box)))
                    b->setChecked(true);
            confirm->click();
        });
        return m_real.execModal(dialog);
    }

    int questions = 0;
};

// The methods of one request's body: one name, or a batch's names joined by '+'.
QString methodsOf(const QByteArray &body)
{
    if (body.isEmpty())
        return QStringLiteral("(connect)");
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const auto name = [](const QJsonObject &o) {
        const QString m = o.value(QLatin1String("method")).toString();
        return m.mid(m.lastIndexOf(QLatin1Char('.')) + 1);
    };
    if (doc.isObject())
        return name(doc.object());
    QStringList names;
    for (const QJsonValue &v : doc.array())
        names << name(v.toObject());
    return QLatin1Char('[') + names.join(QLatin1Char('+')) + QLatin1Char(']');
}

struct Figures {
    QVector<double> ms;
    QVector<int> trips;
    QMap<QString, int> methods; // over all saves
};

template <class T> T *child(QWidget *screen, const char *name)
{
    T *w = screen->findChild<T *>(QString::fromLatin1(name));
    if (!w)
        die(QStringLiteral("the asset screen has no %1").arg(QString::fromLatin1(name)));
    return w;
}

Figures measure(QWidget *screen, int saves)
{
    auto *cds = child<qvl::TClientDataSet>(screen, "cdsBem");
    auto *pages = child<qvl::TPageControl>(screen, "pgcPadrao");
    auto *name = child<QLineEdit>(screen, "dbeNmBem");
    auto *alter = child<QWidget>(screen, "sbtAlterar");
    auto *save = child<QWidget>(screen, "sbtGravar");
    pages->SetActivePage(child<qvl::TTabSheet>(screen, "tshFormulario"));
    QCoreApplication::processEvents();
    Figures out;
    QStringList sent;
    qvl::TNetConnection::SetRequestObserver([&sent](const QByteArray &body) { sent << methodsOf(body); });
    cds->First();
    for (int i = 0; i < saves; ++i) {
        // A written-off asset cannot be altered.
        while (!cds->Eof() && !cds->FieldByName(QStringLiteral("DTBAIXATOTABEMA"))->IsNull())
            cds->Next();
        if (cds->Eof())
            die("the list has too few assets that are not written off");
        const QString asset = cds->FieldByName(QStringLiteral("CDBEMATIVO"))->AsString();
        QTest::mouseClick(alter, Qt::LeftButton);
        QCoreApplication::processEvents();
        if (cds->State() != qvl::DataSetState::Edit)
            die("Alterar did not begin an edit of " + asset);
        name->setFocus(Qt::OtherFocusReason);
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Bem gravado pela medida %1").arg(i));
        QCoreApplication::processEvents();
        sent.clear();
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(save, Qt::LeftButton);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents();
        if (cds->State() != qvl::DataSetState::Browse)
            die("the save of " + asset + " left the record being edited");
        if (cds->FieldByName(QStringLiteral("CDBEMATIVO"))->AsString() != asset)
            die("the saved asset " + asset + " is no longer the current one");
        out.ms << ms;
        out.trips << int(sent.size());
        if (i == 0 && qEnvironmentVariableIsSet("QPX_BENCH_TRACE"))
            std::printf("           first save: %s\n", qPrintable(sent.join(QLatin1Char(' '))));
        for (const QString &m : sent)
            ++out.methods[m];
        cds->Next();
    }
    qvl::TNetConnection::SetRequestObserver({});
    return out;
}

template <class T> T median(QVector<T> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> sizes;
    bool pg = false;
    int saves = 10;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--pg"))
            pg = true;
        else if (a == QLatin1String("--saves") && i + 1 < argc)
            saves = std::max(1, QString::fromLocal8Bit(argv[++i]).toInt());
        else if (a.toInt() > 0)
            sizes << a.toInt();
        else
            die("usage: bench_save [--pg] [--saves K] [N ...]");
    }
    if (sizes.isEmpty())
        sizes = {1000, 10000};

    SavingInteraction ui(qvl::Interaction());
    bench::AssetScreenBench session(pg);
    const QStringList companies = session.fill(sizes, 80);
    QWidget *screen = session.open(ui);
    QMainWindow &host = session.host;
    auto *med = child<qvl::TCustomEdit>(screen, "medEmpresa");
    auto *grid = child<qvl::TDBGrid>(screen, "dbgPadrao");

    std::printf("%s: one asset's name changed and saved through the screen, %d saves a size\n",
                pg ? "PostgreSQL" : "SQLite", saves);
    std::printf("  %8s %12s %12s %14s %14s\n", "assets", "trips (med)", "trips (max)", "median (ms)", "worst (ms)");
    for (int i = 0; i < sizes.size(); ++i) {
        QApplication::setActiveWindow(&host);
        med->setFocus();
        QCoreApplication::processEvents();
        med->clear();
        QTest::keyClicks(med, companies[i]);
        grid->setFocus(); // the panel's exit opens the filter, which ui confirms
        QCoreApplication::processEvents();
        if (grid->model()->rowCount() < saves)
            die(QStringLiteral("the list holds %1 assets").arg(grid->model()->rowCount()));
        const Figures f = measure(screen, saves);
        std::printf("  %8d %12d %12d %14.1f %14.1f\n", sizes[i], median(f.trips),
                    *std::max_element(f.trips.begin(), f.trips.end()), median(f.ms),
                    *std::max_element(f.ms.begin(), f.ms.end()));
        QStringList calls;
        for (auto it = f.methods.cbegin(); it != f.methods.cend(); ++it)
            calls << QStringLiteral("%1 ×%2").arg(it.key()).arg(double(it.value()) / saves, 0, 'g', 3);
        std::printf("           requests a save: %s\n", qPrintable(calls.join(QStringLiteral(", "))));
    }
    return 0;
}
