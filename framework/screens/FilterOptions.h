#pragma once
#include "qvl/Global.h"
#include <QString>
#include <QStringList>

namespace qvl {

// A list of name=value lines (the filter screens' options). Names match in any letter case;
// a line keeps the spelling it was first written with.
class QVL_EXPORT TNameValueList {
public:
    QString Values(const QString &name) const;                 // "" when the name is absent
    void SetValues(const QString &name, const QString &value); // replaces, or appends
    bool Contains(const QString &name) const { return indexOfName(name) >= 0; }
    int Count() const { return int(m_lines.size()); }
    QString Names(int i) const;
    QString ValueFromIndex(int i) const;
    void Clear() { m_lines.clear(); }
    QStringList Lines() const { return m_lines; }
    void SetLines(const QStringList &lines) { m_lines = lines; }

private:
    int indexOfName(const QString &name) const;
    QStringList m_lines;
};

// Where the filter screens keep their saved options, per operator and screen code.
class QVL_EXPORT IFilterOptionStore {
public:
    virtual ~IFilterOptionStore() = default;
    // False with *error (Portuguese) when the options could not be written.
    virtual bool Save(const QString &op, const QString &screen, const QStringList &lines, QString *error) = 0;
    // False when nothing was saved for them (lines left empty).
    virtual bool Load(const QString &op, const QString &screen, QStringList *lines) = 0;
};

// Default store: an INI file, one section per operator, one key per screen code. The client
// has only a read-only database connection, so the options live on the workstation. The
// file is kept readable and writable by its user only (mode 0600), also when it existed before.
class QVL_EXPORT TIniFilterOptionStore : public IFilterOptionStore {
public:
    explicit TIniFilterOptionStore(const QString &path = DefaultPath());
    // <user config dir>/qpx/filtros.ini ($XDG_CONFIG_HOME or ~/.config).
    static QString DefaultPath();
    QString Path() const { return m_path; }

    bool Save(const QString &op, const QString &screen, const QStringList &lines, QString *error) override;
    bool Load(const QString &op, const QString &screen, QStringList *lines) override;

private:
    QString m_path;
};

// The store in force (the default INI store unless one was installed). SetFilterOptionStore
// returns the previous one; nullptr restores the default. The caller keeps ownership.
QVL_EXPORT IFilterOptionStore &FilterOptionStore();
QVL_EXPORT IFilterOptionStore *SetFilterOptionStore(IFilterOptionStore *store);

} // namespace qvl
