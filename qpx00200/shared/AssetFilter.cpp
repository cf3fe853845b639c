/*
 * Holds the filter's starting values and its conversion to and from a list of 11 texts, in which
 * position alone identifies a value.
 */
#include "shared/AssetFilter.h"

namespace qpx {

AssetFilter AssetFilter::Defaults()
{
    AssetFilter f;
    const QString all = QStringLiteral("T");
    // The dates, supplier and invoice aren't set to "T".
    f.stCdBemA = f.stCdFilial = f.stGrupoBem = f.stCentCusto = f.stDataT = f.stSituacao = f.stStatusLocal = all;
    return f;
}

QStringList AssetFilter::toList() const
{
    // This order must match the indexes in fromList.
    return {stCdBemA, stCdFilial, stGrupoBem,   stCentCusto,  stDtIni,      stDtFin,
            stDataT,  stSituacao, stFornecedor, stNotaFiscal, stStatusLocal};
}

AssetFilter AssetFilter::fromList(const QStringList &v)
{
    // Positions beyond a shorter list give empty texts.
    auto at = [&](int i) { return i < v.size() ? v.at(i) : QString(); };
    AssetFilter f;
    f.stCdBemA = at(0);
    f.stCdFilial = at(1);
    f.stGrupoBem = at(2);
    f.stCentCusto = at(3);
    f.stDtIni = at(4);
    f.stDtFin = at(5);
    f.stDataT = at(6);
    f.stSituacao = at(7);
    f.stFornecedor = at(8);
    f.stNotaFiscal = at(9);
    f.stStatusLocal = at(10);
    return f;
}

} // namespace qpx
