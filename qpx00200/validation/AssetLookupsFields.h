#pragma once
// Internal to the asset lookups' sources: their queries and coded fields, and the binding of
// a query's parameters.
#include "validation/AssetLookups.h"

#include "qvl/db/ADOIBQuery.h"

namespace qpx {

namespace lookup {

inline void bindCompany(qvl::TADOIBQuery &q, const QString &company)
{
    q.ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(company);
}

inline void bind(qvl::TADOIBQuery &q, const char *param, const QString &value)
{
    q.ParamByName(QString::fromLatin1(param)).SetAsString(value);
}

inline bool sameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace lookup

// The queries and the coded-field descriptions, built once with the screen.
struct AssetLookups::Fields {
    qvl::TADOIBQuery *qryVd_Fornecedor, *qryPesqFornecedor, *qryVd_Unidade, *qryPesqUnidade, *qryPesqGrupoBem,
        *qryVd_GrupoBem, *qryPesqTpDeprec, *qryVd_TpDeprec, *qryPesqRegime, *qryVd_Regime, *qryPesqFilial,
        *qryVd_Filial, *qryPesqCentCust, *qryVd_PesqCentCust, *qryPesqClassificaBem, *qryVd_ClassifBem,
        *qryPesqEstConserv, *qryVd_EstConserv, *qryPesqFabric, *qryVd_Fabric, *qryPesqModelo, *qryVd_Modelo,
        *qryCodPatrimonio;
    CodedField fornecedor, unidade, grupo, tipo, regime, filial, centro, setor, responsavel, classificacao, conservacao,
        fabricante, modelo;
};

} // namespace qpx
