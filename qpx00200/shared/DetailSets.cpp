#include "shared/DetailSets.h"

#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"

namespace qpx {
namespace {

qvl::TClientDataSet *makeSet(QObject *owner, const char *name)
{
    auto *cds = new qvl::TClientDataSet(owner);
    cds->setObjectName(QString::fromLatin1(name));
    return cds;
}

qvl::TDataSource *makeSource(QObject *owner, const char *name, qvl::TDataSet *ds)
{
    auto *dts = new qvl::TDataSource(owner);
    dts->setObjectName(QString::fromLatin1(name));
    dts->SetDataSet(ds);
    return dts;
}

} // namespace

DetailSets::DetailSets(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("detailSets"));
    cdsEspecBemAtivo = makeSet(this, "cdsEspecBemAtivo");
    cdsCtblBemAtivo = makeSet(this, "cdsCtblBemAtivo");
    cdsRateio = makeSet(this, "cdsRateio");
    cdsSuspensao = makeSet(this, "cdsSuspensao");
    cdsFotoBem = makeSet(this, "cdsFotoBem");
    cdsImpostoBem = makeSet(this, "cdsImpostoBem");
    cdsParcela = makeSet(this, "cdsParcela");
    dtsEspecBemAtivo = makeSource(this, "dtsEspecBemAtivo", cdsEspecBemAtivo);
    dtsCtblBemAtivo = makeSource(this, "dtsCtblBemAtivo", cdsCtblBemAtivo);
    dtsRateio = makeSource(this, "dtsRateio", cdsRateio);
    dtsSuspensao = makeSource(this, "dtsSuspensao", cdsSuspensao);
    dtsFotoBem = makeSource(this, "dtsFotoBem", cdsFotoBem);
    dtsImpostoBem = makeSource(this, "dtsImpostoBem", cdsImpostoBem);
    dtsParcela = makeSource(this, "dtsParcela", cdsParcela);
}

bool DetailSets::isDetail(const qvl::TDataSet *ds) const
{
    return ds && (ds == cdsEspecBemAtivo || ds == cdsCtblBemAtivo || ds == cdsRateio || ds == cdsSuspensao ||
                  ds == cdsFotoBem || ds == cdsImpostoBem || ds == cdsParcela);
}

} // namespace qpx
