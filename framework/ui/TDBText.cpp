#include "qvl/ui/TDBText.h"
#include "qvl/data/DataSource.h"
#include "qvl/ui/DataLink.h"

namespace qvl {

TDBText::TDBText(QWidget *parent) : QLabel(parent), TControl(this), m_link(new TFieldDataLink(this))
{
    connect(m_link, &TFieldDataLink::recordChanged, this, &TDBText::loadFromField);
}

TDataSource *TDBText::dataSource() const { return m_link->dataSource(); }
void TDBText::setDataSource(TDataSource *ds) { m_link->setDataSource(ds); }
QString TDBText::dataField() const { return m_link->fieldName(); }
void TDBText::setDataField(const QString &name) { m_link->setFieldName(name); }
TField *TDBText::Field() const { return m_link->field(); }

void TDBText::loadFromField()
{
    if (!dataSource())
        return;
    TField *f = Field();
    const QString text = f ? f->DisplayText() : QString();
    if (text != this->text()) {
        setText(text);
        fire(OnChange);
    }
}

} // namespace qvl
