#pragma once
// What the package PKG_QPX00200 exports to the host and to sibling modules: the entry points
// and the module-level variables through which its screens share state. Only these symbols
// are visible (nm -D); every name is unmangled (extern "C").
//
// Strings are QString objects (C++ type, C linkage of the name): the host and sibling
// modules are Qt programs of the same suite, so they read and write them as QString
// ("extern \"C\" QString stmodifCadAuto;") without conversions or buffer sizes to agree on.
// UI thread only, like everything in the module.
#include <QString>

#define QPX_EXPORT __attribute__((visibility("default")))

class TfrmManutBem;
class TfrmFiltroCadastroBem;
class TfrmCadAutomatico;
class TfrmCadAutoSuspensao;
class TfrmInventario;

// The remembered choices of the asset filter (kept while the module is loaded).
struct TFiltro {
    QString NotaFiscal;
    QString CdBemA;
    QString GrupoBem;
    QString CentCusto;
    QString CdFilial;
    QString DtIni;
    QString DtFin;
    QString DataT;
    QString Situacao;
    QString Fornecedor;
    bool BemTodos = false;
    bool GrupoTodos = false;
    bool FilialTodos = false;
    bool CentCustoTodos = false;
    bool Ativo = false;
    bool Baixado = false;
    bool NfTodos = false;
};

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
QPX_EXPORT void CriaInventario(); // the physical count (an MDI child, one at a time)
// Run the units' initialization (in table order) / finalization (reverse order).
QPX_EXPORT void Initialize();
QPX_EXPORT void Finalize();
QPX_EXPORT const PackageInfoTable *GetPackageInfoTable();

// Screen instances (null while a screen does not exist).
QPX_EXPORT extern TfrmManutBem *frmManutBem;
QPX_EXPORT extern TfrmFiltroCadastroBem *frmFiltroCadastroBem;
QPX_EXPORT extern TfrmCadAutomatico *frmCadAutomatico;
QPX_EXPORT extern TfrmCadAutoSuspensao *frmCadAutoSuspensao;
QPX_EXPORT extern TfrmInventario *frmInventario;

// Unit Cli_qpx00200.
QPX_EXPORT extern bool boIdCriado;
QPX_EXPORT extern bool boTeste;
QPX_EXPORT extern bool boApaga;
QPX_EXPORT extern bool boTestaValor;
QPX_EXPORT extern bool boTestaValorFisc;
QPX_EXPORT extern double anoUso;
QPX_EXPORT extern double mesUso;
QPX_EXPORT extern double anoVdUtl;
QPX_EXPORT extern double mesVdUtl;
QPX_EXPORT extern QString stmodifCadAuto;
QPX_EXPORT extern QString StUpdt;
QPX_EXPORT extern QString StImposto;
QPX_EXPORT extern QString StMudaObs;
QPX_EXPORT extern QString stMudaFoto;
QPX_EXPORT extern QString StMudaAjuste;
QPX_EXPORT extern QString stData;
QPX_EXPORT extern QString stTestaEx;

// Unit Cli_qpx00201: the filter values and the remembered filter.
QPX_EXPORT extern QString stCdBemA;
QPX_EXPORT extern QString stGrupoBem;
QPX_EXPORT extern QString stCdFilial;
QPX_EXPORT extern QString stCentCusto;
QPX_EXPORT extern QString stNotaFiscal;
QPX_EXPORT extern QString stFornecedor;
QPX_EXPORT extern QString stDtIni;
QPX_EXPORT extern QString stDtFin;
QPX_EXPORT extern QString stDataT;
QPX_EXPORT extern QString stSituacao;
QPX_EXPORT extern QString stStatusLocal;
QPX_EXPORT extern TFiltro Filtro;

// Unit Cli_qpx00202: the PIS/COFINS codes of the last automatic registration.
QPX_EXPORT extern QString V_IDTPAPROP;
QPX_EXPORT extern QString V_IDIDENTBEM;
QPX_EXPORT extern QString V_IDINDICUTL;
QPX_EXPORT extern QString V_IDNRPARC;
QPX_EXPORT extern QString V_PisCof;
// Unit Cli_qpx00203: the lists marked on the suspension screen ("_"-separated codes).
// boStCriado is set whenever either batch screen is created: both units declare it, and one
// exported name serves them both.
QPX_EXPORT extern QString stListaGrupo;
QPX_EXPORT extern QString stListaFil;
QPX_EXPORT extern QString stListaBem;
QPX_EXPORT extern bool boStCriado;

} // extern "C"
