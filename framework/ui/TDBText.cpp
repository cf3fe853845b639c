#include "qvl/ui/TDBText.h"
#include "qvl/data/DataSource.h"
#include "ui/DataLink.h"

namespace qvl {

TDBText::TDBText(QWidget *parent) : QLabel(parent), TControl(this), TFieldControl(this)
{
    connect(m_link, &TFieldDataLink::recordChanged, this, &TDBText::loadFromField);
}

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
