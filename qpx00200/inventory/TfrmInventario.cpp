/*
 * Runs a physical inventory: opens or chooses a count, takes the scanned reads, closes the count
 * and works on its reconciliation. A read goes from the scan field to the journal, then to the
 * grid, then to ReadSender on its own thread; the answer returns as a signal that colours the row
 * and marks the read in the journal. selectCount is the centre of the state: it resets the grid,
 * the pending ids, the journal and the sender's target, and sends again what the journal kept. The
 * other server calls go through netInventario on the screen's thread. updateEnabling must follow
 * each change of the count or of the reconciliation list.
 */
#include "inventory/TfrmInventario.h"
#include "qvl/core/Abort.h"
#include "qvl/core/ErrorReport.h"
#include "qvl/core/Interaction.h"
#include "qvl/core/Quorvel.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/data/Field.h"
#include "qvl/db/ADOIBQuery.h"
#include "qvl/net/NetConnection.h"
#include "qvl/reports/PrintJob.h"
#include "qvl/reports/ReportWriter.h"
#include "qvl/screens/Application.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Messages.h"
#include "qvl/services/Pesquisa.h"
#include "qvl/ui/TDBGrid.h"
#include "rights/CompanyRights.h"
#include "shared/ModuleVariables.h"
#include "ui_TfrmInventario.h"
#include "validation/FieldLookup.h"
#include "wire/Methods.h"
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QRandomGenerator>
#include <QShortcut>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTime>
#include <QUuid>

namespace {

enum Column { ColTime, ColCode, ColResult, ColAsset };

// Any result not named here is red, the empty one included; onRefused passes an empty text to get
// this colour.
QColor resultColour(const QString &result)
{
    if (result == QLatin1String("OK"))
        return QColor(0xc8, 0xf0, 0xc8); // green
    if (result == QLatin1String("OUTRO_LOCAL"))
        return QColor(0xff, 0xe0, 0x99); // amber
    if (result == QLatin1String("REPETIDA"))
        return QColor(0xd8, 0xe4, 0xf8); // blue
    return QColor(0xf8, 0xc0, 0xc0);     // red: not registered, written off, refused
}

// One beep for a read that needs nothing more, two for one to look at, three for a refusal,
// so that whoever holds the scanner knows without looking at the screen.
void sound(int beeps)
{
    // The first beep is immediate and the others are timed, so the screen is not held: three beeps
    // come at 0, 180 and 360 ms.
    QApplication::beep();
    for (int i = 1; i < beeps; ++i)
        QTimer::singleShot(180 * i, [] { QApplication::beep(); });
}

// Codes are separated by underscores; blanks and empty parts are dropped, so "01_ 02__" gives 01
// and 02.
QStringList codes(const QString &text)
{
    QStringList out;
    for (const QString &c : text.split(QLatin1Char('_'), Qt::SkipEmptyParts))
        if (!c.trimmed().isEmpty())
            out << c.trimmed();
    return out;
}

// Anything but letters, digits and hyphens becomes an underscore: "a.b:80" turns into "a_b_80".
QString fileSafe(const QString &s)
{
    QString out;
    for (const QChar c : s)
        out += c.isLetterOrNumber() || c == QLatin1Char('-') ? c : QLatin1Char('_');
    return out;
}

} // namespace

