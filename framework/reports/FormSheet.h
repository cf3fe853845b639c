#pragma once
#include "qvl/Global.h"
#include <QPair>
#include <QString>
#include <QVector>

class QWidget;

namespace qvl {

class TDataSet;
class TDBGrid;
class TReportWriter;
struct TColumn;

// What a screen's page shows of one record, read for a printed sheet: its group boxes in
// order, each with the captions of its labels (and check boxes) and the texts of the controls
// after them, as the screen shows them (the field's display text, a combo's item, "Sim"/"Não"
// for a box). Controls bound to another data set, and controls the page keeps hidden, are left
// out; a memo comes as a block of its own, under its group's caption.
struct QVL_EXPORT FormEntry {
    QString label;
    QString value;
    bool block = false; // a memo: printed as a paragraph
};
struct QVL_EXPORT FormSection {
    QString caption; // the group box's; empty for controls outside any group
    QVector<FormEntry> entries;
};
QVL_EXPORT QVector<FormSection> ReadFormSections(QWidget *page, const TDataSet *record);

// Gives `to` the fields of `from`, with their labels, formats, masks, visibility and text
// handlers, so that rows loaded into it read as the screen shows them. `to` must have no
// fields yet.
QVL_EXPORT void CopyFieldLayout(const TDataSet &from, TDataSet &to);

// The sections on the writer: each caption as a line in bold, its pairs `perLine` to a line,
// blocks as paragraphs.
QVL_EXPORT void WriteFormSections(TReportWriter &writer, const QVector<FormSection> &sections, int perLine = 2);
// The rows of ds as a table with the columns that `grid` shows (its captions and texts, widths
// in its proportions, numbers to the right), plus `extra` columns; `empty` instead when ds has
// no row. ds is read through a model of its own; its current record is kept.
QVL_EXPORT void WriteGridTable(TReportWriter &writer, const TDBGrid &grid, TDataSet &ds, const QString &empty,
                               const QVector<TColumn> &extra = {});

} // namespace qvl
