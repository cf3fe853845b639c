#pragma once
// Packets read through the engines' own client libraries: values go from the database's UTF-8
// to the packet's text without Qt's variants on the way. Internal to the store.
#include "store/PacketSink.h"
#include "store/Sql.h"
#include <optional>

namespace qpx::store::detail {

// Collects a packet's text and hands it to a sink in pieces of about pieceBytes.
class Pieces {
public:
    Pieces(PacketSink &sink, qsizetype pieceBytes) : m_sink(sink), m_pieceBytes(pieceBytes) {}
    QByteArray &text() { return m_text; }
    void rowEnded()
    {
        if (m_text.size() >= m_pieceBytes)
            flush();
    }
    void flush()
    {
        if (m_text.isEmpty())
            return;
        m_sink.write(std::exchange(m_text, QByteArray()));
        if (m_pieceBytes < (qsizetype(1) << 30))
            m_text.reserve(m_pieceBytes + m_pieceBytes / 4);
    }

private:
    PacketSink &m_sink;
    qsizetype m_pieceBytes;
    QByteArray m_text;
};

// Writes the packet of sql into sink through SQLite's or libpq's own API, in pieces as the
// rows are read. False when this statement or these binds are better left to Qt's driver
// (then nothing was run or written). Throws StoreError as exec() when the statement fails.
bool streamNative(QSqlDatabase &db, const QString &sql, const Binds &binds, const Fields &fields, PacketSink &sink,
                  qsizetype pieceBytes);

// streamNative of baseSql with registers joined in this process (streamJoinedPacket). False,
// with nothing written, where the engine's own library cannot run it.
bool streamNativeJoined(QSqlDatabase &db, const QString &baseSql, const QVector<JoinedRegister> &registers,
                        const Binds &binds, const Fields &fields, PacketSink &sink, qsizetype pieceBytes);

// Each field's result column, matched by name in any letter case (the first match); false with
// *missing, the first field no column answers.
bool mapColumns(const Fields &fields, const QStringList &columns, QVector<int> *map, QString *missing);

// Sets on db, for the statements Qt's driver runs from now on, the plan hints wanted and not
// yet set (PostgreSQL); PlanHints resets them when it ends.
void applyPlanHintsForQt(QSqlDatabase &db);

// db's pending check, taken: it is the caller's to run from now on.
std::optional<DeferredCheck> takePendingCheck(const QSqlDatabase &db);
bool hasPendingCheck(const QSqlDatabase &db);
void countRoundTrip();

// The SET / RESET statements of the hints in plans.
QStringList planHintStatements(int plans, bool on);

} // namespace qpx::store::detail
