/*
 * Shows the error box before throwing the silent abort, so the user reads it before the event
 * unwinds.
 */
#include "qvl/core/ErrorReport.h"
#include "qvl/core/Abort.h"
#include "qvl/core/Interaction.h"
#include <QApplication>

namespace qvl::Consiste {

void MensErro(const QString &text, bool abort)
{
    Interaction().message(QApplication::activeWindow(), text, MsgType::Error, mbOK);
    if (abort)
        Abort();
}

} // namespace qvl::Consiste
