#include "asset/ScreenParts.h"

#include "qvl/ui/TCustomEdit.h"
#include "qvl/ui/TPageControl.h"
#include "qvl/ui/TTabSheet.h"

#include <QAction>
#include <QWidget>

namespace qpx {

void ScreenParts::Index(QObject *root)
{
    for (QObject *o : root->findChildren<QObject *>()) {
        if (!o->objectName().isEmpty() && !m_byName.contains(o->objectName()))
            m_byName.insert(o->objectName(), o);
    }
}

QObject *ScreenParts::Find(const QString &name) const
{
    return m_byName.value(name).data();
}

QWidget *ScreenParts::W(const char *name) const
{
    return Get<QWidget>(name);
}

QAction *ScreenParts::Action(const char *name) const
{
    return Get<QAction>(name);
}

QString ScreenParts::Company() const
{
    return Get<qvl::TCustomEdit>("medEmpresa")->text().trimmed();
}

qvl::TPageControl *ScreenParts::Pages() const
{
    return Get<qvl::TPageControl>("pgcPadrao");
}

qvl::TTabSheet *ScreenParts::Page(const char *name) const
{
    return Get<qvl::TTabSheet>(name);
}

bool ScreenParts::InView(const char *pageName) const
{
    return Pages()->currentWidget() == Find(QString::fromLatin1(pageName));
}

bool ScreenParts::CiapInView(const char *innerPageName) const
{
    return Get<qvl::TPageControl>("pgcCiap")->currentWidget() == Find(QString::fromLatin1(innerPageName));
}

} // namespace qpx
