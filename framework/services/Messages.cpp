/*
 * Keeps a table of texts by key and shows them as messages. Both loaders end in LoadFromText,
 * which adds to the entries already there, and lookups normalise the key as loading does.
 */
#include "qvl/services/Messages.h"
#include <QApplication>
#include <QFile>
#include <stdexcept>

namespace qvl {

TMessages::TMessages(QObject *parent) : QObject(parent) {}

void TMessages::LoadFromResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("Tabela de mensagens não encontrada: " + path).toStdString());
    LoadFromText(QString::fromUtf8(file.readAll()));
}

void TMessages::LoadFromText(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const int bar = line.indexOf(QLatin1Char('|'));
        // bar is -1 without a separator and 0 when nothing precedes it; neither line has a usable
        // key.
        if (bar <= 0)
            continue;
        const QString key = line.left(bar).trimmed().toUpper();
        // This also holds across loads: a key read earlier keeps its text until Clear.
        if (key.isEmpty() || m_texts.contains(key))
            continue;
        m_texts.insert(key, line.mid(bar + 1));
    }
}

bool TMessages::Contains(const QString &key) const
{
    return m_texts.contains(key.trimmed().toUpper());
}

QString TMessages::Msg(const QString &key) const
{
    return m_texts.value(key.trimmed().toUpper(), key);
}

int TMessages::ShowMsg(const QString &key, MsgType type, int buttons, int) const
{
    return Interaction().message(QApplication::activeWindow(), Msg(key), type, buttons);
}

} // namespace qvl
