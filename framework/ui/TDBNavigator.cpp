/*
 * Row of ten tool buttons that move through a data set and edit it. A click, or BtnClick from the
 * program, goes to doAction, which runs the hooks and the data set call inside RunEvent and then
 * refreshes the buttons. The data link's record and state signals also lead to updateButtons,
 * which works out from the data set's state and position what is enabled. Visibility is kept
 * separately and does not affect enabling.
 */
#include "qvl/ui/TDBNavigator.h"
#include "qvl/core/Abort.h"
#include "qvl/core/Interaction.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "ui/DataLink.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

namespace qvl {

namespace {
struct BtnInfo {
    const char *name;
    const char *glyph;
    const char *hint;
};
// The position in this table is the button's identity: the index is cast to TNavigateBtn and also
// selects the entry in m_buttons, m_visible and the state array of updateButtons. The order of all
// of them must change together.
const BtnInfo kButtons[10] = {
    {.name = "nbFirst", .glyph = "|◀", .hint = "Primeiro"}, {.name = "nbPrior", .glyph = "◀", .hint = "Anterior"},
    {.name = "nbNext", .glyph = "▶", .hint = "Próximo"},    {.name = "nbLast", .glyph = "▶|", .hint = "Último"},
    {.name = "nbInsert", .glyph = "+", .hint = "Incluir"},  {.name = "nbDelete", .glyph = "−", .hint = "Excluir"},
    {.name = "nbEdit", .glyph = "✎", .hint = "Alterar"},    {.name = "nbPost", .glyph = "✓", .hint = "Gravar"},
    {.name = "nbCancel", .glyph = "✗", .hint = "Cancelar"}, {.name = "nbRefresh", .glyph = "↻", .hint = "Atualizar"},
};
} // namespace

TDBNavigator::TDBNavigator(QWidget *parent) : QWidget(parent), TControl(this), m_link(new TFieldDataLink(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < 10; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(kButtons[i].name));
        b->setText(QString::fromUtf8(kButtons[i].glyph));
        b->setToolTip(QString::fromUtf8(kButtons[i].hint));
        // Without a focus policy a click leaves the focus in the control the user was working in.
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        connect(b, &QToolButton::clicked, this, [this, i] { doAction(TNavigateBtn(i)); });
        layout->addWidget(b);
        m_buttons[i] = b;
    }
    connect(m_link, &TFieldDataLink::recordChanged, this, &TDBNavigator::updateButtons);
    connect(m_link, &TFieldDataLink::stateChanged, this, &TDBNavigator::updateButtons);
    updateButtons();
}

TDataSource *TDBNavigator::dataSource() const
{
    return m_link->dataSource();
}

void TDBNavigator::setDataSource(TDataSource *ds)
{
    m_link->setDataSource(ds);
    updateButtons();
}

QString TDBNavigator::visibleButtonsText() const
{
    QStringList names;
    for (int i = 0; i < 10; ++i)
        if (m_visible[i])
            names << QString::fromLatin1(kButtons[i].name);
    return names.join(u',');
}

// Names match without regard to case or surrounding spaces, so "nbPost, NBCANCEL" shows just those
// two. An empty text shows all ten buttons, while a list holding only unknown names hides them
// all.
void TDBNavigator::setVisibleButtons(const QString &commaList)
{
    const QStringList names = commaList.split(u',', Qt::SkipEmptyParts);
    for (int i = 0; i < 10; ++i) {
        m_visible[i] = names.isEmpty();
        for (const QString &n : names)
            if (n.trimmed().compare(QLatin1String(kButtons[i].name), Qt::CaseInsensitive) == 0)
                m_visible[i] = true;
        m_buttons[i]->setVisible(m_visible[i]);
    }
}

// Unlike the text form, an empty list here hides every button.
void TDBNavigator::SetVisibleButtons(const QList<TNavigateBtn> &buttons)
{
    for (int i = 0; i < 10; ++i) {
        m_visible[i] = buttons.contains(TNavigateBtn(i));
        m_buttons[i]->setVisible(m_visible[i]);
    }
}

