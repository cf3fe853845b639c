#include "qvl/screens/FilterOptions.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <memory>

namespace qvl {

int TNameValueList::indexOfName(const QString &name) const
{
    for (int i = 0; i < m_lines.size(); ++i)
        if (Names(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TNameValueList::Names(int i) const
{
    const QString &line = m_lines.at(i);
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line : line.left(eq);
}

QString TNameValueList::ValueFromIndex(int i) const
{
    const QString &line = m_lines.at(i);
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

QString TNameValueList::Values(const QString &name) const
{
    const int i = indexOfName(name);
    return i < 0 ? QString() : ValueFromIndex(i);
}

void TNameValueList::SetValues(const QString &name, const QString &value)
{
    const int i = indexOfName(name);
    const QString line = (i < 0 ? name : Names(i)) + QLatin1Char('=') + value;
    if (i < 0)
        m_lines.append(line);
    else
        m_lines[i] = line;
}

namespace {

// Operator codes and screen codes become INI section and key names: encoded, so that no
// character of theirs can reach into another section or key.
QString iniName(const QString &s)
{
    return s.isEmpty() ? QStringLiteral("_") : QString::fromLatin1(QUrl::toPercentEncoding(s, QByteArray(), "/\\"));
}

IFilterOptionStore *g_store = nullptr;

} // namespace

TIniFilterOptionStore::TIniFilterOptionStore(const QString &path) : m_path(path) {}

QString TIniFilterOptionStore::DefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/qpx/filtros.ini");
}

bool TIniFilterOptionStore::Save(const QString &op, const QString &screen, const QStringList &lines, QString *error)
{
    // The operators' choices are theirs alone: the file is created readable by its user only
    // (the settings writer keeps the mode of the file it replaces), and one left wider by an
    // older version is narrowed.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (!QFileInfo::exists(m_path)) {
        QFile create(m_path);
        if (create.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
            create.close();
    }
    QFile::setPermissions(m_path, ownerOnly);
    QSettings ini(m_path, QSettings::IniFormat);
    ini.beginGroup(iniName(op));
    ini.setValue(iniName(screen), lines);
    ini.endGroup();
    ini.sync();
    if (ini.status() != QSettings::NoError || !QFile::setPermissions(m_path, ownerOnly)) {
        if (error)
            *error = QStringLiteral("Não foi possível gravar as opções em %1.").arg(m_path);
        return false;
    }
    return true;
}

bool TIniFilterOptionStore::Load(const QString &op, const QString &screen, QStringList *lines)
{
    lines->clear();
    QSettings ini(m_path, QSettings::IniFormat);
    ini.beginGroup(iniName(op));
    const QString key = iniName(screen);
    if (!ini.contains(key))
        return false;
    *lines = ini.value(key).toStringList();
    return true;
}

IFilterOptionStore &FilterOptionStore()
{
    if (g_store)
        return *g_store;
    static TIniFilterOptionStore defaultStore;
    return defaultStore;
}

IFilterOptionStore *SetFilterOptionStore(IFilterOptionStore *store)
{
    IFilterOptionStore *previous = g_store;
    g_store = store;
    return previous;
}

} // namespace qvl
