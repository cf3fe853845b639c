/*
 * Runs the start and end code of the package's four units from one table, which
 * GetPackageInfoTable also hands out. Initialize walks the table forwards and Finalize backwards.
 * Each unit keeps a counter, so nested calls act once, at the first start and at the last end. A
 * unit's end destroys its screens before it empties the strings they share.
 */
#include "asset/TfrmManutBem.h"
#include "batch/TfrmCadAutoSuspensao.h"
#include "batch/TfrmCadAutomatico.h"
#include "batch/TfrmFiltroCadastroBem.h"
#include "close/TfrmCalculoMensal.h"
#include "module/Exports.h"
#include "qvl/screens/Application.h"
#include <QCoreApplication>
#include <iterator>

namespace {

// A screen still open when its unit is finalized is destroyed there: the package's code,
// which the screen runs, is about to be unloaded.
template <class T> void destroyScreen(T *&screen)
{
    // The global is nulled first, so code that runs during the destruction finds no screen to use.
    // Without a QCoreApplication the screen is only forgotten, not destroyed.
    T *alive = screen;
    screen = nullptr;
    if (alive && QCoreApplication::instance())
        qvl::Application().DestroyForm(alive);
}

void release(std::initializer_list<QString *> strings)
{
    for (QString *s : strings)
        *s = QString();
}

// Each unit's sections with their nesting counter.
int g_count00201 = 0, g_count00202 = 0, g_count00203 = 0, g_count00200 = 0;

void Init00201()
{
    if (g_count00201++ != 0)
        return;
}

void Fin00201()
{
    // The zero test keeps an unmatched call from driving the counter negative. With a count of 2
    // the first call leaves 1 and returns; the second reaches 0 and cleans up.
    if (g_count00201 == 0 || --g_count00201 != 0)
        return;
    destroyScreen(frmFiltroCadastroBem);
    release({&stCdBemA, &stGrupoBem, &stCdFilial, &stCentCusto, &stNotaFiscal, &stFornecedor, &stDtIni, &stDtFin,
             &stDataT, &stSituacao, &stStatusLocal});
    Filtro = TFiltro();
}

void Init00202()
{
    if (g_count00202++ != 0)
        return;
}

void Fin00202()
{
    if (g_count00202 == 0 || --g_count00202 != 0)
        return;
    destroyScreen(frmCadAutomatico);
    release({&V_IDTPAPROP, &V_IDIDENTBEM, &V_IDINDICUTL, &V_IDNRPARC, &V_PisCof});
}

void Init00203()
{
    if (g_count00203++ != 0)
        return;
}

void Fin00203()
{
    if (g_count00203 == 0 || --g_count00203 != 0)
        return;
    destroyScreen(frmCadAutoSuspensao);
    release({&stListaGrupo, &stListaFil, &stListaBem});
}

void Init00200()
{
    if (g_count00200++ != 0)
        return;
    // Only the outermost start sets these flags; a nested one leaves the values they have by then.
    boIdCriado = false;
    boTeste = true;
    boApaga = true;
}

void Fin00200()
{
    if (g_count00200 == 0 || --g_count00200 != 0)
        return;
    destroyScreen(frmCalculoMensal);
    destroyScreen(frmManutBem);
    boIdCriado = false;
    release({&stmodifCadAuto, &StUpdt, &StImposto, &StMudaObs, &stMudaFoto, &StMudaAjuste, &stData, &stTestaEx});
}

// The screen units come last, in this order.
const PackageUnitInfo g_units[] = {
    {"Cli_qpx00201", &Init00201, &Fin00201},
    {"Cli_qpx00202", &Init00202, &Fin00202},
    {"Cli_qpx00203", &Init00203, &Fin00203},
    {"Cli_qpx00200", &Init00200, &Fin00200},
};
const PackageInfoTable g_table = {int(std::size(g_units)), g_units};

} // namespace

void Initialize()
{
    for (const PackageUnitInfo &u : g_units)
        u.Init();
}

void Finalize()
{
    for (auto u = std::rbegin(g_units); u != std::rend(g_units); ++u)
        u->FInit();
}

const PackageInfoTable *GetPackageInfoTable()
{
    return &g_table;
}
