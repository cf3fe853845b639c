/*
 * Runs the depreciation of one company's month on the server, simulated or stored, and shows the
 * assets, totals, errors and chart that follow from it. A command first goes through checkCompany,
 * which reloads the months when the company changed, then settles its month and calls the server.
 * runMonth loads the answer into cdsResultado, from which showResult derives the totals and the
 * chart. Two connections share the work: netFechamento carries the long calls, netProgresso the
 * progress polled meanwhile and the short ones. m_loadedCompany remembers the company last loaded
 * and decides whether its months are fetched again.
 */
#include "close/TfrmCalculoMensal.h"
#include "ui_TfrmCalculoMensal.h"

#include "close/CloseFigures.h"
#include "rights/CompanyRights.h"
#include "shared/EntryPoints.h"
#include "shared/ModuleVariables.h"
#include "shared/TaxFilesStart.h"
#include "validation/CompanyLookup.h"

#include "qvl/core/Abort.h"
#include "qvl/core/Interaction.h"
#include "qvl/core/Quorvel.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/export/GridExport.h"
#include "qvl/net/NetConnection.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Messages.h"
#include "wire/Methods.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QKeyEvent>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QValueAxis>

using qvl::Consiste::CheckResultServ;
using qvl::Consiste::MensErro;
namespace method = qpx::wire::method;

// Q_INIT_RESOURCE has to be expanded outside any namespace, hence a global function instead of a
// line in the constructor or in the unnamed namespace below. It keeps the resource registered even
// when the code is linked from a static library.
static void initCloseResources()
{
    Q_INIT_RESOURCE(close);
}

namespace {

const QString kMoney = QStringLiteral("#,##0.00");

// Returns the new field so that the caller can go on setting it up in the same statement, as
// declareData does with SetVisible and OnGetText.
qvl::TField *str(qvl::TDataSet *ds, const char *name, int size, const QString &label)
{
    qvl::TField *f = ds->AddField(QString::fromLatin1(name), qvl::FieldType::String, size);
    f->SetDisplayLabel(label);
    return f;
}

qvl::TField *money(qvl::TDataSet *ds, const char *name, const QString &label)
{
    qvl::TField *f = ds->AddField(QString::fromLatin1(name), qvl::FieldType::Float);
    f->SetDisplayLabel(label);
    f->SetDisplayFormat(kMoney);
    return f;
}

// The object name is more than a label: attach builds the data source's name from it, so it needs
// a three-letter prefix.
qvl::TClientDataSet *dataSet(QObject *owner, const char *name)
{
    auto *ds = new qvl::TClientDataSet(owner);
    ds->setObjectName(QString::fromLatin1(name));
    return ds;
}

void attach(QObject *owner, qvl::TDBGrid *grid, qvl::TDataSet *ds)
{
    auto *source = new qvl::TDataSource(owner);
    // mid(3) drops the "cds" prefix: "cdsErros" gives "dtsErros".
    source->setObjectName(QStringLiteral("dts") + ds->objectName().mid(3));
    source->SetDataSet(ds);
    grid->setDataSource(source);
}

void connectTo(qvl::TNetConnection *net)
{
    net->ServerName = QStringLiteral("QPX00200.rdmBem");
    net->ThrowException = false;
    // Host and port are read when the connection is about to open, not when the screen is built,
    // so a later change of either one still reaches the next connect.
    net->BeforeConnect = [](qvl::TNetConnection &c) {
        c.Host = qvl::Quorvel::WebURL();
        c.Port = qvl::Quorvel::WebPort();
    };
}

} // namespace

