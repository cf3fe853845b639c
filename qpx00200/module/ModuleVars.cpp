/*
 * Defines the globals that the module's units share: screen pointers, flags, numbers, filter texts
 * and lists. The finalizers in Package.cpp null four of the pointers and empty the strings once
 * their unit's counter is back at zero.
 */
#include "module/Exports.h"

// Plain values with constant initialisation: they exist before any unit initialization runs.
TfrmManutBem *frmManutBem = nullptr;
TfrmFiltroCadastroBem *frmFiltroCadastroBem = nullptr;
TfrmCadAutomatico *frmCadAutomatico = nullptr;
TfrmCadAutoSuspensao *frmCadAutoSuspensao = nullptr;
TfrmInventario *frmInventario = nullptr;

bool boIdCriado = false;
// Starts false, but Init00200 turns this flag and boApaga to true on its first run.
bool boTeste = false;
bool boApaga = false;
bool boTestaValor = false;
bool boTestaValorFisc = false;
double anoUso = 0;
double mesUso = 0;
double anoVdUtl = 0;
double mesVdUtl = 0;
QString stmodifCadAuto;
QString StUpdt;
QString StImposto;
QString StMudaObs;
QString stMudaFoto;
QString StMudaAjuste;
QString stData;
QString stTestaEx;

QString stCdBemA;
QString stGrupoBem;
QString stCdFilial;
QString stCentCusto;
QString stNotaFiscal;
QString stFornecedor;
QString stDtIni;
QString stDtFin;
QString stDataT;
QString stSituacao;
QString stStatusLocal;
TFiltro Filtro;

QString V_IDTPAPROP;
QString V_IDIDENTBEM;
QString V_IDINDICUTL;
QString V_IDNRPARC;
QString V_PisCof;
QString stListaGrupo;
QString stListaFil;
QString stListaBem;
bool boStCriado = false;
