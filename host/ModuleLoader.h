#pragma once
#include <QLibrary>
#include <QString>

// The package PKG_QPX00200 as the host sees it: loaded with QLibrary from the host's own
// folder, Initialize run on load, Finalize before unload. A library that cannot be loaded
// or lacks an entry point is refused with a message that names it.
class ModuleLoader {
public:
    explicit ModuleLoader(const QString &path);
    ~ModuleLoader(); // unloads (Finalize first)
    ModuleLoader(const ModuleLoader &) = delete;
    ModuleLoader &operator=(const ModuleLoader &) = delete;

    // <folder of the executable>/libPKG_QPX00200.so
    static QString defaultPath();

    bool load(QString *error);
    bool isLoaded() const { return m_iniProc != nullptr; }
    // Opens the module's main screen; loads first when needed.
    bool iniProc(QString *error);
    // Runs another entry point of the module (loads first when needed).
    bool run(const char *entry, QString *error);
    void unload();

private:
    using Proc = void (*)();
    QLibrary m_lib;
    Proc m_initialize = nullptr, m_finalize = nullptr, m_iniProc = nullptr;
};
