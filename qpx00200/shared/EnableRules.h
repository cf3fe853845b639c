#pragma once
#include <QString>

class QWidget;

namespace qpx {

// SetChildEnabledNovo: the direct children of container take the state, except a child with
// tag 99 and a plain, mask, data-bound or date edit on the button-face colour (display-only
// fields stay disabled).
void SetChildEnabledNovo(QWidget *container, bool enabled);

// The state a rule of the enabling table depends on.
enum EnableNeed : unsigned {
    nB = 1u << 0,         // the data set is browsing
    nE = 1u << 1,         // it is editing or inserting
    nR = 1u << 2,         // it has records
    nA = 1u << 3,         // cdsBem has records
    nW = 1u << 4,         // the current asset is not written off
    nG = 1u << 5,         // the grid page is in view
    nOwnPage = 1u << 6,   // the data set's own page is in view
    nNotCompet = 1u << 8, // the tax credit's COMPETCAD ≤ 0
};

// One cell of the table: on when every need holds, or fixed on / off, or left as it is.
struct EnableRule {
    enum Kind { When, On, Off, Keep } kind = Off;
    unsigned needs = 0;
    static EnableRule when(unsigned n) { return {When, n}; }
    static EnableRule on() { return {On, 0}; }
    static EnableRule off() { return {Off, 0}; }
    static EnableRule keep() { return {Keep, 0}; }
};

// The tool-bar buttons a data set shown in dtsPadrao allows; a button a branch leaves out is
// off. With loadMenusFollow the group-load menu items take their buttons' state.
struct EnableBranch {
    EnableRule insert{}, alter{}, del{}, search{}, refresh{}, postCancel{}, filtro{}, cadAuto{}, carregaEspec{},
        carregaCtbl{};
    bool loadMenusFollow = true;
};

// Evaluates a rule: 1 on, 0 off, -1 for Keep.
int EvalRule(const EnableRule &rule, unsigned state);

} // namespace qpx
