/*
 * Keeps the module library and its three fixed entry points in step: either all are resolved and
 * Initialize has been called, or the pointers are null. iniProc() and run() both pass through
 * load(), so the first screen opened loads the module.
 */
#include "ModuleLoader.h"
#include <QCoreApplication>
#include <QFileInfo>

ModuleLoader::ModuleLoader(const QString &path) : m_lib(path) {}

ModuleLoader::~ModuleLoader()
{
    unload();
}

QString ModuleLoader::defaultPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libPKG_QPX00200.so");
}

bool ModuleLoader::load(QString *error)
{
    // Makes repeated calls harmless: Initialize runs once per load.
    if (isLoaded())
        return true;
    const QString name = QFileInfo(m_lib.fileName()).fileName();
    if (!m_lib.load()) {
        *error = QStringLiteral("Não foi possível carregar o módulo %1: %2").arg(name, m_lib.errorString());
        return false;
    }
    struct Entry {
        const char *symbol;
        Proc *target;
    };
    const Entry entries[] = {{"Initialize", &m_initialize}, {"Finalize", &m_finalize}, {"IniProc", &m_iniProc}};
    for (const Entry &e : entries) {
        *e.target = reinterpret_cast<Proc>(m_lib.resolve(e.symbol));
        if (!*e.target) {
            *error = QStringLiteral("O módulo %1 não exporta o ponto de entrada %2.")
                         .arg(name, QString::fromLatin1(e.symbol));
            // Cleared together, as they point into the library about to go, and isLoaded() relies
            // on m_iniProc.
            m_initialize = m_finalize = m_iniProc = nullptr;
            m_lib.unload();
            return false;
        }
    }
    // Runs only after all three were found, so a library lacking Finalize is never initialised.
    m_initialize();
    return true;
}

bool ModuleLoader::iniProc(QString *error)
{
    if (!load(error))
        return false;
    m_iniProc();
    return true;
}

bool ModuleLoader::run(const char *entry, QString *error)
{
    if (!load(error))
        return false;
    const auto proc = reinterpret_cast<Proc>(m_lib.resolve(entry));
    if (!proc) {
        *error = QStringLiteral("O módulo %1 não exporta o ponto de entrada %2.")
                     .arg(m_lib.fileName(), QString::fromLatin1(entry));
        return false;
    }
    proc();
    return true;
}

void ModuleLoader::unload()
{
    // Lets the destructor follow an explicit unload() without running Finalize twice.
    if (!isLoaded())
        return;
    // Must come before m_lib.unload(), while its code is still mapped.
    m_finalize();
    m_initialize = m_finalize = m_iniProc = nullptr;
    m_lib.unload();
}
