#include "qvl/screens/TfrmRotiGeral.h"
#include "ui_TfrmRotiGeral.h"

namespace qvl {

TfrmRotiGeral::TfrmRotiGeral(QWidget *parent)
    : TfrmModalPadrao(parent), ui(std::make_unique<Ui::TfrmRotiGeral>())
{
    ui->setupUi(this);
    BindStandardParts(*ui);
}

TfrmRotiGeral::~TfrmRotiGeral() = default;

} // namespace qvl
