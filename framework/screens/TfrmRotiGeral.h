#pragma once
#include "qvl/screens/TfrmModalPadrao.h"
#include "qvl/screens/ui_TfrmRotiGeral.h"

namespace qvl {

// Base of the batch routines: a modal screen with a confirm and a cancel button.
// Components: panMenu (sbtConfirma, sbtCancel, lblCodTela), panConteudo (the screen's own
// parts, SetContent), msgPadrao. The base's closing runs before the screen's FormClose.
// sbtConfirmaClick is the routine itself; the screen overrides it.
class QVL_EXPORT TfrmRotiGeral : public TfrmModalPadrao, public Ui::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmRotiGeral(QWidget *parent = nullptr);
    ~TfrmRotiGeral() override;
};

} // namespace qvl
