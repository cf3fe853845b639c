#include "asset/AssetRecord.h"

#include "qvl/data/ClientDataSet.h"
#include "qvl/data/Format.h"
#include "qvl/services/Consiste.h"
#include "qvl/ui/Control.h"
#include "qvl/ui/TDBGrid.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

namespace qpx {
namespace {

using qvl::FieldType;

struct FieldSpec {
    const char *name = nullptr;
    FieldType type = FieldType::String;
    int size = 0;            // strings only
    const char *label = "";  // display label, "" for none
    const char *format = ""; // display format, "" for none
};

constexpr FieldType S = FieldType::String;
constexpr FieldType F = FieldType::Float;
constexpr FieldType D = FieldType::DateTime;

// The record as the server sends it; the order is the screen's field order.
const FieldSpec kAssetFields[] = {
    // identification
    {.name = "CDEMPRESA", .type = S, .size = 2},
    {.name = "CDBEMATIVO", .type = S, .size = 10, .label = "Nrº Bem"},
    {.name = "CDPATRIBEMATIVO", .type = S, .size = 20, .label = "Código do Patrimônio"},
    {.name = "NMBEMATIVO", .type = S, .size = 250, .label = "Nome do Bem"},
    {.name = "NMABREVBEMATIVO", .type = S, .size = 15, .label = "Nome Abreviado"},
    {.name = "STATUS", .type = S, .size = 15, .label = "Status"},
    {.name = "IDTIPOBEMATIVO", .type = S, .size = 1},
    {.name = "CDBARRABEMATIVO", .type = S, .size = 30},
    // acquisition
    {.name = "CDFORNECED", .type = S, .size = 21},
    {.name = "NRINSJURFORN", .type = S, .size = 20},
    {.name = "IDTPIJURFORN", .type = S, .size = 1},
    {.name = "NMFANTFORN", .type = S, .size = 40, .label = "Fornecedor"},
    {.name = "FORNECEDGRID", .type = S, .size = 61, .label = "Fornecedor"},
    {.name = "CDSERIEENTRBEM", .type = S, .size = 5, .label = "Série NF Entrada"},
    {.name = "NRNOTAFISCBEM", .type = S, .size = 20, .label = "Nr. Nota Fiscal"},
    {.name = "DESCRICAO", .type = S, .size = 17},
    {.name = "NRLANCTONF", .type = S, .size = 10},
    {.name = "CDFILIALNF", .type = S, .size = 4},
    {.name = "CDPRODUTO", .type = S, .size = 10},
    {.name = "CDARVPROD", .type = S, .size = 20},
    {.name = "NMPRODUTO", .type = S, .size = 50},
    {.name = "DTAQUIBEMATIVO", .type = D, .label = "Data de Aquisição"},
    {.name = "QTORIGBEMATIVO", .type = F, .label = "Qtde. Original"},
    {.name = "QTATUABEMATIVO", .type = F, .label = "Qtde. Atual"},
    {.name = "SGUNIDADE", .type = S, .size = 10, .label = "Sigla Unidade"},
    {.name = "DSUNIDADE", .type = S, .size = 30},
    {.name = "VRAQUIBEMATIVO", .type = F, .label = "Valor de entrada", .format = "#,##0.00"},
    {.name = "IDNOVOUSABEM", .type = S, .size = 1},
    {.name = "QTMESUSOBEM", .type = F},
    {.name = "DTINIUSOBEM", .type = D, .label = "Data Início da Utilização"},
    // classification and location
    {.name = "CDGRUPOBEM", .type = S, .size = 6},
    {.name = "NMGRUPOBEM", .type = S, .size = 50, .label = "Grupo de Bem"},
    {.name = "QTMESDEPREGRBEM", .type = F},
    {.name = "QTMESDEPREFISC", .type = F},
    {.name = "CDTIPODEPREC", .type = S, .size = 6},
    {.name = "NMTIPODEPREC", .type = S, .size = 50},
    {.name = "NRCOETIPODEP", .type = F},
    {.name = "VRTXINCFISTPDEP", .type = F},
    {.name = "NRCOETIPODEPFIS", .type = F},
    {.name = "VRTXINCFISTPFIS", .type = F},
    {.name = "CDREGIMEBEM", .type = S, .size = 6},
    {.name = "NMREGIMEBEM", .type = S, .size = 50},
    {.name = "IDDEPREGBEM", .type = S, .size = 1},
    {.name = "IDDEPREGBEMFIS", .type = S, .size = 1},
    {.name = "CDCLASSIFICABEM", .type = S, .size = 6},
    {.name = "CDARVCLASSIFBEM", .type = S, .size = 20},
    {.name = "NMCLASSIFICABEM", .type = S, .size = 50},
    {.name = "CDPICTBEM", .type = S, .size = 20},
    {.name = "CDESTCONSERVA", .type = S, .size = 6},
    {.name = "NMESTCONSERVA", .type = S, .size = 50},
    {.name = "CDFABRIC", .type = S, .size = 10},
    {.name = "NMFABRIC", .type = S, .size = 50},
    {.name = "CDMODELO", .type = S, .size = 10},
    {.name = "NMMODELO", .type = S, .size = 50},
    {.name = "CDBEMPRINCIPAL", .type = S, .size = 10},
    {.name = "NMAGREGADO", .type = S, .size = 50},
    {.name = "CDFILIAL", .type = S, .size = 4},
    {.name = "NMFILIAL", .type = S, .size = 30},
    {.name = "CDCENTCUST", .type = S, .size = 4},
    {.name = "NMCENTCUST", .type = S, .size = 40},
    {.name = "CDSETOR", .type = S, .size = 4},
    {.name = "NMSETOR", .type = S, .size = 30},
    {.name = "OPERRESPSETOR", .type = S, .size = 55},
    {.name = "CDOPERADOR", .type = S, .size = 12},
    {.name = "NMOPERADOR", .type = S, .size = 40},
    {.name = "IDBEMALOC", .type = S, .size = 1, .label = "Status Local"},
    {.name = "DSLOCALBEMATIVO", .type = S, .size = 255},
    // accounting depreciation
    {.name = "IDDEPRECIAGRBEM", .type = S, .size = 1},
    {.name = "VRTAXANODEPBEM", .type = F, .format = "#,##0.00"},
    {.name = "QTMESDEPBEM", .type = F, .label = "Qtde. Meses Depreciação"},
    {.name = "VRINIDEPBEM", .type = F, .label = "Valor inicial para Depreciação", .format = "#,##0.00"},
    {.name = "DTINIDEPRECBEM", .type = D},
    {.name = "VRJADEPBEMATIVO", .type = F, .format = "#,##0.00"},
    {.name = "QTMESJADEPBEM", .type = F},
    {.name = "VRFALTADEPBEM", .type = F, .format = "#,##0.00"},
    {.name = "QTMESFALTADBEM", .type = F},
    {.name = "DTULTDEPBEM", .type = D},
    {.name = "VRULTDEPBEM", .type = F, .format = "#,##0.00"},
    // fiscal depreciation
    {.name = "IDDEPRECIAFISC", .type = S, .size = 1},
    {.name = "VRAQUIBEMFISC", .type = F, .format = "#,##0.00"},
    {.name = "VRTXANODEPBEMFI", .type = F, .format = "#,##0.00"},
    {.name = "QTMESDEPBEMFISC", .type = F, .format = "#0"},
    {.name = "VRINIDEPRECFIS", .type = F, .format = "#,##0.00"},
    {.name = "DTINIDEPRECFIS", .type = D},
    {.name = "VRJADEPBEMFISC", .type = F, .format = "#,##0.00"},
    {.name = "QTMESJADEPBEMFI", .type = F},
    {.name = "VRFALTDEPBEMFIS", .type = F, .format = "#,##0.00"},
    {.name = "QTMESFALTDBEMFIS", .type = F},
    {.name = "DTULTDEPBEMFIS", .type = D},
    {.name = "VRULTDEPBEMFIS", .type = F, .format = "#,##0.00"},
    // PIS/COFINS credit indicators
    {.name = "IDTPAPROPPISCOF", .type = S, .size = 2},
    {.name = "IDIDENTBEMPISCOF", .type = S, .size = 2},
    {.name = "IDINDICUTLPISCOF", .type = S, .size = 2},
    {.name = "IDNRPARCPISCOF", .type = S, .size = 2},
    // write-off, observations and audit
    {.name = "DTBAIXATOTABEMA", .type = D},
    {.name = "DTBAIXAPARCBEMA", .type = D},
    {.name = "DSOBSBEMATIVO", .type = S, .size = 2000},
    {.name = "DTINCBEMATIVO", .type = D},
    {.name = "CDOPERINCBEM", .type = S, .size = 12},
    {.name = "DTULTATU", .type = D},
    {.name = "CDOPERATUBEM", .type = S, .size = 12},
    {.name = "NMMANUTENCAO", .type = S, .size = 40},
};

static_assert(sizeof(kAssetFields) / sizeof(kAssetFields[0]) == 102, "the asset record has 102 fields");

// The write-off date as stored: an empty date reads 0, and 0 is not a write-off.
bool isWrittenOffDate(const QVariant &dtBaixa)
{
    return dtBaixa.isValid() && !dtBaixa.isNull() && qvl::dateTimeToNumber(dtBaixa.toDateTime()) != 0;
}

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
    for (const FieldSpec &spec : kAssetFields) {
        qvl::TField *f = cdsBem.AddField(QString::fromLatin1(spec.name), spec.type, spec.type == S ? spec.size : 0);
        if (*spec.label)
            f->SetDisplayLabel(QString::fromUtf8(spec.label));
        if (*spec.format)
            f->SetDisplayFormat(QString::fromLatin1(spec.format));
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
    if (!cdsBem.Active() || cdsBem.IsEmpty())
        return false;
    const qvl::TField *f = cdsBem.FindField(QStringLiteral("DTBAIXATOTABEMA"));
    return f && isWrittenOffDate(f->Value());
}

QString CurrentText(const qvl::TDataSet *ds, const char *field)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return {};
    const qvl::TField *f = ds->FindField(QString::fromLatin1(field));
    return f ? f->AsString() : QString();
}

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
    const qvl::EditMask mask(suiteMask);
    QString out;
    int v = 0;
    for (const qvl::EditMask::Item &item : mask.items()) {
        if (v >= value.size())
            break;
        if (item.slot == qvl::EditMask::Slot::Literal) {
            if (value.at(v) == item.ch) // a value stored with its literals keeps them once
                ++v;
            out += item.ch;
        } else {
            out += value.at(v++);
        }
    }
    return out + value.mid(v);
}

