#pragma once
#include "qvl/Global.h"
#include <QString>

class QDialog;
class QWidget;

namespace qvl {

class TMessages;

// What every screen of the framework shares: its creation and activation steps and its
// message table. Mixed into the Qt widget class of each base screen.
//
// Order: the base screen's own creation step runs before the screen's FormCreate (the
// derived class overrides FormCreate and never has to call the base). FormActivate runs
// each time the screen becomes the active one (a modal screen: each time it is shown).
class QVL_EXPORT TFormBase {
public:
    virtual ~TFormBase() = default;

    // Run once by TApplication::CreateForm; throws what a creation step throws.
    void DoCreate();
    bool Created() const { return m_created; }
    // Runs FormActivate inside the event boundary.
    void DoActivate();

    // The screen's code as shown in lblCodTela ("QPX00200").
    virtual QString CodTela() const = 0;

protected:
    virtual void FrameworkCreate() {} // the base screen's creation step
    virtual void FormCreate() {}      // the screen's creation steps
    virtual void FormActivate() {}

private:
    bool m_created = false;
};

} // namespace qvl