TfrmCalculoMensal::TfrmCalculoMensal(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::TfrmCalculoMensal>())
{
    // Comes first because a ":/" path of this resource can only be read once the resource is
    // registered.
    initCloseResources();
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmCalculoMensal"));
    setWindowTitle(QStringLiteral("Cálculo Mensal de Depreciação"));
    msgPadrao = new qvl::TMessages(this);
    msgPadrao->setObjectName(QStringLiteral("msgPadrao"));
    msgPadrao->LoadFromResource(QStringLiteral(":/qpx00204/CalculoMensal.msg"));

    // The run holds its connection until it answers; the progress is asked on another one.
    netFechamento = new qvl::TNetConnection(this);
    netFechamento->setObjectName(QStringLiteral("netFechamento"));
    connectTo(netFechamento);
    netFechamento->ReadTimeoutSec = 3600; // a large register's month takes minutes
    netProgresso = new qvl::TNetConnection(this);
    netProgresso->setObjectName(QStringLiteral("netProgresso"));
    connectTo(netProgresso);
    m_poll = new QTimer(this);
    m_poll->setObjectName(QStringLiteral("tmrProgresso"));
    m_poll->setInterval(250);
    connect(m_poll, &QTimer::timeout, this, [this] { pollProgress(); });

    m_companies = std::make_unique<qpx::CompanyLookup>(this);
    qvl::InstallGridExportMenu();
    // The order matters: wire hands out the data source of m_companies, created above, and
    // clearResult opens the data sets that declareData creates.
    declareData();
    wire();
    clearResult();
}

TfrmCalculoMensal::~TfrmCalculoMensal()
{
    // The global pointer is cleared only if it still names this screen; one opened later keeps its
    // own entry.
    if (frmCalculoMensal == this)
        frmCalculoMensal = nullptr;
}

