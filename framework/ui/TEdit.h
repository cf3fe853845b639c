#pragma once
#include "qvl/ui/TCustomEdit.h"

namespace qvl {

// Plain, unbound edit.
class QVL_EXPORT TEdit : public TCustomEdit {
    Q_OBJECT
public:
    explicit TEdit(QWidget *parent = nullptr) : TCustomEdit(parent) {}
};

} // namespace qvl
