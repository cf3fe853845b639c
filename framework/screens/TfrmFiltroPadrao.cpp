/*
 * Connects the save and load buttons of a filter screen to the option store, keyed by the current
 * operator and the screen's code, with Opcoes as the list that is written or replaced.
 */
#include "qvl/screens/TfrmFiltroPadrao.h"
#include "qvl/core/Abort.h"
#include "qvl/core/Interaction.h"
#include "qvl/core/Quorvel.h"
#include "qvl/services/Consiste.h"

namespace qvl {

TfrmFiltroPadrao::TfrmFiltroPadrao(QWidget *parent) : TfrmModalPadrao(parent)
{
    setupUi(this);
    BindStandardParts<Ui::TfrmFiltroPadrao>(*this);
    btfSaveOpc->OnClick = [this] { btfSaveOpcClick(); };
    btfLoadOpc->OnClick = [this] { btfLoadOpcClick(); };
}

TfrmFiltroPadrao::~TfrmFiltroPadrao() = default;

void TfrmFiltroPadrao::btfSaveOpcClick()
{
    QString error;
    if (!FilterOptionStore().Save(Quorvel::Operador(), CodTela(), Opcoes.Lines(), &error))
        Consiste::MensErro(error, true);
    Interaction().message(this, QStringLiteral("Opções gravadas."), MsgType::Information, mbOK);
}

void TfrmFiltroPadrao::btfLoadOpcClick()
{
    // Load clears its output before it looks for the key, so it fills a local list and Opcoes
    // changes only after a successful load.
    QStringList lines;
    if (!FilterOptionStore().Load(Quorvel::Operador(), CodTela(), &lines)) {
        Interaction().message(this, QStringLiteral("Não há opções gravadas para esta tela."), MsgType::Information,
                              mbOK);
        Abort();
    }
    Opcoes.SetLines(lines);
}

} // namespace qvl
