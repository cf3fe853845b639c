#pragma once
#include <QByteArray>

namespace qpx::store {

// Where a packet's text goes while it is written: in pieces, in order, each piece handed over
// whole. A sink may block the writer until the reader has caught up, and may throw to stop it
// (the client went away); the writer then stops reading rows.
class PacketSink {
public:
    virtual ~PacketSink() = default;
    virtual void write(QByteArray piece) = 0;
};

// A sink that keeps everything in one buffer: for tests and for answers needed whole.
class BufferSink final : public PacketSink {
public:
    void write(QByteArray piece) override { m_text.append(piece); }
    QByteArray &text() { return m_text; }

private:
    QByteArray m_text;
};

} // namespace qpx::store