void cdsBemFORNECEDGRIDGetText(qvl::TField &field, QString &text, bool)
{
    const QString mask = qvl::Consiste::PictPess(fieldText(field, "IDTPIJURFORN"));
    text =
        FormatWithMask(fieldText(field, "NRINSJURFORN"), mask) + QStringLiteral(" - ") + fieldText(field, "NMFANTFORN");
}

// "Status Local": "S" the asset is allocated, "N" it is available.
void cdsBemIDBEMALOCGetText(qvl::TField &field, QString &text, bool)
{
    const QString code = field.AsString();
    text = code == QLatin1String("S")   ? QStringLiteral("Alocado")
           : code == QLatin1String("N") ? QStringLiteral("Disponível")
                                        : code;
}

void InstallAssetTextHandlers(qvl::TClientDataSet &cdsBem)
{
    cdsBem.FieldByName(QStringLiteral("IDBEMALOC"))->OnGetText = cdsBemIDBEMALOCGetText;
    cdsBem.FieldByName(QStringLiteral("STATUS"))->OnGetText = cdsBemSTATUSGetText;
    cdsBem.FieldByName(QStringLiteral("FORNECEDGRID"))->OnGetText = cdsBemFORNECEDGRIDGetText;
}

void SetupAssetGrid(qvl::TDBGrid &grid, qvl::TClientDataSet &cdsBem)
{
    grid.SetOptions(qvl::dgTitles | qvl::dgColumnResize | qvl::dgColLines | qvl::dgRowLines | qvl::dgTabs |
                    qvl::dgRowSelect | qvl::dgConfirmDelete | qvl::dgCancelOnExit);
    grid.setColumnList({QStringLiteral("STATUS||57"), QStringLiteral("CDPATRIBEMATIVO||141"),
                        QStringLiteral("NMBEMATIVO||264"), QStringLiteral("QTATUABEMATIVO"),
                        QStringLiteral("NMGRUPOBEM"), QStringLiteral("NRNOTAFISCBEM"), QStringLiteral("FORNECEDGRID"),
                        QStringLiteral("CDBEMATIVO||113")});
    grid.setDefaultDrawing(false);
    Q_UNUSED(cdsBem);
    grid.OnDrawColumnCell = [&grid](QPainter &p, const QRect &rect, const qvl::TColumn &column, qvl::TField *, int row,
                                    qvl::TGridDrawState state) {
        const QPalette pal = grid.palette();
        QColor background, font;
        if (state.selected) {
            background = pal.color(QPalette::Active, QPalette::Highlight);
            font = pal.color(QPalette::Active, QPalette::HighlightedText);
        } else {
            background = qvl::colorValue(QStringLiteral("clInfoBk"));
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
    qvl::TGridOptions o = grid.Options();
    if (cdsBem.State() == qvl::DataSetState::Browse)
        o &= ~qvl::TGridOptions(qvl::dgEditing);
    else
        o |= qvl::dgEditing;
    grid.SetOptions(o);
}

} // namespace qpx
