#pragma once
#include "qvl/ui/TCustomEdit.h"

namespace qvl {

// Unbound edit with an edit mask (property editMask, "mask;keep;blank"). EditText() is the
// text with literals and blanks, Text() what the mask keeps (see TCustomEdit).
class QVL_EXPORT TMaskEdit : public TCustomEdit {
    Q_OBJECT
public:
    explicit TMaskEdit(QWidget *parent = nullptr) : TCustomEdit(parent) {}
};

} // namespace qvl
