#include "batch/TfrmCadAutoSuspensao.h"
#include "module/Exports.h"

TfrmCadAutoSuspensao::TfrmCadAutoSuspensao(QWidget *parent) : qvl::TfrmRotiGeral(parent)
{
    setObjectName(QStringLiteral("frmCadAutoSuspensao"));
    setWindowTitle(QStringLiteral("Cadastramento Automático - Suspensão"));
    SetCodTela(QStringLiteral("QPX00203"));
}

TfrmCadAutoSuspensao::~TfrmCadAutoSuspensao()
{
    if (frmCadAutoSuspensao == this)
        frmCadAutoSuspensao = nullptr;
}
