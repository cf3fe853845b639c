#pragma once
#include "ui_TfrmHistoricoBem.h"
#include <QDateTime>
#include <QDialog>
#include <QVector>
#include <functional>

namespace qvl {
class TClientDataSet;
class TDataSource;
} // namespace qvl

// An asset's history of changes: when, who, which field (by its caption on the asset
// screen) and the value before → after, newest first; filtered by field and period. The grid
// exports what it shows from its context menu, as every grid does.
class TfrmHistoricoBem : public QDialog, public Ui::TfrmHistoricoBem {
    Q_OBJECT
public:
    struct Entry {
        QDateTime when;
        QString operatorText; // code - name
        QString field;        // the column; empty for an inclusion or deletion
        QString caption;      // what the screen calls it
        QString change;       // "before → after"
    };

    explicit TfrmHistoricoBem(QWidget *parent = nullptr);

    // The rows of GetHistoricoBem (a client data set loaded with its answer), newest first;
    // caption names a field as the asset screen does.
    void Show(const QString &assetText, qvl::TClientDataSet &answer,
              const std::function<QString(const QString &field)> &caption);
    int ShownCount() const;

private:
    void applyFilter();

    qvl::TClientDataSet *cdsHistorico = nullptr;
    qvl::TDataSource *dtsHistorico = nullptr;
    QVector<Entry> m_entries;
};
