#include "qvl/ui/TDBCheckBox.h"
#include "qvl/data/DataSource.h"
#include "qvl/services/Abort.h"
#include "qvl/ui/DataLink.h"
#include <QFocusEvent>
#include <QKeyEvent>

namespace qvl {

TDBCheckBox::TDBCheckBox(QWidget *parent) : QCheckBox(parent), TControl(this), m_link(new TFieldDataLink(this))
{
    connect(m_link, &TFieldDataLink::recordChanged, this, &TDBCheckBox::loadFromField);
    connect(this, &QCheckBox::toggled, this, [this] { fire(OnChange); });
    connect(this, &QCheckBox::clicked, this, [this] { fire(OnClick); });
}

TDataSource *TDBCheckBox::dataSource() const { return m_link->dataSource(); }
void TDBCheckBox::setDataSource(TDataSource *ds) { m_link->setDataSource(ds); }
QString TDBCheckBox::dataField() const { return m_link->fieldName(); }
void TDBCheckBox::setDataField(const QString &name) { m_link->setFieldName(name); }
TField *TDBCheckBox::Field() const { return m_link->field(); }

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
        TField *f = Field();
        if (!f)
            return;
        bool ok = m_link->editing();
        if (!ok)
            RunEvent([&] { ok = m_link->edit(); });
        if (!ok || !m_link->editing())
            return;
        const bool on = !isChecked();
        if (!RunEvent([&] { f->SetText(on ? m_checked : m_unchecked); }))
            return;
        loadFromField();
        return;
    }
    QCheckBox::nextCheckState();
}

void TDBCheckBox::focusInEvent(QFocusEvent *e)
{
    QCheckBox::focusInEvent(e);
    if (isFocusMoveInWindow(e))
        fire(OnEnter);
}

void TDBCheckBox::focusOutEvent(QFocusEvent *e)
{
    QCheckBox::focusOutEvent(e);
    if (isFocusMoveInWindow(e))
        fire(OnExit);
}

void TDBCheckBox::keyPressEvent(QKeyEvent *e)
{
    QChar replaced;
    if (!filterKey(e, &replaced)) {
        e->accept();
        return;
    }
    QCheckBox::keyPressEvent(e);
}

} // namespace qvl