// Declares the fields by hand so that the data sets can be opened empty before the server has
// answered. The names are the ones showResult, errorsFromGrid and btnEstornarClick look up with
// FieldByName, so a renamed field must be changed there too.
void TfrmCalculoMensal::declareData()
{
    cdsResultado = dataSet(this, "cdsResultado");
    // Hidden in the result grid but still needed in the row: errorsFromGrid copies it into the
    // error list, where it is shown.
    str(cdsResultado, "CDBEMATIVO", 10, QStringLiteral("Bem"))->SetVisible(false);
    str(cdsResultado, "CDPATRIBEMATIVO", 20, QStringLiteral("Patrimônio"));
    str(cdsResultado, "NMBEMATIVO", 60, QStringLiteral("Nome"));
    str(cdsResultado, "CDGRUPOBEM", 6, QStringLiteral("Grupo"));
    str(cdsResultado, "NMGRUPOBEM", 50, QStringLiteral("Grupo"));
    str(cdsResultado, "CDFILIAL", 4, QStringLiteral("Filial"));
    str(cdsResultado, "CDCENTCUST", 4, QStringLiteral("C. Custo"));
    const struct {
        const char *situation, *quota, *accumulated, *remaining, *book;
    } books[] = {{.situation = "IDSITCONT",
                  .quota = "VRQUOTACONT",
                  .accumulated = "VRACUMCONT",
                  .remaining = "VRFALTACONT",
                  .book = "contábil"},
                 {.situation = "IDSITFISC",
                  .quota = "VRQUOTAFISC",
                  .accumulated = "VRACUMFISC",
                  .remaining = "VRFALTAFISC",
                  .book = "fiscal"}};
    for (const auto &b : books) {
        const QString book = QString::fromUtf8(b.book);
        // Only the displayed text changes; the field keeps its one-letter code. A stored "S" is
        // shown as "Suspenso".
        str(cdsResultado, b.situation, 1, QStringLiteral("Situação ") + book)->OnGetText =
            [](qvl::TField &f, QString &text, bool) { text = qpx::close::SituationText(f.AsString()); };
        money(cdsResultado, b.quota, QStringLiteral("Quota ") + book);
        money(cdsResultado, b.accumulated, QStringLiteral("Acumulado ") + book);
        money(cdsResultado, b.remaining, QStringLiteral("Saldo ") + book);
    }
    str(cdsResultado, "DSERRO", 250, QStringLiteral("Erros"));

    cdsTotaisGrupo = dataSet(this, "cdsTotaisGrupo");
    str(cdsTotaisGrupo, "CDGRUPOBEM", 6, QStringLiteral("Grupo"));
    str(cdsTotaisGrupo, "NMGRUPOBEM", 50, QStringLiteral("Nome"));
    cdsTotaisCentro = dataSet(this, "cdsTotaisCentro");
    str(cdsTotaisCentro, "CDCENTCUST", 4, QStringLiteral("Centro de custo do bem"));
    // Both data sets get the same three figures under the same names, which lets one fill function
    // in showResult serve them both.
    for (qvl::TClientDataSet *ds : {cdsTotaisGrupo, cdsTotaisCentro}) {
        ds->AddField(QStringLiteral("QTBENS"), qvl::FieldType::Float)->SetDisplayLabel(QStringLiteral("Bens"));
        money(ds, "VRQUOTACONT", QStringLiteral("Quota contábil"));
        money(ds, "VRQUOTAFISC", QStringLiteral("Quota fiscal"));
    }

    // Filled from two sources: the server's stored errors after a real run, or errorsFromGrid
    // after a simulation. Both must fit these fields.
    cdsErros = dataSet(this, "cdsErros");
    cdsErros->AddField(QStringLiteral("NRERRO"), qvl::FieldType::Float)->SetDisplayLabel(QStringLiteral("Nº"));
    str(cdsErros, "CDBEMATIVO", 10, QStringLiteral("Bem"));
    str(cdsErros, "CDPATRIBEMATIVO", 20, QStringLiteral("Patrimônio"));
    str(cdsErros, "DSERRO", 250, QStringLiteral("Erro"));

    cdsFechamentos = dataSet(this, "cdsFechamentos");
    // Shown as MM/yyyy but kept as a date, which btnEstornarClick reads back to name the month to
    // reverse.
    cdsFechamentos->AddField(QStringLiteral("DTCOMPETENCIA"), qvl::FieldType::DateTime)->OnGetText =
        [](qvl::TField &f, QString &text, bool) { text = qpx::close::CompetenceText(f.AsDateTime().date()); };
    for (const char *count : {"QTBENS", "QTDEPRECIADOS", "QTERROS"})
        cdsFechamentos->AddField(QString::fromLatin1(count), qvl::FieldType::Float);
    for (const char *total : {"VRTOTALCONT", "VRTOTALFISC", "VRAPROPCIAP"})
        money(cdsFechamentos, total, {});
    cdsFechamentos->AddField(QStringLiteral("VRCOEFCIAP"), qvl::FieldType::Float)
        ->SetDisplayFormat(QStringLiteral("#,##0.0000"));
    cdsFechamentos->AddField(QStringLiteral("DTOPERACAO"), qvl::FieldType::DateTime);
    str(cdsFechamentos, "CDOPERADOR", 12, {});

    attach(this, ui->grdResultado, cdsResultado);
    attach(this, ui->grdTotaisGrupo, cdsTotaisGrupo);
    attach(this, ui->grdTotaisCentro, cdsTotaisCentro);
    attach(this, ui->grdErros, cdsErros);
    attach(this, ui->grdFechamentos, cdsFechamentos);
}

