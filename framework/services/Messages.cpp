#include "qvl/services/Messages.h"
#include "wire/MessageTable.h"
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
    const QHash<QString, QString> texts = qpx::wire::parseMessageTable(text);
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        if (!m_texts.contains(it.key()))
            m_texts.insert(it.key(), it.value());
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
