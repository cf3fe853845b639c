/*
 * Describes the asset record to the client data set and draws it in the grid. Fields come from the
 * wire definition; labels, formats and text handlers are then laid over them by name, so
 * DefineAssetFields has to run before InstallAssetTextHandlers. The texts of status and supplier
 * are put together from other fields of the same record. The write-off date decides both the
 * status text and the font colour of a row, through one shared test.
 */
#include "asset/AssetRecord.h"

#include "qvl/data/ClientDataSet.h"
#include "qvl/data/Format.h"
#include "qvl/services/Consiste.h"
#include "qvl/ui/Control.h"
#include "qvl/ui/TDBGrid.h"
#include "wire/AssetRecord.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <stdexcept>

namespace qpx {
namespace {

using qvl::FieldType;

// The labels and initial display formats of the record's fields (wire/AssetRecord.h gives
// the fields themselves: names, types, sizes and order, as the server sends them).
struct FieldLook {
    const char *name = nullptr;
    const char *label = "";  // display label, "" for none
    const char *format = ""; // display format, "" for none
};

// Entries are looked up by name, so their order is free and a field without an entry simply keeps
// its defaults. An entry whose name is not in the wire record makes DefineAssetFields throw.
const FieldLook kAssetLooks[] = {
    {.name = "CDBEMATIVO", .label = "Nrº Bem"},
    {.name = "CDPATRIBEMATIVO", .label = "Código do Patrimônio"},
    {.name = "NMBEMATIVO", .label = "Nome do Bem"},
    {.name = "NMABREVBEMATIVO", .label = "Nome Abreviado"},
    {.name = "STATUS", .label = "Status"},
    {.name = "NMFANTFORN", .label = "Fornecedor"},
    {.name = "FORNECEDGRID", .label = "Fornecedor"},
    {.name = "CDSERIEENTRBEM", .label = "Série NF Entrada"},
    {.name = "NRNOTAFISCBEM", .label = "Nr. Nota Fiscal"},
    {.name = "DTAQUIBEMATIVO", .label = "Data de Aquisição"},
    {.name = "QTORIGBEMATIVO", .label = "Qtde. Original"},
    {.name = "QTATUABEMATIVO", .label = "Qtde. Atual"},
    {.name = "SGUNIDADE", .label = "Sigla Unidade"},
    {.name = "VRAQUIBEMATIVO", .label = "Valor de entrada", .format = "#,##0.00"},
    {.name = "DTINIUSOBEM", .label = "Data Início da Utilização"},
    {.name = "NMGRUPOBEM", .label = "Grupo de Bem"},
    {.name = "IDBEMALOC", .label = "Status Local"},
    {.name = "VRTAXANODEPBEM", .format = "#,##0.00"},
    {.name = "QTMESDEPBEM", .label = "Qtde. Meses Depreciação"},
    {.name = "VRINIDEPBEM", .label = "Valor inicial para Depreciação", .format = "#,##0.00"},
    {.name = "VRJADEPBEMATIVO", .format = "#,##0.00"},
    {.name = "VRFALTADEPBEM", .format = "#,##0.00"},
    {.name = "VRULTDEPBEM", .format = "#,##0.00"},
    {.name = "VRAQUIBEMFISC", .format = "#,##0.00"},
    {.name = "VRTXANODEPBEMFI", .format = "#,##0.00"},
    {.name = "QTMESDEPBEMFISC", .format = "#0"},
    {.name = "VRINIDEPRECFIS", .format = "#,##0.00"},
    {.name = "VRJADEPBEMFISC", .format = "#,##0.00"},
    {.name = "VRFALTDEPBEMFIS", .format = "#,##0.00"},
    {.name = "VRULTDEPBEMFIS", .format = "#,##0.00"},
};

// The write-off date as stored: an empty date reads 0, and 0 is not a write-off.
bool isWrittenOffDate(const QVariant &dtBaixa)
{
    // The validity and null tests come first, so an unset value is not passed to the date
    // conversion.
    return dtBaixa.isValid() && !dtBaixa.isNull() && qvl::dateTimeToNumber(dtBaixa.toDateTime()) != 0;
}

// Reads a neighbouring field of the same data set. A missing field gives an empty string, so
// callers can join texts without testing.
QString fieldText(const qvl::TField &f, const char *name)
{
    const qvl::TField *other = f.DataSet()->FindField(QString::fromLatin1(name));
    return other ? other->AsString() : QString();
}

} // namespace

QColor WrittenOffFontColor()
{
    return qvl::colorValue(QStringLiteral("clGray"));
}

void DefineAssetFields(qvl::TClientDataSet &cdsBem)
{
    // The size is handed on for strings alone; other types are declared with 0.
    for (const wire::Field &field : wire::assetRecord())
        cdsBem.AddField(field.name, field.type, field.type == FieldType::String ? field.size : 0);
    for (const FieldLook &look : kAssetLooks) {
        qvl::TField *f = cdsBem.FindField(QString::fromLatin1(look.name));
        // An entry without a field means the two tables disagree, so the setup stops here instead
        // of dropping the label silently.
        if (!f)
            throw std::logic_error(std::string("a label for a field the asset record lacks: ") + look.name);
        if (*look.label)
            f->SetDisplayLabel(QString::fromUtf8(look.label));
        if (*look.format)
            f->SetDisplayFormat(QString::fromLatin1(look.format));
    }
}

const QStringList &AssetBrowseAmountFields()
{
    static const QStringList names{QStringLiteral("VRAQUIBEMATIVO"), QStringLiteral("VRAQUIBEMFISC"),
                                   QStringLiteral("VRINIDEPRECFIS"), QStringLiteral("VRJADEPBEMFISC"),
                                   QStringLiteral("VRINIDEPBEM"),    QStringLiteral("VRJADEPBEMATIVO")};
    return names;
}

bool IsWrittenOff(const qvl::TClientDataSet &cdsBem)
{
    // No asset counts as not written off, so a closed or empty list does not lock the screen's
    // edit areas.
    if (!cdsBem.Active() || cdsBem.IsEmpty())
        return false;
    const qvl::TField *f = cdsBem.FindField(QStringLiteral("DTBAIXATOTABEMA"));
    return f && isWrittenOffDate(f->Value());
}

// The stored STATUS value is not read: the text follows DTBAIXATOTABEMA, and a record without that
// field shows as "Ativo".
void cdsBemSTATUSGetText(qvl::TField &field, QString &text, bool)
{
    qvl::TDataSet *ds = field.DataSet();
    if (ds->IsEmpty())
        return;
    const qvl::TField *baixa = ds->FindField(QStringLiteral("DTBAIXATOTABEMA"));
    text = (baixa && isWrittenOffDate(baixa->Value())) ? QStringLiteral("Baixado") : QStringLiteral("Ativo");
}

// Not qvl::formatMaskText: that one shows a mask edit's text, short values padded with blanks
// and, without kept literals, a number stored with its punctuation garbled. Registration
// numbers come both ways, and the grid shows only what the number holds.
QString FormatWithMask(const QString &value, const QString &suiteMask)
{
    // Walks mask and value side by side. With "999.999.999-99;0; ", both "12345678901" and
    // "123.456.789-01" come out as "123.456.789-01".
    const qvl::EditMask mask(suiteMask);
    QString out;
    int v = 0;
    for (const qvl::EditMask::Item &item : mask.items()) {
        // Stops as soon as the value runs out, so "1234" gives "123.4" and "123" stays "123", with
        // no literals trailing behind.
        if (v >= value.size())
            break;
        if (item.slot == qvl::EditMask::Slot::Literal) {
            if (value.at(v) == item.ch) // a value stored with its literals keeps them once
                ++v;
            out += item.ch;
        } else {
            // A slot takes the next character as it is, without checking it against the kind of
            // slot.
            out += value.at(v++);
        }
    }
    // Characters beyond the end of the mask are appended, not lost; a mask without items therefore
    // returns the value unchanged.
    return out + value.mid(v);
}

// The field's own value is not read. IDTPIJURFORN, NRINSJURFORN and NMFANTFORN have to be in the
// same record for the text to be complete.
void cdsBemFORNECEDGRIDGetText(qvl::TField &field, QString &text, bool)
{
    const QString mask = qvl::Consiste::PictPess(fieldText(field, "IDTPIJURFORN"));
    text =
        FormatWithMask(fieldText(field, "NRINSJURFORN"), mask) + QStringLiteral(" - ") + fieldText(field, "NMFANTFORN");
}

// "Status Local": "S" the asset is allocated, "N" it is available.
void cdsBemIDBEMALOCGetText(qvl::TField &field, QString &text, bool)
{
    // A code other than the two known ones is shown as stored, so an unexpected value stays
    // visible.
    const QString code = field.AsString();
    text = code == QLatin1String("S")   ? QStringLiteral("Alocado")
           : code == QLatin1String("N") ? QStringLiteral("Disponível")
                                        : code;
}

// The three fields are used without a null test, so they must have been declared beforehand.
void InstallAssetTextHandlers(qvl::TClientDataSet &cdsBem)
{
    cdsBem.FieldByName(QStringLiteral("IDBEMALOC"))->OnGetText = cdsBemIDBEMALOCGetText;
    cdsBem.FieldByName(QStringLiteral("STATUS"))->OnGetText = cdsBemSTATUSGetText;
    cdsBem.FieldByName(QStringLiteral("FORNECEDGRID"))->OnGetText = cdsBemFORNECEDGRIDGetText;
}

void SetupAssetGrid(qvl::TDBGrid &grid, qvl::TClientDataSet &cdsBem)
{
    // dgEditing is left out here; dbgPadraoEnter adds it when the grid is entered outside
    // browsing.
    grid.SetOptions(qvl::dgTitles | qvl::dgColumnResize | qvl::dgColLines | qvl::dgRowLines | qvl::dgTabs |
                    qvl::dgRowSelect | qvl::dgConfirmDelete | qvl::dgCancelOnExit);
    grid.setColumnList({QStringLiteral("STATUS||57"), QStringLiteral("CDPATRIBEMATIVO||141"),
                        QStringLiteral("NMBEMATIVO||264"), QStringLiteral("QTATUABEMATIVO"),
                        QStringLiteral("NMGRUPOBEM"), QStringLiteral("NRNOTAFISCBEM"), QStringLiteral("FORNECEDGRID"),
                        QStringLiteral("CDBEMATIVO||113")});
    // With default drawing off, the handler below has to paint both background and text of a cell.
    grid.setDefaultDrawing(false);
    Q_UNUSED(cdsBem);
    // Capturing the grid by reference is enough because the handler is stored in that same grid.
    grid.OnDrawColumnCell = [&grid](QPainter &p, const QRect &rect, const qvl::TColumn &column, qvl::TField *, int row,
                                    qvl::TGridDrawState state) {
        const QPalette pal = grid.palette();
        QColor background, font;
        // Selection is tested first, so a selected written-off row shows the highlight colours,
        // not grey. The Active palette group keeps that highlight the same when the grid loses the
        // focus.
        if (state.selected) {
            background = pal.color(QPalette::Active, QPalette::Highlight);
            font = pal.color(QPalette::Active, QPalette::HighlightedText);
        } else {
            background = qvl::colorValue(QStringLiteral("clInfoBk"));
            // The date is taken from the row being painted, which need not be the data set's
            // current record.
            const bool writtenOff = isWrittenOffDate(grid.CellValue(row, QStringLiteral("DTBAIXATOTABEMA")));
            font = writtenOff ? WrittenOffFontColor() : QColor(Qt::black);
        }
        p.fillRect(rect, background);
        p.setPen(font);
        p.drawText(rect.adjusted(3, 3, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   grid.CellText(row, column.fieldName));
    };
}

void dbgPadraoEnter(qvl::TDBGrid &grid, const qvl::TClientDataSet &cdsBem)
{
    // Changes one flag in the current options, so the others survive. A state other than Browse
    // turns editing on, and that includes a closed data set.
    qvl::TGridOptions o = grid.Options();
    if (cdsBem.State() == qvl::DataSetState::Browse)
        o &= ~qvl::TGridOptions(qvl::dgEditing);
    else
        o |= qvl::dgEditing;
    grid.SetOptions(o);
}

} // namespace qpx
