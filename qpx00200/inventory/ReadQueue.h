#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QVector>
#include <memory>

namespace qvl {
class TNetConnection;
}

// The reads of a count on this workstation on their way to the server. A read is written to
// the journal before the screen shows it; the sender (on a thread of its own, so that the
// scan field never waits for the network) sends the journal's reads in order, one at a time
// while it keeps up and in batches after an outage, and a read leaves the journal only when
// the server has answered it. Each read carries its id, so a read sent twice (its answer lost,
// the program ended before it was marked) is answered as the first time and counted once.

struct QueuedRead {
    QString readId;
    QString code; // as read
    QString branch, costCentre, sector;
};

// A file of JSON lines: {"r":{read}} when a read is taken, {"d":"readId"} when answered.
// Emptied when nothing is left pending. UI thread.
class ReadJournal {
public:
    explicit ReadJournal(QString path) : m_path(std::move(path)) {}
    const QString &path() const { return m_path; }
    // The reads written and not answered, in order; false with the reason when unreadable.
    bool load(QVector<QueuedRead> *pending, QString *error);
    // Written and flushed to the disk before it returns.
    bool append(const QueuedRead &read, QString *error);
    bool markAnswered(const QStringList &readIds, int stillPending, QString *error);

private:
    bool write(const QByteArray &line, QString *error);
    QString m_path;
};

// Lives on its own thread; its slots are called queued from the screen.
class ReadSender : public QObject {
    Q_OBJECT
public:
    struct Target {
        QString host;
        int port = 0;
        QString token;
        QString company;
        int count = 0;
        QString workstation;
    };
    ReadSender();
    ~ReadSender() override;

    static constexpr int BatchSize = 200;
    static constexpr int RetryMs = 2000;

public slots:
    void setTarget(const ReadSender::Target &target);
    void submit(const QueuedRead &read);
    void pollTotals();

signals:
    void answered(const QString &readId, const QVariantMap &answer);
    void refused(const QString &readId, const QString &message);
    void totals(const QVariantMap &totals);
    void offline(const QString &message); // the server could not be reached: the reads wait
    void online();

private:
    void pump();
    qvl::TNetConnection &net();

    Target m_target;
    QVector<QueuedRead> m_queue;
    std::unique_ptr<qvl::TNetConnection> m_net;
    QTimer *m_retry = nullptr;
    bool m_offline = false;
};

Q_DECLARE_METATYPE(QueuedRead)
Q_DECLARE_METATYPE(ReadSender::Target)