void TfrmCalculoMensal::wire()
{
    ui->btpEmpresa->SetAssociate(ui->medEmpresa);
    ui->btpEmpresa->setDataSource(m_companies->dtsPesqEmpresa);
    ui->btpEmpresa->OnBeforePesq = [this] { m_companies->OpenList(); };
    ui->btpEmpresa->OnAfterPesq = [this] {
        ui->medEmpresa->setText(m_companies->ChosenCode());
        // Forgetting the loaded company makes checkCompany fetch the months again even when the
        // same company was picked.
        m_loadedCompany.clear();
        checkCompany();
    };
    ui->edtNmEmpresa->setColor(QStringLiteral("clBtnFace"));
    ui->medEmpresa->OnExit = [this] { medEmpresaExit(); };
    // While the typed code differs from the loaded company, the name shown would belong to another
    // one, so it is cleared. Typing the loaded code again leaves name and buttons as they are.
    ui->medEmpresa->OnChange = [this] {
        if (qvl::Consiste::Ajusta(ui->medEmpresa->text(), 2) != m_loadedCompany) {
            ui->edtNmEmpresa->clear();
            updateEnabling({}); // the server decides until the company is checked
        }
    };
    const struct {
        QPushButton *button;
        void (TfrmCalculoMensal::*handler)();
    } commands[] = {{.button = ui->btnSimular, .handler = &TfrmCalculoMensal::btnSimularClick},
                    {.button = ui->btnCalcular, .handler = &TfrmCalculoMensal::btnCalcularClick},
                    {.button = ui->btnEstornar, .handler = &TfrmCalculoMensal::btnEstornarClick},
                    {.button = ui->btnExportarLanctos, .handler = &TfrmCalculoMensal::btnExportarLanctosClick},
                    {.button = ui->btnArquivosFiscais, .handler = &TfrmCalculoMensal::btnArquivosFiscaisClick}};
    for (const auto &c : commands) {
        // Copied out of the table because commands is a local array: the lambda outlives wire, and
        // a reference to c would dangle at the first click.
        const auto handler = c.handler;
        connect(c.button, &QPushButton::clicked, this, [this, handler] { qvl::RunEvent([&] { (this->*handler)(); }); });
    }
    ui->pgcResultado->setCurrentWidget(ui->tshResultado);
}

