#pragma once
#include "qvl/screens/FilterOptions.h"
#include "qvl/screens/TfrmModalPadrao.h"
#include <memory>

namespace Ui { class TfrmFiltroPadrao; }

namespace qvl {

class TPanel;
class TSpeedButton;

// Base of the filter screens: a modal screen whose choices the user may save and load again
// later (also after a restart), per operator (Quorvel::Operador) and screen code.
// Components: panMenu (sbtConfirma, btfSaveOpc, btfLoadOpc, sbtCancel, lblCodTela),
// panConteudo (the screen's parts, SetContent), msgPadrao; the option list Opcoes.
class QVL_EXPORT TfrmFiltroPadrao : public TfrmModalPadrao {
    Q_OBJECT
public:
    explicit TfrmFiltroPadrao(QWidget *parent = nullptr);
    ~TfrmFiltroPadrao() override;

    // The screen's confirmation; the screen overrides it (and closes with Confirma()).
    virtual void sbtConfirmaClick() {}
    virtual void sbtCancelClick();
    // Stores Opcoes through FilterOptionStore(); a screen fills Opcoes first, then calls
    // this. A failure to write is shown and aborts.
    virtual void btfSaveOpcClick();
    // Replaces Opcoes by the stored list; a screen calls this first, then reads Opcoes.
    // When nothing was saved the user is told so and the event aborts (Opcoes unchanged).
    virtual void btfLoadOpcClick();

    TNameValueList Opcoes;

    TPanel *panMenu = nullptr;
    TSpeedButton *sbtConfirma = nullptr, *btfSaveOpc = nullptr, *btfLoadOpc = nullptr,
                 *sbtCancel = nullptr;
    TLabel *lblCodTela = nullptr;
    QWidget *panConteudo = nullptr;

protected:
    void SetContent(QWidget *content);

private:
    std::unique_ptr<Ui::TfrmFiltroPadrao> ui;
};

} // namespace qvl