TfrmInventario::TfrmInventario(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::TfrmInventario>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmInventario"));
    msgPadrao = new qvl::TMessages(this);
    msgPadrao->setObjectName(QStringLiteral("msgPadrao"));
    msgPadrao->LoadFromResource(QStringLiteral(":/qpx00200/inventory/TfrmInventario.msg"));
    netInventario = new qvl::TNetConnection(this);
    netInventario->setObjectName(QStringLiteral("netInventario"));
    netInventario->ServerName = QStringLiteral("QPX00200.rdmBem");
    netInventario->ThrowException = false;
    // Read when connecting, not when the screen is built, so the address in force at that moment
    // is used.
    netInventario->BeforeConnect = [](qvl::TNetConnection &c) {
        c.Host = qvl::Quorvel::WebURL();
        c.Port = qvl::Quorvel::WebPort();
    };
    cdsConciliacao = new qvl::TClientDataSet(this);
    cdsConciliacao->setObjectName(QStringLiteral("cdsConciliacao"));
    // The list is the server's answer and is not edited by hand; btnNaoEncontradosClick lifts this
    // for its own deletions.
    cdsConciliacao->SetReadOnly(true);
    dtsConciliacao = new qvl::TDataSource(this);
    dtsConciliacao->setObjectName(QStringLiteral("dtsConciliacao"));
    dtsConciliacao->SetDataSet(cdsConciliacao);
    ui->grdConciliacao->setDataSource(dtsConciliacao);
    ui->grdLeituras->horizontalHeader()->setStretchLastSection(true);

    // Created without a parent, because Qt does not move an object that has one to another thread.
    m_sender = new ReadSender;
    m_sender->moveToThread(&m_senderThread);
    // The sender is deleted as its thread finishes, which is also where its timer and connection
    // live.
    connect(&m_senderThread, &QThread::finished, m_sender, &QObject::deleteLater);
    // Sender and screen live on different threads, so these signals arrive queued and the handlers
    // may touch the widgets.
    connect(m_sender, &ReadSender::answered, this, &TfrmInventario::onAnswered);
    connect(m_sender, &ReadSender::refused, this, &TfrmInventario::onRefused);
    connect(m_sender, &ReadSender::totals, this, &TfrmInventario::onTotals);
    connect(m_sender, &ReadSender::offline, this, &TfrmInventario::onOffline);
    connect(m_sender, &ReadSender::online, this, [this] {
        m_offline = false;
        showQueue();
    });
    m_senderThread.start();
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (m_count <= 0)
            return;
        // The target goes ahead of each poll to carry the current token: the sender does not renew
        // the session itself.
        QMetaObject::invokeMethod(m_sender, "setTarget", Qt::QueuedConnection, Q_ARG(ReadSender::Target, target()));
        QMetaObject::invokeMethod(m_sender, "pollTotals", Qt::QueuedConnection);
    });
    connectEvents();
    updateEnabling();
}

// The thread is a member and must have ended before it is destroyed, hence quit and then wait. The
// global pointer is cleared only if it still points to this screen.
TfrmInventario::~TfrmInventario()
{
    m_poll.stop();
    m_senderThread.quit();
    m_senderThread.wait();
    if (frmInventario == this)
        frmInventario = nullptr;
}

void TfrmInventario::FormCreate()
{
    setWindowTitle(msgPadrao->Msg(QStringLiteral("TITULO")));
}

void TfrmInventario::closeEvent(QCloseEvent *e)
{
    // Reads not answered stay in the journal: the next opening of the count sends them.
    e->accept();
}

// Holds both the journals and the file with the workstation's name, so reads kept here belong to
// the user's profile on this machine.
QString TfrmInventario::dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/inventario");
}

// This machine's name and a number drawn once, kept in the data folder: two workstations with
// the same host name (cloned machines) still keep their reads apart.
QString TfrmInventario::workstationName()
{
    QFile f(dataFolder() + QStringLiteral("/estacao"));
    if (f.open(QIODevice::ReadOnly)) {
        const QString name = QString::fromUtf8(f.readAll()).trimmed();
        // A stored name that is empty or longer than 40 characters is not accepted, and a new one
        // is drawn.
        if (!name.isEmpty() && name.size() <= 40)
            return name;
        f.close();
    }
    // The bounds always give six hexadecimal digits, so the name has at most 30 + 1 + 6 = 37
    // characters and passes the limit of 40 when read back.
    const QString name = QSysInfo::machineHostName().left(30) + QLatin1Char('-') +
                         QString::number(QRandomGenerator::global()->bounded(0x100000, 0xffffff), 16);
    QDir().mkpath(dataFolder());
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(name.toUtf8());
    return name;
}

