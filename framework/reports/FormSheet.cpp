/*
 * Reads a form's widgets into captioned sections of label and value entries, and writes such
 * sections, or the rows of a data set laid out like a grid, to a report writer. ReadFormSections
 * lets a Reader walk the page in reading order, then drops what came out empty and joins split
 * groups; WriteFormSections prints that result. The walk is stateful: a label is remembered until
 * a control uses it, so the order in which widgets are visited decides which text belongs to which
 * value. WriteGridTable works apart from this, taking columns and widths from the grid but the
 * rows from the data set it is given.
 */
#include "qvl/reports/FormSheet.h"
#include "qvl/data/DataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/data/Field.h"
#include "qvl/reports/ReportWriter.h"
#include "qvl/ui/Control.h"
#include "qvl/ui/TDBGrid.h"
#include "qvl/ui/TDataSetModel.h"
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <algorithm>

namespace qvl {

namespace {

QString caption(QString text)
{
    // The last trim matters when a blank stands before the marks: "&Nome *:" loses the ampersand,
    // then ":" and "*", which leaves "Nome " and finally "Nome".
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    while (text.endsWith(QLatin1Char(':')) || text.endsWith(QLatin1Char('*')))
        text.chop(1);
    return text.trimmed();
}

// Hidden by the program (not merely not shown yet, or on a page not in view), up to root.
bool keptHidden(const QWidget *w, const QWidget *root)
{
    // Asking isVisible() would not do, since it is also false for a page that has not been shown.
    // The root's own state is not looked at.
    for (; w && w != root; w = w->parentWidget())
        if (w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden))
            return true;
    return false;
}

// Walks widgets and layouts recursively, collecting entries into the last section. m_pending and
// m_open carry the state from one widget to the next, so a Reader serves one pass over one page.
class Reader {
public:
    Reader(QWidget *page, const TDataSet *record) : m_page(page), m_record(record) {}
    QVector<FormSection> sections;

    void widget(QWidget *w)
    {
        if (!w || keptHidden(w, m_page))
            return;
        // Must come before the tests by Qt class: a data-aware control may also be a combo, a
        // button or a text edit, and value() decides alone whether it is read. One it turns down
        // is skipped, not read as a plain widget.
        if (auto *aware = dynamic_cast<IDataAware *>(w)) {
            value(w, aware);
            return;
        }
        if (auto *box = qobject_cast<QGroupBox *>(w)) {
            // An index, not a reference, because the appends below may move the sections in
            // memory.
            const int outer = current();
            sections.append(FormSection{caption(box->title()), {}});
            layout(box->layout());
            // What follows the box belongs to the group around it again.
            sections.append(FormSection{outer >= 0 ? sections[outer].caption : QString(), {}});
            return;
        }
        if (auto *label = qobject_cast<QLabel *>(w)) {
            m_pending = caption(label->text());
            m_open = -1;
            return;
        }
        if (auto *check = qobject_cast<QCheckBox *>(w)) {
            add(caption(check->text()), check->isChecked() ? QStringLiteral("Sim") : QStringLiteral("Não"));
            // Closes the entry, so that a text field after the check box is not joined to its
            // "Sim" or "Não".
            m_open = -1;
            return;
        }
        if (qobject_cast<QRadioButton *>(w)) {
            // Only the checked button gives an entry, with its own text as the value of the label
            // before the group. Unchecked ones leave that label pending for their siblings.
            auto *radio = static_cast<QRadioButton *>(w);
            if (radio->isChecked())
                add(m_pending, caption(radio->text()));
            return;
        }
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            // A masked edit left blank shows only its literals.
            const QString shown = edit->text();
            text(std::any_of(shown.begin(), shown.end(), [](QChar c) { return c.isLetterOrNumber(); }) ? shown
                                                                                                       : QString());
            return;
        }
        if (w->layout())
            layout(w->layout());
        else
            for (QWidget *child : w->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                widget(child);
    }

    void layout(QLayout *l)
    {
        if (!l)
            return;
        struct Item {
            int row, column, order;
            QLayoutItem *item;
        };
        QVector<Item> items;
        auto *grid = qobject_cast<QGridLayout *>(l);
        for (int i = 0; i < l->count(); ++i) {
            int row = 0, column = i, rs = 0, cs = 0;
            if (grid)
                grid->getItemPosition(i, &row, &column, &rs, &cs);
            items.append({row, column, i, l->itemAt(i)});
        }
        // Grid items come in the order they were added, which may differ from what the user sees,
        // so they are put in order by row, then column. Other layouts keep their own order.
        if (grid)
            std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
                return a.row != b.row ? a.row < b.row : a.column < b.column;
            });
        // Starting at -1 makes row 0 count as a new row too, so a label left over from before the
        // grid is dropped.
        int lastRow = -1;
        for (const Item &it : items) {
            if (grid && it.row != lastRow) {
                m_pending.clear(); // a label speaks for the controls of its own row only
                m_open = -1;
                lastRow = it.row;
            }
            if (QWidget *w = it.item->widget())
                widget(w);
            else if (QLayout *inner = it.item->layout())
                layout(inner);
        }
    }

