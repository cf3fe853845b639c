#pragma once
#include "qvl/screens/FilterOptions.h"
#include "qvl/screens/TfrmModalPadrao.h"
#include "qvl/screens/ui_TfrmFiltroPadrao.h"

namespace qvl {

// Base of the filter screens: a modal screen whose choices the user may save and load again
// later (also after a restart), per operator (Quorvel::Operador) and screen code.
// Components: panMenu (sbtConfirma, btfSaveOpc, btfLoadOpc, sbtCancel, lblCodTela),
// panConteudo (the screen's parts, SetContent), msgPadrao; the option list Opcoes.
// sbtConfirmaClick is the screen's confirmation; it closes with Confirma().
class QVL_EXPORT TfrmFiltroPadrao : public TfrmModalPadrao, public Ui::TfrmFiltroPadrao {
    Q_OBJECT
public:
    explicit TfrmFiltroPadrao(QWidget *parent = nullptr);
    ~TfrmFiltroPadrao() override;

    // Stores Opcoes through FilterOptionStore(); a screen fills Opcoes first, then calls
    // this. A failure to write is shown and aborts.
    virtual void btfSaveOpcClick();
    // Replaces Opcoes by the stored list; a screen calls this first, then reads Opcoes.
    // When nothing was saved the user is told so and the event aborts (Opcoes unchanged).
    virtual void btfLoadOpcClick();

    TNameValueList Opcoes;
};

} // namespace qvl