void TfrmInventario::connectEvents()
{
    // The handlers have no return after MensErro(..., true): they count on it to leave the
    // handler, and RunEvent is the frame they run in.
    auto event = [](auto fn) { return [fn] { qvl::RunEvent(fn); }; };
    connect(ui->medEmpresa, &QLineEdit::editingFinished, this, event([this] { medEmpresaExit(); }));
    // activated comes only from the user's choice, not from setCurrentIndex; that is why
    // loadCounts calls the handler itself.
    connect(ui->cmbInventario, &QComboBox::activated, this, event([this] { cmbInventarioChange(); }));
    connect(ui->btnAbrir, &QPushButton::clicked, this, event([this] { btnAbrirClick(); }));
    connect(ui->edtLeitura, &QLineEdit::returnPressed, this, event([this] { edtLeituraEnter(); }));
    connect(ui->btnFecharInventario, &QPushButton::clicked, this, event([this] { btnFecharInventarioClick(); }));
    connect(ui->btnConciliacao, &QPushButton::clicked, this, event([this] { btnConciliacaoClick(); }));
    connect(ui->btnRelatorio, &QPushButton::clicked, this, event([this] { btnRelatorioClick(); }));
    connect(ui->btnMover, &QPushButton::clicked, this, event([this] { btnMoverClick(); }));
    connect(ui->btnNaoEncontrados, &QPushButton::clicked, this, event([this] { btnNaoEncontradosClick(); }));
    const std::pair<QLineEdit *, void (TfrmInventario::*)()> lookups[] = {
        {ui->edtFilial, &TfrmInventario::edtFilialPesquisa},
        {ui->edtCentroCusto, &TfrmInventario::edtCentroCustoPesquisa},
        {ui->edtSetor, &TfrmInventario::edtSetorPesquisa}};
    for (const auto &[edit, handler] : lookups) {
        // The shortcut acts only while its own field has the focus, so three fields can share F2
        // without ambiguity.
        auto *f2 = new QShortcut(QKeySequence(Qt::Key_F2), edit, nullptr, nullptr, Qt::WidgetShortcut);
        connect(f2, &QShortcut::activated, this, event([this, handler] { (this->*handler)(); }));
    }
}

// A single digit is padded, "1" to "01"; an empty field stays empty, which callers test for.
QString TfrmInventario::company() const
{
    const QString c = ui->medEmpresa->text().trimmed();
    return c.size() == 1 ? QLatin1Char('0') + c : c;
}

// Built on the screen's thread and handed over by value, so the sender never reads a widget.
ReadSender::Target TfrmInventario::target() const
{
    return {.host = qvl::Quorvel::WebURL(),
            .port = qvl::Quorvel::WebPort(),
            .token = qvl::Quorvel::Token(),
            .company = company(),
            .count = m_count,
            .workstation = workstationName()};
}

// Reading and closing need an open count, moving and the list of assets not found need a closed
// one, and the report needs a loaded reconciliation. The state is set first and the company's
// rights are applied over it; in the other order, setEnabled(true) could undo them.
void TfrmInventario::updateEnabling()
{
    const bool chosen = m_count > 0;
    ui->edtLeitura->setEnabled(chosen && m_open);
    ui->btnFecharInventario->setEnabled(chosen && m_open);
    ui->btnConciliacao->setEnabled(chosen);
    ui->btnRelatorio->setEnabled(chosen && cdsConciliacao->Active());
    ui->btnMover->setEnabled(chosen && !m_open);
    ui->btnNaoEncontrados->setEnabled(chosen && !m_open);
    ui->btnAbrir->setEnabled(true);
    // Opening a count and reading add to it; closing it and moving the assets alter them.
    qpx::CompanyRights::Apply(
        *netInventario, company(),
        {{ui->btnAbrir, 'I'}, {ui->edtLeitura, 'I'}, {ui->btnFecharInventario, 'A'}, {ui->btnMover, 'A'}});
}

// Leaving the field reloads the counts even when the company is the same, and so selects a count
// afresh. Reads still pending come back from the journal.
void TfrmInventario::medEmpresaExit()
{
    if (company().isEmpty())
        return;
    ui->medEmpresa->setText(company());
    loadCounts(0);
}

// With select above zero, that count is chosen or none at all; with zero, the first of the list.
// For counts 9, 7 and 5, select 7 gives index 1, select 8 gives -1 and select 0 gives index 0.
void TfrmInventario::loadCounts(int select)
{
    qvl::ScreenCursorGuard hourglass;
    qvl::TClientDataSet counts;
    counts.SetData(qvl::Consiste::CheckResultServ(netInventario->call(qpx::wire::method::GetInventarios, company())));
    ui->cmbInventario->clear();
    for (counts.First(); !counts.Eof(); counts.Next()) {
        const int n = counts.FieldByName(QStringLiteral("NRINVENTARIO"))->AsFloat();
        const bool open = counts.FieldByName(QStringLiteral("IDSITUACAO"))->AsString() == QLatin1String("A");
        // The item carries the number and the open flag, which cmbInventarioChange reads back; the
        // visible text is never parsed.
        ui->cmbInventario->addItem(QStringLiteral("%1 – %2 (%3)")
                                       .arg(n)
                                       .arg(counts.FieldByName(QStringLiteral("DSINVENTARIO"))->AsString(),
                                            open ? QStringLiteral("aberto") : QStringLiteral("fechado")),
                                   QVariantList{n, open});
    }
    int index = select > 0 ? -1 : (ui->cmbInventario->count() > 0 ? 0 : -1);
    for (int i = 0; i < ui->cmbInventario->count(); ++i)
        if (ui->cmbInventario->itemData(i).toList().value(0).toInt() == select)
            index = i;
    ui->cmbInventario->setCurrentIndex(index);
    if (index >= 0)
        cmbInventarioChange();
    else
        selectCount(0, false);
}

