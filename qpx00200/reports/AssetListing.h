#pragma once
#include <QDateTime>
#include <QPageLayout>
#include <QString>
#include <functional>

class QPagedPaintDevice;

namespace qvl {
class TDataSet;
}

namespace qpx {

struct AssetFilter;

// What heads every page of the register listing.
struct ListingHeader {
    QString company;     // "01"
    QString companyName; // "Metalúrgica Horizonte Ltda"
    QString cnpj;        // digits; shown 00.000.000/0000-00, "não informado" when empty
    QString filter;      // DescribeFilter()
    QString operatorCode;
    QDateTime printedAt;
};

// The register listing ("Relação de Bens"): every asset row of `assets` (the asset record's
// fields, as cdsBem holds the current filter's list), grouped by asset group in patrimony-code
// order, with a subtotal per group and a grand total of the acquisition value and of the
// accumulated and remaining depreciation of both books (summed in cents), A4 landscape.
// Empty on success, qvl::ReportCancelled() when progress said stop, else the message.
QString RenderAssetListing(QPagedPaintDevice *device, qvl::TDataSet &assets, const ListingHeader &header,
                           const std::function<bool(int, int)> &progress = {});
QPageLayout ListingPageLayout();
// The filter in words, only what restricts the list ("Filtro: todos os bens" when nothing).
QString DescribeFilter(const AssetFilter &filter);
// 14 digits as 00.000.000/0000-00; anything else as it is.
QString FormatCnpj(const QString &digits);

} // namespace qpx