void TfrmCalculoMensal::keyPressEvent(QKeyEvent *e)
{
    // Enter moves to the next field, as on the register screens; a focused button takes Enter
    // itself (autoDefault) and clicks.
    QWidget *focus = QApplication::focusWidget();
    // Shift is left out of the excluded modifiers on purpose: Shift+Enter also counts and moves
    // backwards below.
    const bool enter = (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
                       !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // Limited to line edits inside this screen and to the setting read by EnterMovesFocus; any
    // other key or focus falls through to QWidget.
    if (enter && focus && isAncestorOf(focus) && qobject_cast<QLineEdit *>(focus) &&
        qvl::TfrmPadraoGrid::EnterMovesFocus()) {
        e->accept();
        focusNextPrevChild(!(e->modifiers() & Qt::ShiftModifier));
        return;
    }
    QWidget::keyPressEvent(e);
}

// The trimmed text is the form sent to the server and compared with m_loadedCompany, so callers
// should use this and not read the edit themselves.
QString TfrmCalculoMensal::company() const
{
    return ui->medEmpresa->text().trimmed();
}

// --- Company and month -----------------------------------------------------------------------

void TfrmCalculoMensal::FocusCompany()
{
    ui->medEmpresa->setFocus();
}

void TfrmCalculoMensal::medEmpresaExit()
{
    if (company().isEmpty())
        return; // asked for when a command needs it
    checkCompany();
}

// Validates the code and applies the rights on each call, but clears the results and loads the
// months only when the company changed. A second command on the same company therefore keeps the
// month the user typed.
void TfrmCalculoMensal::checkCompany()
{
    m_companies->Validate(ui->medEmpresa, ui->edtNmEmpresa, msgPadrao->Msg(QStringLiteral("EMP_N_CAD")),
                          msgPadrao->Msg(QStringLiteral("EMP_INV")));
    updateEnabling(company());
    if (company() == m_loadedCompany)
        return;
    clearResult();
    loadMonths();
    // Set last, so that a failure in loadMonths leaves the company unmarked and the next check
    // tries again.
    m_loadedCompany = company();
}

// Called with the validated company by checkCompany, and with an empty one while the code is being
// edited.
void TfrmCalculoMensal::updateEnabling(const QString &checkedCompany)
{
    // All five are enabled first, so that a button disabled for the previous company does not stay
    // so for the next one.
    for (QPushButton *b :
         {ui->btnSimular, ui->btnCalcular, ui->btnEstornar, ui->btnExportarLanctos, ui->btnArquivosFiscais})
        b->setEnabled(true);
    // Simulating and exporting share the right 'C'; the other three buttons each have a letter of
    // their own.
    qpx::CompanyRights::Apply(*netProgresso, checkedCompany,
                              {{ui->btnSimular, 'C'},
                               {ui->btnCalcular, 'F'},
                               {ui->btnEstornar, 'R'},
                               {ui->btnExportarLanctos, 'C'},
                               {ui->btnArquivosFiscais, 'T'}});
}

void TfrmCalculoMensal::loadMonths()
{
    qvl::BusyGuard busy(this, qvl::saCursor);
    // Kept in a local until the list has loaded too: if the second call fails, the month field is
    // not touched. On success it replaces whatever the user had typed there.
    const QString next = CheckResultServ(netProgresso->call(method::GetProxCompetencia, company())).toString();
    cdsFechamentos->SetData(CheckResultServ(netProgresso->call(method::GetFechamento, company())));
    ui->medCompetencia->setText(next);
}

// Returns only a valid month. The callers use the result unchecked, relying on MensErro with true
// to end the event.
QDate TfrmCalculoMensal::checkCompetence()
{
    const QDate month = qpx::close::ParseCompetence(ui->medCompetencia->EditText());
    if (!month.isValid()) {
        // The focus moves before the message because nothing after MensErro is reached.
        ui->medCompetencia->setFocus();
        MensErro(msgPadrao->Msg(QStringLiteral("COMPET_INV")), true);
    }
    return month;
}

// --- Running a month -------------------------------------------------------------------------

void TfrmCalculoMensal::clearResult()
{
    // On the first call, from the constructor, the data sets are still closed and are created;
    // later calls only empty them. showResult and errorsFromGrid append, so they depend on this
    // having run.
    for (qvl::TClientDataSet *ds : {cdsResultado, cdsTotaisGrupo, cdsTotaisCentro, cdsErros}) {
        if (ds->Active())
            ds->EmptyDataSet();
        else
            ds->CreateDataSet();
    }
    // Opened if need be but never emptied here: the list of closed months belongs to the company,
    // not to the last run, and is replaced by loadMonths.
    if (!cdsFechamentos->Active())
        cdsFechamentos->CreateDataSet();
    ui->pbProgresso->setFormat(QString());
    ui->pbProgresso->setMaxValue(1);
    ui->pbProgresso->setProgress(0);
    ui->chtQuotaGrupo->setChart(new QChart);
}

// Carries both kinds of run: store picks the server method, the wording and the source of the
// errors. Old results go first, so a run that fails leaves empty grids and not the figures of an
// earlier month.
void TfrmCalculoMensal::runMonth(bool store, const QDate &month)
{
    const QString competence = qpx::close::CompetenceText(month);
    clearResult();
    QVariant answer;
    ui->pbProgresso->setFormat(QStringLiteral("%v de %m bens"));
    {
        qvl::BusyGuard busy(this, qvl::saPanel);
        qvl::ShowAviStep(store ? QStringLiteral("Calculando a depreciação de %1...").arg(competence)
                               : QStringLiteral("Simulando a depreciação de %1...").arg(competence));
        m_poll->start();
        // Stops the timer however the block is left, including by an exception from the call;
        // otherwise the polling would go on after the run.
        struct StopPolling {
            QTimer *timer;
            ~StopPolling() { timer->stop(); }
        } stop{m_poll};
        answer = netFechamento->callWaiting(store ? method::CalculaFechamento : method::SimulaFechamento, company(),
                                            competence);
    }
    // Checked only after the block has closed, so the busy panel is gone and the polling has
    // stopped before an error is reported.
    cdsResultado->SetData(CheckResultServ(answer));
    // The last poll may lag behind the end of the run, so the bar is set from the rows received:
    // 120 rows show "120 de 120 bens". With no rows the maximum stays 1 and the bar empty.
    ui->pbProgresso->setMaxValue(qMax(1, cdsResultado->RecordCount()));
    ui->pbProgresso->setProgress(cdsResultado->RecordCount());
    // A stored run reads its errors back from the server; a simulation takes them from the rows
    // just loaded.
    if (store)
        cdsErros->SetData(CheckResultServ(netProgresso->call(method::GetErroFechamento, company(), competence)));
    else
        errorsFromGrid();
    showResult();
}

// Runs from the timer while runMonth waits for its answer, which is why it uses netProgresso. It
// catches everything because an exception must not escape a slot into Qt's event loop.
void TfrmCalculoMensal::pollProgress()
{
    // Best effort: a missed answer only leaves the bar where it was.
    try {
        const QVariant answer = netProgresso->call(method::GetProgressoFechamento, company());
        const QVariantList p = answer.toList();
        // Elements 1 and 2 are read below, so a shorter or empty answer is skipped. With 40 and
        // 120 there, the bar stands at 40 of 120.
        if (p.size() < 3)
            return;
        ui->pbProgresso->setMaxValue(qMax(1, p[2].toInt()));
        ui->pbProgresso->setProgress(p[1].toInt());
    } catch (...) {
    }
}

// Builds the error list of a simulation from the DSERRO texts in the result. Expects cdsErros open
// and empty, as clearResult leaves it.
void TfrmCalculoMensal::errorsFromGrid()
{
    int n = 0;
    cdsResultado->DisableControls();
    for (cdsResultado->First(); !cdsResultado->Eof(); cdsResultado->Next()) {
        const QString errors = cdsResultado->FieldByName(QStringLiteral("DSERRO"))->AsString();
        if (errors.isEmpty())
            continue;
        cdsErros->Append();
        // Counts the rows with an error, not the grid rows: errors in rows 3 and 7 become numbers
        // 1 and 2.
        cdsErros->FieldByName(QStringLiteral("NRERRO"))->SetAsFloat(++n);
        for (const char *f : {"CDBEMATIVO", "CDPATRIBEMATIVO", "DSERRO"})
            cdsErros->FieldByName(QString::fromLatin1(f))
                ->SetAsString(cdsResultado->FieldByName(QString::fromLatin1(f))->AsString());
        cdsErros->Post();
    }
    cdsResultado->First();
    cdsResultado->EnableControls();
    // Makes the appended rows the data set's base data, so that they do not count as pending
    // edits.
    cdsErros->MergeChangeLog();
    cdsErros->First();
}

// Reads the result rows once into plain structs, then derives both total grids and the chart from
// them. Runs once per month run, after clearResult has emptied the total grids, because fill only
// appends.
void TfrmCalculoMensal::showResult()
{
    QVector<qpx::close::AssetMonth> rows;
    cdsResultado->DisableControls();
    for (cdsResultado->First(); !cdsResultado->Eof(); cdsResultado->Next()) {
        auto text = [this](const char *f) { return cdsResultado->FieldByName(QString::fromLatin1(f))->AsString(); };
        auto value = [this](const char *f) { return cdsResultado->FieldByName(QString::fromLatin1(f))->AsFloat(); };
        rows.append({.group = text("CDGRUPOBEM"),
                     .groupName = text("NMGRUPOBEM"),
                     .centre = text("CDCENTCUST"),
                     .quotaCont = value("VRQUOTACONT"),
                     .quotaFisc = value("VRQUOTAFISC")});
    }
    cdsResultado->First();
    cdsResultado->EnableControls();

    // The centre totals have no name field, so they pass nullptr and that column is skipped.
    auto fill = [](qvl::TClientDataSet *ds, const char *codeField, const char *nameField,
                   const QVector<qpx::close::Total> &totals) {
        for (const qpx::close::Total &t : totals) {
            ds->Append();
            ds->FieldByName(QString::fromLatin1(codeField))->SetAsString(t.code);
            if (nameField)
                ds->FieldByName(QString::fromLatin1(nameField))->SetAsString(t.name);
            ds->FieldByName(QStringLiteral("QTBENS"))->SetAsFloat(t.assets);
            ds->FieldByName(QStringLiteral("VRQUOTACONT"))->SetAsFloat(t.quotaCont);
            ds->FieldByName(QStringLiteral("VRQUOTAFISC"))->SetAsFloat(t.quotaFisc);
            ds->Post();
        }
        ds->MergeChangeLog();
        ds->First();
    };
    const QVector<qpx::close::Total> groups = qpx::close::TotalsByGroup(rows);
    fill(cdsTotaisGrupo, "CDGRUPOBEM", "NMGRUPOBEM", groups);
    fill(cdsTotaisCentro, "CDCENTCUST", nullptr, qpx::close::TotalsByCentre(rows));

    auto *set = new QBarSet(QStringLiteral("Quota contábil"));
    QStringList categories;
    // Values and labels are added in the same pass because a bar is matched to its category by
    // position. A group without a name is labelled with its code.
    for (const qpx::close::Total &t : groups) {
        *set << t.quotaCont;
        categories << (t.name.isEmpty() ? t.code : t.name);
    }
    auto *series = new QBarSeries;
    series->setObjectName(QStringLiteral("serQuotaGrupo"));
    series->append(set);
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Quota contábil do mês por grupo"));
    // The series has to be in the chart, and each axis added to it, before attachAxis can link
    // them.
    chart->addSeries(series);
    auto *axisX = new QBarCategoryAxis;
    axisX->append(categories);
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    auto *axisY = new QValueAxis;
    axisY->setLabelFormat(QStringLiteral("%.2f"));
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);
    chart->legend()->setVisible(false);
    ui->chtQuotaGrupo->setChart(chart); // the view owns it and drops the one before
}

