#include "qvl/screens/TfrmRotiGeral.h"
#include "ui_TfrmRotiGeral.h"

namespace qvl {

TfrmRotiGeral::TfrmRotiGeral(QWidget *parent)
    : TfrmModalPadrao(parent), ui(std::make_unique<Ui::TfrmRotiGeral>())
{
    ui->setupUi(this);
    panMenu = ui->panMenu;
    sbtConfirma = ui->sbtConfirma;
    sbtCancel = ui->sbtCancel;
    lblCodTela = ui->lblCodTela;
    panConteudo = ui->panConteudo;
    BindCodeLabel(lblCodTela);
    sbtConfirma->OnClick = [this] { sbtConfirmaClick(); };
    sbtCancel->OnClick = [this] { sbtCancelClick(); };
}

TfrmRotiGeral::~TfrmRotiGeral() = default;

void TfrmRotiGeral::sbtCancelClick()
{
    Cancela();
}

void TfrmRotiGeral::SetContent(QWidget *content)
{
    ui->layConteudo->addWidget(content);
}

} // namespace qvl
