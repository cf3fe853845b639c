#pragma once
#include "reports/AssetListing.h"
#include <QStringList>

class QPainter;
class QRectF;

namespace qvl {
class TADOIBQuery;
}

namespace qpx {

struct AssetFilter;
struct ScreenParts;

// One label's contents: what DrawAssetLabel prints.
struct AssetLabel {
    QString patrimony; // text and QR code
    QString shortName;
    QString company;
};
// Company name on top, the QR code of the patrimony code at the left, the code in bold and the
// short name beside it; texts longer than the label are cut with "…".
void DrawAssetLabel(QPainter &painter, const QRectF &rect, const AssetLabel &label);

// The asset screen's printed outputs: the register listing of the current list (sbtImprimir /
// mnuListagem, Ctrl+P), the patrimony labels (sbtEtiquetas / mnuEtiquetas, Ctrl+Shift+L) and
// the sheet of the current asset (sbtFicha / mnuFicha, Ctrl+Shift+P), each shown in the print
// preview first. The first two are enabled while the list browses assets; the sheet while an
// asset is current and nothing on the screen is being edited.
class AssetReports {
public:
    // filter: the list's current filter, which outlives the reports.
    AssetReports(ScreenParts &parts, const AssetFilter &filter);
    void Wire();
    void PrintListing();
    void PrintLabels();
    void PrintSheet();
    // The buttons and menu items follow the list's state.
    void UpdateEnabling();
    ListingHeader Header() const;

private:
    QList<AssetLabel> labelsOf(bool all, int *withoutCode) const;
    ScreenParts &p;
    const AssetFilter &m_filter;
    qvl::TADOIBQuery *m_company;
};

} // namespace qpx