// Needs no confirmation and does not reload the months, unlike btnCalcularClick: it passes false,
// so runMonth calls SimulaFechamento.
void TfrmCalculoMensal::btnSimularClick()
{
    checkCompany();
    const QDate month = checkCompetence();
    runMonth(false, month);
    qvl::Interaction().message(this,
                               msgPadrao->Msg(QStringLiteral("SIMUL_OK"))
                                   .arg(qpx::close::CompetenceText(month))
                                   .arg(cdsResultado->RecordCount()),
                               qvl::MsgType::Information, qvl::mbOK);
}

void TfrmCalculoMensal::btnCalcularClick()
{
    checkCompany();
    const QDate month = checkCompetence();
    // Fixed before the run because loadMonths overwrites the month field with the next one to run;
    // the closing message must still name the month just calculated.
    const QString competence = qpx::close::CompetenceText(month);
    // No is the default answer, so a stray Enter does not start a stored run.
    if (qvl::Interaction().question(this, msgPadrao->Msg(QStringLiteral("CONF_CALC")).arg(competence, company()),
                                    qvl::MsgType::Confirmation, qvl::mbYesNo, qvl::mrNo) != qvl::mrYes)
        return;
    runMonth(true, month);
    loadMonths(); // the months closed and the next one to run
    qvl::Interaction().message(this,
                               msgPadrao->Msg(QStringLiteral("CALC_OK"))
                                   .arg(competence)
                                   .arg(cdsResultado->RecordCount())
                                   .arg(cdsErros->RecordCount()),
                               qvl::MsgType::Information, qvl::mbOK);
}