// Without a current item the data is empty, which gives count 0 and closed: no count chosen.
void TfrmInventario::cmbInventarioChange()
{
    const QVariantList data = ui->cmbInventario->currentData().toList();
    selectCount(data.value(0).toInt(), data.value(1).toBool());
}

// Starts from nothing, even when the same count is chosen again. Number 0 means no count: there is
// no journal and polling stops.
void TfrmInventario::selectCount(int number, bool open)
{
    m_count = number;
    m_open = open;
    m_pending.clear();
    m_rowOfRead.clear();
    ui->grdLeituras->setRowCount(0);
    ui->lblMensagem->clear();
    ui->lblTotais->clear();
    ui->lblFila->clear();
    cdsConciliacao->Close();
    m_journal.reset();
    m_offline = false;
    // Queued calls to one object run in the order they were posted, so the sender has the new
    // target before the reads submitted below.
    QMetaObject::invokeMethod(m_sender, "setTarget", Qt::QueuedConnection, Q_ARG(ReadSender::Target, target()));
    if (number > 0) {
        // The name holds server, port, company and count, so kept reads are found again only for
        // the same count on the same server. Server "srv", port 8080, company 01 and count 12 give
        // "srv_8080_01_12.leituras".
        m_journal = std::make_unique<ReadJournal>(
            dataFolder() +
            QStringLiteral("/%1_%2_%3.leituras")
                .arg(fileSafe(qvl::Quorvel::WebURL() + QLatin1Char('_') + QString::number(qvl::Quorvel::WebPort())),
                     company())
                .arg(number));
        QVector<QueuedRead> kept;
        QString error;
        if (!m_journal->load(&kept, &error))
            qvl::Consiste::MensErro(error, true);
        // Reads kept from an earlier session go first, in their order.
        for (const QueuedRead &r : kept) {
            const int row = ui->grdLeituras->rowCount();
            ui->grdLeituras->insertRow(row);
            // The journal keeps no time of reading, so this column stays empty for kept reads.
            ui->grdLeituras->setItem(row, ColTime, new QTableWidgetItem(QString()));
            ui->grdLeituras->setItem(row, ColCode, new QTableWidgetItem(r.code.trimmed()));
            ui->grdLeituras->setItem(row, ColAsset, new QTableWidgetItem(QString()));
            ui->grdLeituras->setItem(row, ColResult, new QTableWidgetItem(QString()));
            showRead(row, msgPadrao->Msg(QStringLiteral("ENVIANDO")), Qt::lightGray);
            // Row and pending id are recorded before the read is submitted, because onAnswered
            // ignores an id it does not know.
            m_rowOfRead.insert(r.readId, row);
            m_pending << r.readId;
            QMetaObject::invokeMethod(m_sender, "submit", Qt::QueuedConnection, Q_ARG(QueuedRead, r));
        }
        // Posted after the reads, so it asks for the totals by itself only if the queue is empty
        // by then.
        QMetaObject::invokeMethod(m_sender, "pollTotals", Qt::QueuedConnection);
        m_poll.start();
    } else {
        m_poll.stop();
    }
    updateEnabling();
}

