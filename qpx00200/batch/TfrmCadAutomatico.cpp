#include "batch/TfrmCadAutomatico.h"
#include "module/Exports.h"

TfrmCadAutomatico::TfrmCadAutomatico(QWidget *parent) : qvl::TfrmRotiGeral(parent)
{
    setObjectName(QStringLiteral("frmCadAutomatico"));
    setWindowTitle(QStringLiteral("Cadastramento Automático"));
    SetCodTela(QStringLiteral("QPX00202"));
}

TfrmCadAutomatico::~TfrmCadAutomatico()
{
    if (frmCadAutomatico == this)
        frmCadAutomatico = nullptr;
}