QToolButton *TDBNavigator::Button(TNavigateBtn b) const
{
    return m_buttons[b];
}

// A programmatic click obeys the same enabled state as the mouse; doAction itself does not check
// it.
void TDBNavigator::BtnClick(TNavigateBtn b)
{
    if (isEnabled() && m_buttons[b]->isEnabled())
        doAction(b);
}

void TDBNavigator::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        updateButtons();
}

void TDBNavigator::updateButtons()
{
    TDataSet *ds = m_link->dataSet();
    const bool active = ds && ds->Active();
    // A missing or closed data set counts as inactive and empty, so the short-circuit tests below
    // never call into a null pointer and every button ends up disabled.
    const DataSetState st = active ? ds->State() : DataSetState::Inactive;
    const bool editing = st == DataSetState::Edit || st == DataSetState::Insert;
    const bool browsing = st == DataSetState::Browse;
    const bool empty = !active || ds->IsEmpty();
    // Editing needs a TClientDataSet that is not read-only; other data sets keep only the movement
    // and refresh buttons.
    const bool canEdit = active && qobject_cast<TClientDataSet *>(ds) && !static_cast<TClientDataSet *>(ds)->ReadOnly();
    // RecNo counts from 1: on record 1 of 5 First and Prior are off while Next and Last are on,
    // and on record 5 it is the reverse. With a single record all four are off.
    const bool atFirst = empty || ds->RecNo() <= 1;
    const bool atLast = empty || ds->RecNo() >= ds->RecordCount();
    // Entries follow kButtons: first, prior, next, last, insert, delete, edit, post, cancel,
    // refresh. Insert and post are never enabled together, since one requires that no edit is open
    // and the other that one is.
    const bool state[10] = {
        active && !atFirst,
        active && !atFirst,
        active && !atLast,
        active && !atLast,
        canEdit && !editing,
        canEdit && browsing && !empty,
        canEdit && browsing && !empty,
        canEdit && editing,
        canEdit && editing,
        active && browsing,
    };
    for (int i = 0; i < 10; ++i)
        m_buttons[i]->setEnabled(state[i]);
}

void TDBNavigator::doAction(TNavigateBtn b)
{
    // The returns inside the lambda leave only the lambda, so updateButtons still runs after a
    // veto or a declined deletion.
    RunEvent([this, b] {
        TDataSet *ds = m_link->dataSet();
        if (!ds)
            return;
        bool allow = true;
        // BeforeAction can clear allow to stop the action before the data set is touched;
        // OnNavClick is then skipped too.
        if (BeforeAction)
            BeforeAction(b, allow);
        if (!allow)
            return;
        auto *cds = qobject_cast<TClientDataSet *>(ds);
        switch (b) {
        case nbFirst:
            ds->First();
            break;
        case nbPrior:
            ds->Prior();
            break;
        case nbNext:
            ds->Next();
            break;
        case nbLast:
            ds->Last();
            break;
        case nbInsert:
            if (cds)
                cds->Insert();
            break;
        case nbEdit:
            if (cds)
                cds->Edit();
            break;
        case nbPost:
            if (cds)
                cds->Post();
            break;
        case nbCancel:
            if (cds)
                cds->Cancel();
            break;
        case nbDelete:
            if (cds) {
                // Declining the confirmation returns instead of breaking, so OnNavClick does not
                // report a deletion that never took place.
                if (m_confirmDelete && !ConfirmaExclusao(window()))
                    return;
                cds->Delete();
            }
            break;
        case nbRefresh:
            // Refresh does nothing to the data set here; the work is left to the OnRefresh
            // handler.
            if (OnRefresh)
                OnRefresh();
            break;
        }
        if (OnNavClick)
            OnNavClick(b);
    });
    updateButtons();
}

} // namespace qvl