private:
    // Index of the section being filled; creates one without a caption when controls come before
    // any group box.
    int current()
    {
        if (sections.isEmpty())
            sections.append(FormSection{});
        return int(sections.size()) - 1;
    }
    void add(const QString &label, const QString &value, bool block = false)
    {
        const int s = current();
        sections[s].entries.append(FormEntry{label, value, block});
        m_open = block ? -1 : int(sections[s].entries.size()) - 1;
        m_pending.clear();
    }
    // A control's text: the value of the label before it, or one more part of that value (a
    // code and the name beside it).
    void text(const QString &shown)
    {
        const QString t = shown.trimmed();
        const int s = current();
        // For a label "UF" with fields "SP" and "São Paulo", the first call adds the entry and the
        // second makes it "SP - São Paulo". The upper bound rejects an index left from an earlier
        // section: a new section has no entries, so the text starts its own.
        if (m_open >= 0 && m_open < sections[s].entries.size()) {
            if (!t.isEmpty()) {
                QString &v = sections[s].entries[m_open].value;
                v = v.isEmpty() ? t : v + QStringLiteral(" - ") + t;
            }
            return;
        }
        if (!m_pending.isEmpty() || !t.isEmpty())
            add(m_pending, t);
    }
    void value(QWidget *w, IDataAware *aware)
    {
        if (aware->dataField().isEmpty() || !aware->dataSource() || aware->dataSource()->DataSet() != m_record)
            return;
        // A null record finds no field, so everything past the check below can rely on m_record.
        const TField *f = m_record ? m_record->FindField(aware->dataField()) : nullptr;
        if (!f || f->DataType() == FieldType::Blob)
            return;
        const bool empty = !m_record->Active() || m_record->IsEmpty();
        if (qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w)) {
            // Long text is labelled with its section's caption and becomes a block, printed as a
            // paragraph instead of a pair.
            const int s = current();
            add(sections[s].caption, empty ? QString() : f->DisplayText(), true);
            return;
        }
        QString shown;
        if (auto *combo = qobject_cast<QComboBox *>(w))
            shown = combo->currentText();
        else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            add(caption(button->text()), button->isChecked() ? QStringLiteral("Sim") : QStringLiteral("Não"));
            return;
        } else if (!empty)
            shown = f->DisplayText();
        text(shown);
    }

    // Where keptHidden stops climbing.
    QWidget *m_page;
    const TDataSet *m_record;
    // Caption of the last label, waiting for a control; add() consumes it.
    QString m_pending;
    // Index, in the last section, of the entry that further text is joined to; -1 when there is
    // none.
    int m_open = -1;
};

// Characters a column needs, by its field.
int columnChars(const TField &f)
{
    if (f.DisplayWidth() > 0)
        return f.DisplayWidth();
    switch (f.DataType()) {
    case FieldType::Float:
        return 14;
    case FieldType::DateTime:
        return 10;
    default:
        // A size of 0 gives 4 characters and one of 200 gives 40.
        return std::clamp(f.Size(), 4, 40);
    }
}

} // namespace

