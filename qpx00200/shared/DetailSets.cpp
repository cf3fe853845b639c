/*
 * Answers the asset screen's questions about its registered pages and parts by walking two lists
 * in the order of registration, so where two entries fit, the first wins. Callbacks a register
 * left empty are skipped. The page pointers handed out lead into the list itself, so a later Add
 * can leave them dangling.
 */
#include "shared/DetailSets.h"

#include "shared/ScreenParts.h"

#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/ui/TTabSheet.h"

namespace qpx {

qvl::TClientDataSet *DetailSets::NewSet(QObject *owner, const char *name)
{
    auto *cds = new qvl::TClientDataSet(owner);
    cds->setObjectName(QString::fromLatin1(name));
    return cds;
}

qvl::TDataSource *DetailSets::NewSource(QObject *owner, const char *name, qvl::TDataSet *ds)
{
    auto *dts = new qvl::TDataSource(owner);
    dts->setObjectName(QString::fromLatin1(name));
    dts->SetDataSet(ds);
    return dts;
}

const DetailPage *DetailSets::Of(const qvl::TDataSet *ds) const
{
    if (!ds)
        return nullptr;
    for (const DetailPage &page : m_pages)
        if (page.data == ds)
            return &page;
    return nullptr;
}

const DetailPage *DetailSets::InView(const ScreenParts &parts) const
{
    // Pages that share a tab all match here, so the first match only tells that the tab has inner
    // pages; InnerInView then picks among them.
    for (const DetailPage &page : m_pages)
        if (parts.InView(page.tab))
            return page.inner ? InnerInView(parts) : &page;
    return nullptr;
}

const DetailPage *DetailSets::InnerInView(const ScreenParts &parts) const
{
    const DetailPage *first = nullptr;
    for (const DetailPage &page : m_pages) {
        if (!page.inner)
            continue;
        if (parts.CiapInView(page.inner))
            return &page;
        if (!first)
            first = &page;
    }
    return first;
}

qvl::TClientDataSet *DetailSets::Data(const QWidget *page) const
{
    // A page with an inner sheet answers to that sheet only, not to its tab.
    for (const DetailPage &p : m_pages)
        if ((p.inner ? p.inner : p.tab) == page)
            return p.data;
    return nullptr;
}

void DetailSets::FollowEnabling() const
{
    for (const AssetPart &part : m_parts)
        if (part.follow)
            part.follow();
}

void DetailSets::PageShown(const ScreenParts &parts) const
{
    for (const AssetPart &part : m_parts)
        if (part.shown && part.tab && parts.InView(part.tab))
            part.shown();
}

void DetailSets::CarregaDoGrupoSilencioso() const
{
    for (const DetailPage &page : m_pages)
        if (page.afterNewAsset)
            page.afterNewAsset();
}

} // namespace qpx
