/*
 * Creates the form's widgets with setupUi, then binds the screen's standard parts.
 */
#include "qvl/screens/TfrmRotiGeral.h"

namespace qvl {

TfrmRotiGeral::TfrmRotiGeral(QWidget *parent) : TfrmModalPadrao(parent)
{
    setupUi(this);
    BindStandardParts<Ui::TfrmRotiGeral>(*this);
}

TfrmRotiGeral::~TfrmRotiGeral() = default;

} // namespace qvl
