#pragma once
#include <QString>
#include <QStringList>

namespace qpx {

// The current filter: the eleven values passed to GetBem on every reload, in this order.
struct AssetFilter {
    QString stCdBemA, stCdFilial, stGrupoBem, stCentCusto, stDtIni, stDtFin, stDataT, stSituacao, stFornecedor,
        stNotaFiscal, stStatusLocal;
    // Defaults of a new screen: "T" (all) for the lists, the data-type flag, the situation and the
    // location status; empty period, supplier and invoices.
    static AssetFilter Defaults();
    QStringList toList() const;
    static AssetFilter fromList(const QStringList &values); // missing values read as empty
};

} // namespace qpx
