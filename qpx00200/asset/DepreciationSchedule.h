#pragma once
#include "close/ScheduleFigures.h"
#include "shared/DetailSets.h"
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

namespace qvl {
class TClientDataSet;
class TDataSet;
} // namespace qvl
class QChart;

namespace qpx {

struct ScreenParts;

// The projected schedule of the current asset on the Depreciação page (grdProjecao, chtProjecao),
// from GetProjecaoDepreciacao: loaded when the page is in view for an asset not loaded yet,
// and again after the list was reloaded (a save, a refresh); not while the page is hidden.
// Loaded once the event that asked is over (a list being loaded is whole by then). A server
// refusal (a company without close parameters, say) empties the table and is told in
// lblProjecao, never as a dialog: browsing goes on.
class DepreciationSchedule : public QObject {
    Q_OBJECT
public:
    explicit DepreciationSchedule(ScreenParts &parts);

    // It follows every enabling of the screen (scroll, page change, state change).
    AssetPart Part();
    void Follow();

    qvl::TClientDataSet *cdsProjecao = nullptr;

private:
    void refresh();
    void load(const QString &asset);
    void clear(const QString &why = {});

    ScreenParts &p;
    QString m_loaded{}; // company and asset shown; empty when nothing is
    bool m_stale = true;
    bool m_pending = false; // a refresh is queued
};

} // namespace qpx
