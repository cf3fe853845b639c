#pragma once
#include "close/ScheduleFigures.h"
#include "qvl/reports/FormSheet.h"
#include "reports/AssetListing.h"
#include <QImage>
#include <QPageLayout>
#include <QVector>
#include <memory>

class QPagedPaintDevice;

#include "qvl/ui/TDataSetModel.h"

namespace qvl {
class TClientDataSet;
class TDBGrid;
} // namespace qvl

namespace qpx {

struct ScreenParts;

// Everything the asset sheet prints, read before the preview opens (the preview draws again at
// each zoom, without asking the server again).
struct AssetSheetData {
    ListingHeader header;           // company, CNPJ, operator, time (the filter is not printed)
    QString asset, patrimony, name; // what heads every page
    struct Page {
        QString caption; // the screen's page
        QVector<qvl::FormSection> sections;
    };
    QVector<Page> pages;
    QImage photo;      // null: none or unreadable, told by photoNote
    QString photoNote; // empty when the photo is there
    struct Table {
        QString caption, empty;
        std::shared_ptr<qvl::TClientDataSet> rows;
        const qvl::TDBGrid *grid = nullptr; // the page's grid: its columns are printed
        QVector<qvl::TColumn> extra{};      // and these after them
        int level = 0;                      // 1: an installment list under its tax credit
    };
    QVector<Table> tables;
    // The depreciation schedule of both books, a year to a line (120 months would take pages),
    // and its chart drawn beforehand; scheduleNote says why there is none.
    QVector<ScheduleYear> schedule;
    QImage scheduleChart;
    QString scheduleNote;
};

// Reads the current asset of the screen: its pages' captions and values, its first photo, and
// its detail registers through the same server calls as their pages (a tax credit's
// installments after it). A server failure is reported and aborts, like the pages' loads.
AssetSheetData ReadAssetSheet(ScreenParts &parts, const ListingHeader &header);

// The asset sheet ("Ficha do Bem"), A4 portrait. Empty on success, else the message.
QString RenderAssetSheet(QPagedPaintDevice *device, const AssetSheetData &data);
QPageLayout SheetPageLayout();

} // namespace qpx