// Reverses the newest closed month in the list and ignores the month typed in the field, so the
// user cannot choose an older one here.
void TfrmCalculoMensal::btnEstornarClick()
{
    checkCompany();
    loadMonths(); // another workstation may have closed a month since
    // Checked before First, since an empty list has no row from which to read the month.
    if (cdsFechamentos->IsEmpty())
        MensErro(msgPadrao->Msg(QStringLiteral("SEM_FECHAMENTO")), true);
    cdsFechamentos->First(); // newest first
    const QString competence =
        qpx::close::CompetenceText(cdsFechamentos->FieldByName(QStringLiteral("DTCOMPETENCIA"))->AsDateTime().date());
    if (qvl::Interaction().question(this, msgPadrao->Msg(QStringLiteral("CONF_ESTORNO")).arg(competence, company()),
                                    qvl::MsgType::Confirmation, qvl::mbYesNo, qvl::mrNo) != qvl::mrYes)
        return;
    {
        // The block ends the busy panel before the months are reloaded and the closing message
        // appears.
        qvl::BusyGuard busy(this, qvl::saPanel);
        qvl::ShowAviStep(QStringLiteral("Estornando a competência %1...").arg(competence));
        CheckResultServ(netFechamento->callWaiting(method::EstornaFechamento, company(), competence));
    }
    // The grids may still show the month just reversed, so they are emptied before the month list
    // and the next month are loaded again.
    clearResult();
    loadMonths();
    qvl::Interaction().message(this, msgPadrao->Msg(QStringLiteral("ESTORNO_OK")).arg(competence),
                               qvl::MsgType::Information, qvl::mbOK);
}

