/*
 * Opens the module's screens for the exported entry points, running the work through
 * qvl::RunEvent. Asset and inventory screens are MDI children reused between calls, the filter is
 * a kept modal, and batch screens are rebuilt per opening. The exported instance variables carry
 * this state from call to call.
 */
#include "asset/TfrmManutBem.h"
#include "batch/TfrmCadAutoSuspensao.h"
#include "batch/TfrmCadAutomatico.h"
#include "batch/TfrmFiltroCadastroBem.h"
#include "inventory/TfrmInventario.h"
#include "module/Exports.h"
#include "qvl/core/Abort.h"
#include "qvl/core/Interaction.h"
#include "qvl/screens/Application.h"
#include "qvl/ui/TMaskEdit.h"
#include <QPointer>

namespace {

// The screen is created only while its instance variable is empty.
template <class T> T *createOnce(T *&screen)
{
    // Scoped to creation, so it has ended before a caller starts the modal loop.
    qvl::ScreenCursorGuard hourglass;
    if (!screen)
        screen = qvl::Application().CreateForm<T>();
    return screen;
}

// A batch screen lives for one opening: shown modally, then destroyed, its variable cleared.
template <class T> void showForOneOpening(T *&screen)
{
    QPointer<T> shown = createOnce(screen);
    // Being a destructor, this cleanup also runs when execModal throws.
    struct Release {
        T *&var;
        QPointer<T> &form;
        ~Release()
        {
            if (var == form.data())
                var = nullptr;
            // If the form was already destroyed, the QPointer is null and delete does nothing.
            delete form.data();
        }
    } release{screen, shown};
    qvl::Interaction().execModal(shown);
}

} // namespace

void IniProc()
{
    CriaManutBem();
}

void CriaManutBem()
{
    qvl::RunEvent([] {
        qvl::ScreenCursorGuard hourglass;
        if (!boIdCriado) {
            frmManutBem = qvl::Application().CreateForm<TfrmManutBem>();
            // Set after CreateForm, so a creation that throws is tried again next time.
            boIdCriado = true;
        }
        qvl::Application().ShowMdiChild(frmManutBem, true);
        if (frmManutBem->medEmpresa->isEnabled())
            frmManutBem->medEmpresa->setFocus();
    });
}

void criaFiltroCadastroBem()
{
    // Created once per module load; closing only hides it.
    qvl::RunEvent([] { qvl::Interaction().execModal(createOnce(frmFiltroCadastroBem)); });
}

void criaCadAuto()
{
    qvl::RunEvent([] { showForOneOpening(frmCadAutomatico); });
}

void CriaCadAutoSusp()
{
    qvl::RunEvent([] { showForOneOpening(frmCadAutoSuspensao); });
}

void CriaInventario()
{
    qvl::RunEvent([] {
        qvl::Application().ShowMdiChild(createOnce(frmInventario), true);
        // Found by object name because the screen's ui member is private.
        frmInventario->findChild<QWidget *>(QStringLiteral("medEmpresa"))->setFocus();
    });
}
