/*
 * Binds a check box to a field in both directions. When the record changes, loadFromField compares
 * the field's text with m_checked; a click goes through nextCheckState, which needs an editable
 * record, writes the opposite value and loads it back. Without a data source it is a plain check
 * box.
 */
#include "qvl/ui/TDBCheckBox.h"
#include "qvl/core/Abort.h"
#include "qvl/data/DataSource.h"
#include "ui/DataLink.h"

namespace qvl {

TDBCheckBox::TDBCheckBox(QWidget *parent) : TWidgetControl(parent), TFieldControl(this)
{
    connect(m_link, &TFieldDataLink::recordChanged, this, &TDBCheckBox::loadFromField);
    // toggled also comes when a loaded record flips the box, so OnChange runs for that too.
    connect(this, &QCheckBox::toggled, this, [this] { fire(OnChange); });
    connect(this, &QCheckBox::clicked, this, [this] { fire(OnClick); });
}

void TDBCheckBox::setValueChecked(const QString &v)
{
    m_checked = v;
    loadFromField();
}

void TDBCheckBox::setValueUnchecked(const QString &v)
{
    m_unchecked = v;
    loadFromField();
}

void TDBCheckBox::loadFromField()
{
    if (!dataSource())
        return;
    TField *f = Field();
    m_loading = true;
    setChecked(f && f->AsString().compare(m_checked, Qt::CaseInsensitive) == 0);
    m_loading = false;
}

void TDBCheckBox::SetChecked(bool on)
{
    setChecked(on);
    if (TField *f = Field(); f && m_link->editing())
        RunEvent([&] { f->SetText(on ? m_checked : m_unchecked); });
}

void TDBCheckBox::nextCheckState()
{
    // A click: the record must be editable before the box may change.
    if (dataSource()) {
        if (!m_link->prepareChange())
            return;
        TField *f = Field();
        const bool on = !isChecked();
        if (!RunEvent([&] { f->SetText(on ? m_checked : m_unchecked); }))
            return;
        // The tick follows what the field now holds, not what was clicked.
        loadFromField();
        return;
    }
    QCheckBox::nextCheckState();
}
} // namespace qvl
