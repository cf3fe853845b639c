#pragma once
#include "qvl/reports/LabelSheet.h"
#include "ui_TfrmEtiquetas.h"
#include <QDialog>
#include <QVector>

// The choice of the labels to print: the layout (the common A4 sheets and a thermal
// single-label roll), which assets (the current one or the whole list) and the position of a
// half-used sheet to start at (1 = top left, along the rows). Visualizar accepts.
class TfrmEtiquetas : public QDialog, public Ui::TfrmEtiquetas {
    Q_OBJECT
public:
    explicit TfrmEtiquetas(QWidget *parent = nullptr);
    qvl::TLabelLayout Layout() const;
    int StartPosition() const { return speInicio->value() - 1; } // 0-based
    bool AllAssets() const { return rbtTodos->isChecked(); }

private:
    void layoutChanged();
    QVector<qvl::TLabelLayout> m_layouts;
};
