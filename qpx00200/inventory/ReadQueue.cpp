/*
 * Keeps scanned reads in a local file until the server answers them, and sends them from a queue.
 * ReadJournal appends one line per read and one per answer, and on loading gives back the reads
 * that have no answer. ReadSender takes reads through submit, and pump empties the queue in order,
 * stopping at an outage and resuming on a timer. The two never call each other: the screen writes
 * the journal, submits the read and marks it when the sender's signal arrives.
 */
#include "inventory/ReadQueue.h"
#include "qvl/net/NetConnection.h"
#include "wire/Methods.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

// These keys are the format of the journal and also of the batch sent to the server. Renaming one
// would leave reads already on disk unreadable and change the request.
QJsonObject toJson(const QueuedRead &r)
{
    return {{QStringLiteral("readId"), r.readId},
            {QStringLiteral("code"), r.code},
            {QStringLiteral("branch"), r.branch},
            {QStringLiteral("costCentre"), r.costCentre},
            {QStringLiteral("sector"), r.sector}};
}

// The values fill the struct by position, so their order must follow the fields of QueuedRead. A
// missing key gives an empty text.
QueuedRead fromJson(const QJsonObject &o)
{
    return {o.value(QStringLiteral("readId")).toString(), o.value(QStringLiteral("code")).toString(),
            o.value(QStringLiteral("branch")).toString(), o.value(QStringLiteral("costCentre")).toString(),
            o.value(QStringLiteral("sector")).toString()};
}

} // namespace

bool ReadJournal::load(QVector<QueuedRead> *pending, QString *error)
{
    pending->clear();
    QFile f(m_path);
    // No file means that nothing was kept, which is a success with an empty list.
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Não foi possível ler as leituras guardadas em %1.").arg(m_path);
        return false;
    }
    QVector<QueuedRead> reads;
    QSet<QString> answered;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.contains(QStringLiteral("r")))
            reads.append(fromJson(o.value(QStringLiteral("r")).toObject()));
        else if (o.contains(QStringLiteral("d")))
            answered.insert(o.value(QStringLiteral("d")).toString());
        // A line cut short by a crash is the last one and was never acknowledged: skipped.
    }
    // Filtered after the whole file is read, since an answer's line comes later than its read.
    // Lines r A, r B, d A leave just B, and the order of the reads is kept.
    for (const QueuedRead &r : reads)
        if (!answered.contains(r.readId))
            pending->append(r);
    return true;
}

// Opens, appends and closes for each line. The count includes the line feed: 80 bytes of JSON must
// report 81 written, and a short write is a failure.
bool ReadJournal::write(const QByteArray &line, QString *error)
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QFile f(m_path);
    if (!f.open(QIODevice::Append) || f.write(line + '\n') != line.size() + 1 || !f.flush()) {
        *error = QStringLiteral("Não foi possível guardar a leitura em %1: %2").arg(m_path, f.errorString());
        return false;
    }
    f.close();
    return true;
}

bool ReadJournal::append(const QueuedRead &read, QString *error)
{
    return write(QJsonDocument(QJsonObject{{QStringLiteral("r"), toJson(read)}}).toJson(QJsonDocument::Compact), error);
}

// stillPending is the number left after these ids are taken out. At zero the file is cut to
// nothing, and a file that does not exist counts as done.
bool ReadJournal::markAnswered(const QStringList &readIds, int stillPending, QString *error)
{
    if (stillPending == 0) // nothing left to keep: the file starts again empty
        return QFile(m_path).resize(0) || !QFile::exists(m_path);
    for (const QString &id : readIds)
        if (!write(QJsonDocument(QJsonObject{{QStringLiteral("d"), id}}).toJson(QJsonDocument::Compact), error))
            return false;
    return true;
}

ReadSender::ReadSender()
{
    // Both types travel in queued calls between threads, which Qt can deliver only for registered
    // types.
    qRegisterMetaType<QueuedRead>();
    qRegisterMetaType<ReadSender::Target>();
}

ReadSender::~ReadSender() = default;