void TfrmInventario::btnAbrirClick()
{
    if (company().isEmpty())
        qvl::Consiste::MensErro(msgPadrao->Msg(QStringLiteral("EMP_INF")), true);
    // Holds only the lists that were filled in. "01_02" in the branches gives {filiais: [01, 02]};
    // with all three empty a null value is sent instead of an empty map.
    QVariantMap scope;
    const QStringList branches = codes(ui->edtEscopoFiliais->text()), centres = codes(ui->edtEscopoCentros->text()),
                      sectors = codes(ui->edtEscopoSetores->text());
    if (!branches.isEmpty())
        scope.insert(QStringLiteral("filiais"), branches);
    if (!centres.isEmpty())
        scope.insert(QStringLiteral("centros"), centres);
    if (!sectors.isEmpty())
        scope.insert(QStringLiteral("setores"), sectors);
    // The lambda limits the wait cursor to the server call; it is gone before the counts are
    // reloaded, which shows its own.
    const QVariant number = [&] {
        qvl::ScreenCursorGuard hourglass;
        return qvl::Consiste::CheckResultServ(
            netInventario->callWaiting(qpx::wire::method::AbreInventario, company(), ui->edtDescricao->text(),
                                       qvl::RpcArg::Var(scope.isEmpty() ? QVariant() : QVariant(scope))));
    }();
    // Reloading with the new number both lists the count and selects it.
    loadCounts(number.toInt());
    ui->edtFilial->setFocus();
}

