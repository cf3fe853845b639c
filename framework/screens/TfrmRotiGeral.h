#pragma once
#include "qvl/screens/TfrmModalPadrao.h"
#include <memory>

namespace Ui { class TfrmRotiGeral; }

namespace qvl {

class TPanel;
class TSpeedButton;

// Base of the batch routines: a modal screen with a confirm and a cancel button.
// Components: panMenu (sbtConfirma, sbtCancel, lblCodTela), panConteudo (the screen's own
// parts, SetContent), msgPadrao. The base's closing runs before the screen's FormClose.
class QVL_EXPORT TfrmRotiGeral : public TfrmModalPadrao {
    Q_OBJECT
public:
    explicit TfrmRotiGeral(QWidget *parent = nullptr);
    ~TfrmRotiGeral() override;

    // The routine itself; the screen overrides it.
    virtual void sbtConfirmaClick() {}
    // Closes unconfirmed.
    virtual void sbtCancelClick();

    TPanel *panMenu = nullptr;
    TSpeedButton *sbtConfirma = nullptr, *sbtCancel = nullptr;
    TLabel *lblCodTela = nullptr;
    QWidget *panConteudo = nullptr;

protected:
    // Puts the screen's parts (built from its .ui) below the tool bar; the screen keeps them.
    void SetContent(QWidget *content);

private:
    std::unique_ptr<Ui::TfrmRotiGeral> ui;
};

} // namespace qvl
