/*
 * Gives the batch screens access to the asset screen through the global frmManutBem, looked up
 * afresh at each call.
 */
#include "batch/AssetScreenLink.h"
#include "asset/TfrmManutBem.h"
#include "qvl/services/Consiste.h"
#include "qvl/ui/TMaskEdit.h"
#include "qvl/ui/TSpeedButton.h"
#include "shared/ModuleVariables.h"

namespace qpx {

namespace {
TfrmManutBem &assetScreen()
{
    // The true makes MensErro abort the running event, so the dereference below is reached only
    // with a screen open.
    if (!frmManutBem)
        qvl::Consiste::MensErro(QStringLiteral("A tela de Cadastro de Bem deve estar aberta."), true);
    return *frmManutBem;
}
} // namespace

QString AssetScreenCompany()
{
    return assetScreen().medEmpresa->text().trimmed();
}

qvl::TNetConnection &AssetScreenConnection()
{
    return *assetScreen().netBem;
}

void RefreshAssetScreen()
{
    if (frmManutBem)
        frmManutBem->sbtVerificar->Click();
}

} // namespace qpx