// The order matters: the read is written to the journal, then shown, then submitted. If writing
// fails, nothing has been shown or sent, and the user can press Enter again on the same text.
void TfrmInventario::edtLeituraEnter()
{
    const QString code = ui->edtLeitura->text();
    if (code.trimmed().isEmpty())
        return;
    if (m_count <= 0)
        qvl::Consiste::MensErro(msgPadrao->Msg(QStringLiteral("INV_SEL")), true);
    if (ui->edtFilial->text().trimmed().isEmpty() || ui->edtCentroCusto->text().trimmed().isEmpty()) {
        ui->lblMensagem->setText(msgPadrao->Msg(QStringLiteral("LOCAL_INF")));
        sound(3);
        ui->edtFilial->setFocus();
        return;
    }
    // The id made here follows the read through the journal, the sender and the answer. The code
    // is kept exactly as scanned; only the grid shows it trimmed.
    const QueuedRead read{.readId = QUuid::createUuid().toString(QUuid::WithoutBraces),
                          .code = code,
                          .branch = ui->edtFilial->text().trimmed(),
                          .costCentre = ui->edtCentroCusto->text().trimmed(),
                          .sector = ui->edtSetor->text().trimmed()};
    QString error;
    if (!m_journal || !m_journal->append(read, &error)) {
        ui->lblMensagem->setText(error);
        sound(3);
        return; // the text stays in the field: nothing was taken
    }
    ui->edtLeitura->clear();
    const int row = 0; // newest first
    ui->grdLeituras->insertRow(row);
    // The new row at the top pushes the others down, so each recorded row grows by one: 0 and 1
    // become 1 and 2 before the new read takes 0.
    for (auto it = m_rowOfRead.begin(); it != m_rowOfRead.end(); ++it)
        ++it.value();
    ui->grdLeituras->setItem(row, ColTime,
                             new QTableWidgetItem(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
    ui->grdLeituras->setItem(row, ColCode, new QTableWidgetItem(code.trimmed()));
    ui->grdLeituras->setItem(row, ColResult, new QTableWidgetItem(QString()));
    ui->grdLeituras->setItem(row, ColAsset, new QTableWidgetItem(QString()));
    showRead(row, msgPadrao->Msg(QStringLiteral("ENVIANDO")), Qt::lightGray);
    m_rowOfRead.insert(read.readId, row);
    m_pending << read.readId;
    showQueue();
    QMetaObject::invokeMethod(m_sender, "submit", Qt::QueuedConnection, Q_ARG(QueuedRead, read));
}

// The row must already have its result item, which is used without a test; cells without an item
// are merely left uncoloured.
void TfrmInventario::showRead(int row, const QString &text, const QColor &colour)
{
    ui->grdLeituras->item(row, ColResult)->setText(text);
    for (int c = 0; c < ui->grdLeituras->columnCount(); ++c)
        if (QTableWidgetItem *item = ui->grdLeituras->item(row, c))
            item->setBackground(colour);
}

// The id leaves m_pending first, because the journal needs the number still waiting. With three
// pending, answering one passes 2 and adds a line; answering the last passes 0 and empties the
// file.
void TfrmInventario::markAnswered(const QString &readId)
{
    m_pending.removeAll(readId);
    QString error;
    if (m_journal && !m_journal->markAnswered({readId}, int(m_pending.size()), &error))
        ui->lblMensagem->setText(error);
    showQueue();
}

void TfrmInventario::onAnswered(const QString &readId, const QVariantMap &answer)
{
    // Such a read is not marked either: it stays in its own count's journal and is sent again,
    // with the same id, when that count is next chosen.
    if (!m_rowOfRead.contains(readId))
        return; // a read of a count no longer shown
    const int row = m_rowOfRead.value(readId);
    const QString result = answer.value(QStringLiteral("result")).toString();
    const QVariantMap where = answer.value(QStringLiteral("esperado")).toMap();
    // The message is looked up by the result's own code, so a new result from the server needs an
    // "R_" message to go with it.
    QString text = msgPadrao->Msg(QStringLiteral("R_") + result);
    // This message takes the expected place, joined with slashes: branch 01, cost centre 100 and
    // sector 5 read "01/100/5".
    if (result == QLatin1String("OUTRO_LOCAL"))
        text = text.arg(QStringList{where.value(QStringLiteral("filial")).toString(),
                                    where.value(QStringLiteral("centro")).toString(),
                                    where.value(QStringLiteral("setor")).toString()}
                            .join(QLatin1Char('/')));
    // The scanned text gives way to the asset number from the server's answer.
    ui->grdLeituras->item(row, ColCode)->setText(answer.value(QStringLiteral("patrimonio")).toString());
    ui->grdLeituras->item(row, ColAsset)->setText(answer.value(QStringLiteral("nome")).toString());
    const QColor colour = resultColour(result);
    showRead(row, text, colour);
    ui->lblMensagem->setText(answer.value(QStringLiteral("patrimonio")).toString() + QStringLiteral(": ") + text);
    ui->lblMensagem->setStyleSheet(QStringLiteral("background-color: %1").arg(colour.name()));
    sound(result == QLatin1String("OK") ? 1 : 2);
    markAnswered(readId);
    if (answer.contains(QStringLiteral("totals")))
        onTotals(answer.value(QStringLiteral("totals")).toMap());
}

// A refusal is final as well: the read is marked in the journal and will not be sent again. The
// row stays in the grid with the server's message.
void TfrmInventario::onRefused(const QString &readId, const QString &message)
{
    if (!m_rowOfRead.contains(readId))
        return;
    const int row = m_rowOfRead.value(readId);
    showRead(row, message, resultColour(QString()));
    ui->lblMensagem->setText(message);
    ui->lblMensagem->setStyleSheet(QStringLiteral("background-color: %1").arg(resultColour(QString()).name()));
    sound(3);
    markAnswered(readId);
}

// An empty map leaves the last totals on screen. A key that is missing shows as 0, and the order
// of the arguments must match the placeholders of the message.
void TfrmInventario::onTotals(const QVariantMap &t)
{
    if (t.isEmpty())
        return;
    auto n = [&](const char *key) { return QString::number(t.value(QLatin1String(key)).toLongLong()); };
    ui->lblTotais->setText(msgPadrao->Msg(QStringLiteral("TOTAIS"))
                               .arg(n("esperados"), n("encontrados"), n("outroLocal"), n("naoEncontrados"),
                                    n("desconhecidos"), n("leituras")));
}

void TfrmInventario::onOffline(const QString &message)
{
    m_offline = true;
    ui->lblFila->setToolTip(message);
    showQueue();
}

// Speaks only when the server is out of reach and reads are waiting. Reads on their way during
// normal work show nothing here, since their rows already say so.
void TfrmInventario::showQueue()
{
    if (m_offline && !m_pending.isEmpty())
        ui->lblFila->setText(msgPadrao->Msg(QStringLiteral("FORA_AR")).arg(m_pending.size()));
    else
        ui->lblFila->clear();
}

void TfrmInventario::btnFecharInventarioClick()
{
    // A count is not closed while this workstation has unanswered reads. The test covers only the
    // reads of this screen, not those of other workstations.
    if (!m_pending.isEmpty())
        qvl::Consiste::MensErro(msgPadrao->Msg(QStringLiteral("PENDENTES")).arg(m_pending.size()), true);
    if (qvl::Interaction().question(this, msgPadrao->Msg(QStringLiteral("CONF_FECHAR")).arg(m_count),
                                    qvl::MsgType::Confirmation, qvl::mbYesNo, qvl::mrNo) != qvl::mrYes)
        return;
    {
        qvl::ScreenCursorGuard hourglass;
        qvl::Consiste::CheckResultServ(
            netInventario->call(qpx::wire::method::FechaInventario, company(), QString::number(m_count)));
    }
    const int n = m_count;
    // Reloading shows the count as closed and enables the buttons that need that. It also closes
    // the reconciliation list, so the list has to be loaded afterwards.
    loadCounts(n);
    loadReconciliation();
}

void TfrmInventario::loadReconciliation()
{
    qvl::ScreenCursorGuard hourglass;
    cdsConciliacao->SetData(qvl::Consiste::CheckResultServ(
        netInventario->callWaiting(qpx::wire::method::GetConciliacao, company(), QString::number(m_count))));
    // The report button depends on the list being active, which has just changed.
    updateEnabling();
}

void TfrmInventario::btnConciliacaoClick()
{
    loadReconciliation();
}

// The proposed answer is No, as this changes the assets on the server. The list is loaded again
// afterwards, because the move may have changed what it shows.
void TfrmInventario::btnMoverClick()
{
    if (qvl::Interaction().question(this, msgPadrao->Msg(QStringLiteral("CONF_MOVER")), qvl::MsgType::Confirmation,
                                    qvl::mbYesNo, qvl::mrNo) != qvl::mrYes)
        return;
    QVariant moved;
    {
        qvl::ScreenCursorGuard hourglass;
        moved = qvl::Consiste::CheckResultServ(netInventario->callWaiting(qpx::wire::method::MoveEncontradosOutroLocal,
                                                                          company(), QString::number(m_count)));
    }
    qvl::Interaction().message(this, msgPadrao->Msg(QStringLiteral("MOVIDOS")).arg(moved.toInt()),
                               qvl::MsgType::Information, qvl::mbOK);
    loadReconciliation();
}

// Changes nothing on the server: it loads the reconciliation afresh and reduces the local copy.
// Pressing the reconciliation button brings the full list back.
void TfrmInventario::btnNaoEncontradosClick()
{
    if (qvl::Interaction().question(this, msgPadrao->Msg(QStringLiteral("CONF_NAOENC")), qvl::MsgType::Confirmation,
                                    qvl::mbYesNo, qvl::mrYes) != qvl::mrYes)
        return;
    loadReconciliation();
    // The list keeps the rows of the assets not found: what the write-off starts from.
    cdsConciliacao->SetReadOnly(false);
    // With logging off, the deletions are not kept as changes to be sent.
    cdsConciliacao->SetLogChanges(false);
    // The loop moves on only when a row is kept, since after a deletion the next row takes the
    // place of the deleted one. Calling Next there as well would skip a row.
    for (cdsConciliacao->First(); !cdsConciliacao->Eof();)
        if (cdsConciliacao->FieldByName(QStringLiteral("IDCONCILIACAO"))->AsString() != QLatin1String("NAO_ENCONTRADO"))
            cdsConciliacao->Delete();
        else
            cdsConciliacao->Next();
    cdsConciliacao->SetLogChanges(true);
    cdsConciliacao->SetReadOnly(true);
    cdsConciliacao->First();
    updateEnabling();
}

// Prints the rows the list holds at that moment, so after btnNaoEncontradosClick the report has
// only the assets not found.
void TfrmInventario::btnRelatorioClick()
{
    if (!cdsConciliacao->Active())
        loadReconciliation();
    const QString title = QStringLiteral("Inventário Físico %1 – Empresa %2").arg(m_count).arg(company());
    qvl::ReportJob job;
    job.title = title;
    job.layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                             QPageLayout::Millimeter);
    job.pdfName = QStringLiteral("inventario_%1_%2.pdf").arg(company()).arg(m_count);
    const QString totals = ui->lblTotais->text();
    qvl::TClientDataSet *cds = cdsConciliacao;
    // Title and totals are copied into the job, while the rows are read from the live data set
    // when it renders. The data set belongs to the screen and must outlast the job.
    job.render = [title, totals, cds](QPrinter *printer) {
        qvl::TReportWriter w(printer);
        w.SetTitle(title);
        w.SetHeaderLines({totals});
        // These ten fields and the ten columns below go together by position; a change to one list
        // needs the same change in the other.
        const char *const fields[] = {"DSCONCILIACAO", "CDPATRIBEMATIVO", "NMBEMATIVO",  "CDFILIALESP",
                                      "CDCENTCUSTESP", "CDSETORESP",      "CDFILIALENC", "CDCENTCUSTENC",
                                      "CDSETORENC",    "CDOPERENC"};
        w.SetColumns({{.title = QStringLiteral("Situação"), .width = 50},
                      {.title = QStringLiteral("Patrimônio"), .width = 30},
                      {.title = QStringLiteral("Bem"), .width = 70},
                      {.title = QStringLiteral("Filial esp."), .width = 16},
                      {.title = QStringLiteral("C.C. esp."), .width = 16},
                      {.title = QStringLiteral("Setor esp."), .width = 16},
                      {.title = QStringLiteral("Filial enc."), .width = 16},
                      {.title = QStringLiteral("C.C. enc."), .width = 16},
                      {.title = QStringLiteral("Setor enc."), .width = 16},
                      {.title = QStringLiteral("Operador"), .width = 25}});
        const bool done = w.Run([&](qvl::TReportWriter &out) {
            // Starts at the first row each time, because this body serves the counting pass as
            // well as the printing one.
            for (cds->First(); !cds->Eof(); cds->Next()) {
                QStringList cells;
                // While counting, an empty row is enough, and reading the fields is skipped.
                if (!out.Counting())
                    for (const char *f : fields)
                        cells << cds->FieldByName(QLatin1String(f))->AsString();
                out.Row(cells);
            }
        });
        // An empty text reports success; otherwise the caller gets the mark of a cancelled report.
        return done ? QString() : qvl::ReportCancelled();
    };
    qvl::PreviewReport(this, job);
}

namespace {

// The chosen row's code into edit; nothing changes when the list is left without a choice.
void pick(qvl::TDataSet &list, const QString &title, const char *codeField, QLineEdit *edit)
{
    if (qvl::Pesquisa::Pesquisar(&list, title))
        edit->setText(list.FieldByName(QLatin1String(codeField))->AsString().trimmed());
    // The focus returns to the field whether or not a row was chosen, ready for the next entry.
    edit->setFocus();
}

} // namespace

// The company is the query's parameter, so it is required first.
void TfrmInventario::edtFilialPesquisa()
{
    if (company().isEmpty())
        qvl::Consiste::MensErro(msgPadrao->Msg(QStringLiteral("EMP_INF")), true);
    qvl::TADOIBQuery *list = qpx::LookupQuery(this, "qryPesqFilial");
    {
        qvl::ScreenCursorGuard hourglass;
        list->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(company());
        list->Open();
    }
    pick(*list, msgPadrao->Msg(QStringLiteral("PESQ_FILIAL")), "CDFILIAL", ui->edtFilial);
    list->deleteLater();
}

// Cost centres are searched within the branch typed, so the branch must be filled first.
void TfrmInventario::edtCentroCustoPesquisa()
{
    if (ui->edtFilial->text().trimmed().isEmpty())
        qvl::Consiste::MensErro(msgPadrao->Msg(QStringLiteral("LOCAL_INF")), true);
    qvl::TADOIBQuery *list = qpx::LookupQuery(this, "qryPesqCentCust");
    {
        qvl::ScreenCursorGuard hourglass;
        list->ParamByName(QStringLiteral("P_CDFILIAL")).SetAsString(ui->edtFilial->text().trimmed());
        list->Open();
    }
    pick(*list, msgPadrao->Msg(QStringLiteral("PESQ_CENTRO")), "CDCENTCUST", ui->edtCentroCusto);
    list->deleteLater();
}

// Unlike the other two searches, this one asks the application server, by cost centre. The list is
// a local data set and needs no deleteLater.
void TfrmInventario::edtSetorPesquisa()
{
    if (ui->edtCentroCusto->text().trimmed().isEmpty())
        qvl::Consiste::MensErro(msgPadrao->Msg(QStringLiteral("LOCAL_INF")), true);
    qvl::TClientDataSet list;
    {
        qvl::ScreenCursorGuard hourglass;
        list.SetData(qvl::Consiste::CheckResultServ(netInventario->call(
            qpx::wire::method::GetSetor, ui->edtCentroCusto->text().trimmed(), QStringLiteral("T"))));
    }
    pick(list, msgPadrao->Msg(QStringLiteral("PESQ_SETOR")), "CDSETOR", ui->edtSetor);
}
