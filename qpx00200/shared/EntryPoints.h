#pragma once
// The entry points that the package PKG_QPX00200 exports to the host and to sibling modules
// (unmangled, extern "C"), declared here so that the module's own screens open one another
// through them; they are defined in module/. UI thread only.

#ifndef QPX_EXPORT
#define QPX_EXPORT __attribute__((visibility("default")))
#endif

// One unit of the package with its initialization and finalization routines. Each routine
// keeps its own nesting counter: only the first initialization and the last finalization
// do the work.
struct PackageUnitInfo {
    const char *Name;
    void (*Init)();
    void (*FInit)();
};
struct PackageInfoTable {
    int UnitCount;
    const PackageUnitInfo *UnitInfo; // in initialization order
};

extern "C" {

// Entry points. They return when their screen is shown (asset screen) or closed (the modal
// ones); a failure is shown to the user, never thrown to the caller.
QPX_EXPORT void IniProc();
QPX_EXPORT void CriaManutBem();
QPX_EXPORT void criaFiltroCadastroBem();
QPX_EXPORT void criaCadAuto();
QPX_EXPORT void CriaCadAutoSusp();
// The tax-book files of a closed month (modal; also opened from the monthly close).
QPX_EXPORT void CriaArquivosFiscais();
QPX_EXPORT void CriaInventario();    // the physical count (an MDI child, one at a time)
QPX_EXPORT void CriaCalculoMensal(); // the monthly close, an MDI child like the asset screen
// Run the units' initialization (in table order) / finalization (reverse order).
QPX_EXPORT void Initialize();
QPX_EXPORT void Finalize();
QPX_EXPORT const PackageInfoTable *GetPackageInfoTable();

} // extern "C"