// Created at the first call and not in the constructor, so that the connection and the timer
// belong to the sender's thread. Call it from that thread only. The target is copied at each call,
// so a new token takes effect with the next request.
qvl::TNetConnection &ReadSender::net()
{
    if (!m_net) {
        m_net = std::make_unique<qvl::TNetConnection>();
        m_net->ServerName = QStringLiteral("QPX00200.rdmBem");
        m_net->ThrowException = false;
        m_net->RenewsSession = false; // no dialog from this thread: the screen hands a new token
        m_net->ConnectTimeoutSec = 3;
        m_net->ReadTimeoutSec = 30;
        m_retry = new QTimer(this);
        m_retry->setSingleShot(true);
        connect(m_retry, &QTimer::timeout, this, &ReadSender::pump);
    }
    m_net->Host = m_target.host;
    m_net->Port = m_target.port;
    m_net->Token = m_target.token;
    return *m_net;
}

// Only a new host or port closes the connection; a new token, company or count is picked up by
// net().
void ReadSender::setTarget(const ReadSender::Target &target)
{
    const bool moved = target.host != m_target.host || target.port != m_target.port;
    m_target = target;
    if (moved && m_net)
        m_net->Close();
}

// A running retry timer means an outage: the read just joins the queue, and the timer's pump takes
// it along in order.
void ReadSender::submit(const QueuedRead &read)
{
    m_queue.append(read);
    if (!m_retry || !m_retry->isActive())
        pump();
}

// Sends from the front until the queue is empty or the server is out of reach. With 401 reads
// waiting it sends 200, 200 and then the last one through the call for a single read.
void ReadSender::pump()
{
    while (!m_queue.isEmpty()) {
        const int n = int(std::min<qsizetype>(m_queue.size(), BatchSize));
        const QString count = QString::number(m_target.count);
        QVariant answer;
        if (n == 1) {
            const QueuedRead &r = m_queue.first();
            answer = net().call(qpx::wire::method::RegistraLeitura, m_target.company, count, m_target.workstation,
                                r.readId, r.code, r.branch, r.costCentre, r.sector);
        } else {
            QVariantList reads;
            for (int i = 0; i < n; ++i)
                reads.append(toJson(m_queue[i]).toVariantMap());
            answer = net().call(qpx::wire::method::RegistraLeituras, m_target.company, count, m_target.workstation,
                                qvl::RpcArg::Var(reads));
        }
        if (qvl::IsServerError(answer)) {
            const qvl::ServerError e = qvl::ToServerError(answer);
            // These errors say nothing about the reads themselves, so the queue stays whole. Any
            // other error is the server's refusal and applies to each read of the request.
            if (qpx::wire::ErrorCode::isTransport(e.code) || e.code == qvl::seSessionEnded ||
                e.code == qvl::seBadAnswer) {
                // Kept; sent again (the same ids) once the server answers.
                m_offline = true;
                emit offline(e.message);
                // The timer exists by now, because net() created it for the call above.
                m_retry->start(RetryMs);
                return;
            }
            for (int i = 0; i < n; ++i)
                emit refused(m_queue[i].readId, e.message);
            m_queue.remove(0, n);
            continue;
        }
        if (m_offline) {
            m_offline = false;
            emit online();
        }
        const QVariantMap map = answer.toMap();
        if (n == 1) {
            emit answered(m_queue.first().readId, map);
        } else {
            const QVariantList each = map.value(QStringLiteral("reads")).toList();
            // Answers are matched to reads by position in the batch, so the queue's front must not
            // change before this loop ends. An answer with "erro" refuses that read alone.
            for (int i = 0; i < n; ++i) {
                const QVariantMap a = i < each.size() ? each[i].toMap() : QVariantMap();
                if (a.contains(QStringLiteral("erro")))
                    emit refused(m_queue[i].readId, a.value(QStringLiteral("erro")).toString());
                else
                    emit answered(m_queue[i].readId, a);
            }
        }
        // Removed only now, as the signals above take their ids from the queue.
        m_queue.remove(0, n);
        emit totals(map.value(QStringLiteral("totals")).toMap());
    }
}

// Starts no retry timer when the server is out of reach; the next poll tries again.
void ReadSender::pollTotals()
{
    if (m_target.count <= 0 || !m_queue.isEmpty())
        return; // the reads' answers bring the totals while there are any
    const QVariant answer =
        net().call(qpx::wire::method::GetTotaisInventario, m_target.company, QString::number(m_target.count));
    if (qvl::IsServerError(answer)) {
        if (qpx::wire::ErrorCode::isTransport(qvl::ToServerError(answer).code)) {
            m_offline = true;
            emit offline(qvl::ToServerError(answer).message);
        }
        return;
    }
    if (m_offline) {
        m_offline = false;
        emit online();
    }
    emit totals(answer.toMap());
}