QVector<FormSection> ReadFormSections(QWidget *page, const TDataSet *record)
{
    Reader reader(page, record);
    // A group box goes through widget() so that its title becomes a caption; any other page is
    // read directly by its layout or children.
    if (qobject_cast<QGroupBox *>(page))
        reader.widget(page);
    else if (page && page->layout())
        reader.layout(page->layout());
    else if (page)
        for (QWidget *child : page->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            reader.widget(child);
    QVector<FormSection> sections;
    for (FormSection &s : reader.sections) {
        // An entry with a label but no value stays, so a blank field still shows on paper.
        s.entries.erase(std::remove_if(s.entries.begin(), s.entries.end(),
                                       [](const FormEntry &e) { return e.label.isEmpty() && e.value.isEmpty(); }),
                        s.entries.end());
        if (s.entries.isEmpty())
            continue;
        // Parts of one group split by an inner group stay under one caption.
        if (!sections.isEmpty() && sections.last().caption == s.caption)
            sections.last().entries += s.entries;
        else
            sections.append(s);
    }
    return sections;
}

// Adds the definition and display settings of each field to the target; no records are copied.
void CopyFieldLayout(const TDataSet &from, TDataSet &to)
{
    for (const auto &f : from.Fields()) {
        TField *c = to.AddField(f->FieldName(), f->DataType(), f->Size());
        c->SetDisplayLabel(f->DisplayLabel());
        c->SetDisplayFormat(f->DisplayFormat());
        c->SetEditMask(f->EditMask());
        c->SetVisible(f->Visible());
        c->SetDisplayWidth(f->DisplayWidth());
        c->OnGetText = f->OnGetText;
    }
}

void WriteFormSections(TReportWriter &writer, const QVector<FormSection> &sections, int perLine)
{
    for (const FormSection &s : sections) {
        // A section made of a single block gets no heading here, as the block prints its own
        // label, which is normally the same caption.
        if (!s.caption.isEmpty() && !(s.entries.size() == 1 && s.entries.first().block))
            writer.Row({s.caption}, TReportWriter::RowStyle::GroupHeading);
        QVector<QPair<QString, QString>> pairs;
        // Pairs are gathered to be laid out perLine at a time; they must go out before a block, or
        // they would print after it.
        auto flush = [&] {
            if (!pairs.isEmpty())
                writer.Fields(pairs, perLine);
            pairs.clear();
        };
        for (const FormEntry &e : s.entries) {
            if (e.block) {
                flush();
                writer.Row({e.label}, TReportWriter::RowStyle::GroupHeading);
                writer.Paragraph(e.value.trimmed().isEmpty() ? QStringLiteral("(em branco)") : e.value);
            } else {
                pairs.append({e.label, e.value});
            }
        }
        flush();
        writer.Space(1);
    }
}

void WriteGridTable(TReportWriter &writer, const TDBGrid &grid, TDataSet &ds, const QString &empty,
                    const QVector<TColumn> &extra)
{
    if (!ds.Active() || ds.IsEmpty()) {
        writer.Row({empty});
        return;
    }
    TDataSetModel model;
    model.setDataSet(&ds);
    // The grid's columns as declared (its own data set may not be open), hidden ones left out.
    QVector<TColumn> declared = grid.model() ? grid.model()->columns() : QVector<TColumn>();
    if (declared.isEmpty())
        for (const auto &f : ds.Fields())
            if (f->Visible())
                declared.append(TColumn{.fieldName = f->FieldName(), .title = {}});
    QVector<TColumn> columns;
    // c stays the index in the declared columns, which is what the grid's hidden state and width
    // are asked by; skipped columns must not shift it.
    for (int c = 0; c < declared.size(); ++c) {
        TColumn column = declared[c];
        const TField *f = ds.FindField(column.fieldName);
        if (!column.visible || grid.isColumnHidden(c) || !f || f->DataType() == FieldType::Blob)
            continue;
        const int shown = grid.columnWidth(c);
        // The width on screen wins, then the declared one, then an estimate of 8 per character: a
        // Float field without a display width gets 8 * 14 = 112.
        column.width = shown > 0 ? shown : column.width > 0 ? column.width : 8 * columnChars(*f);
        columns.append(column);
    }
    for (TColumn column : extra)
        if (ds.FindField(column.fieldName)) {
            if (column.width <= 0)
                column.width = 8 * columnChars(*ds.FindField(column.fieldName));
            columns.append(column);
        }
    if (columns.isEmpty()) {
        writer.Row({empty});
        return;
    }
    model.setColumns(columns);
    double sum = 0;
    // The minimum of 24 has to be the same here and in the shares below, so that they add up to
    // the body width: widths 10 and 76 count as 24 and 76, giving 24% and 76%.
    for (const TColumn &c : columns)
        sum += std::max(c.width, 24);
    QVector<TReportWriter::Column> printed;
    for (int c = 0; c < columns.size(); ++c) {
        const TField *f = model.columnField(c);
        const Qt::Alignment align = f && f->DataType() == FieldType::Float ? Qt::AlignRight : Qt::AlignLeft;
        printed.append({model.headerData(c, Qt::Horizontal).toString(),
                        writer.BodyWidth() * std::max(columns[c].width, 24) / sum, align});
    }
    writer.SetColumns(printed);
    const int rows = model.rowCount();
    for (int r = 0; r < rows; ++r) {
        // While the writer is counting, the cells' text is not fetched, but Row is still called
        // once per record, as in the real pass.
        if (writer.Counting()) {
            writer.Row({});
            continue;
        }
        QStringList cells;
        for (int c = 0; c < columns.size(); ++c)
            cells << model.data(model.index(r, c)).toString();
        writer.Row(cells);
    }
    writer.SetColumns({});
}

} // namespace qvl