void TfrmCalculoMensal::btnExportarLanctosClick()
{
    checkCompany();
    const QDate month = checkCompetence();
    const QString competence = qpx::close::CompetenceText(month);
    QString csv;
    {
        qvl::BusyGuard busy(this, qvl::saCursor);
        // The entries are fetched before the file is asked for, so a refusal by the server comes
        // before the user has chosen a name.
        csv = CheckResultServ(netProgresso->call(method::GetLanctoFechamentoCsv, company(), competence)).toString();
    }
    // Company 01 and May 2024 suggest "lancamentos_01_202405.csv"; year before month makes the
    // files sort by date.
    const QString path = qvl::Interaction().saveFile(
        this, QStringLiteral("Exportar lançamentos"), QStringLiteral("Arquivos CSV (*.csv)"),
        QStringLiteral("lancamentos_%1_%2.csv").arg(company(), month.toString(QStringLiteral("yyyyMM"))));
    // An empty path means the dialog was cancelled, which ends the export without a message.
    if (path.isEmpty())
        return;
    // Written beside the target and renamed over it only when whole.
    QSaveFile file(path);
    const QByteArray bytes = csv.toUtf8();
    // The steps run in order and stop at the first failure. A short write counts as one, and
    // without commit QSaveFile discards its temporary file, leaving an existing target as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        MensErro(msgPadrao->Msg(QStringLiteral("ARQ_ERRO")).arg(path, file.errorString()), true);
    qvl::Interaction().message(this, msgPadrao->Msg(QStringLiteral("ARQ_OK")).arg(path), qvl::MsgType::Information,
                               qvl::mbOK);
}

void TfrmCalculoMensal::btnArquivosFiscaisClick()
{
    checkCompany();
    // Parsed directly and not through checkCompetence, because the month is optional here: a blank
    // or invalid one is passed on as an empty text instead of stopping the command.
    const QDate month = qpx::close::ParseCompetence(ui->medCompetencia->EditText());
    // Has to be filled before CriaArquivosFiscais is called, as it hands over the company and
    // month outside the call's arguments.
    qpx::NextTaxFilesStart() = {.company = company(),
                                .competence = month.isValid() ? qpx::close::CompetenceText(month) : QString()};
    CriaArquivosFiscais();
    qpx::NextTaxFilesStart() = {}; // not left for an opening from the menu
}
