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
    const char *name;
    FieldType type;
    int size;
    const char *label;
    const char *format;
};

constexpr FieldType S = FieldType::String;
constexpr FieldType F = FieldType::Float;
constexpr FieldType D = FieldType::DateTime;

// The record as the server sends it; the order is the screen's field order.
const FieldSpec kAssetFields[] = {
    // identification
    {"CDEMPRESA", S, 2, "", ""},
    {"CDBEMATIVO", S, 10, "Nrº Bem", ""},
    {"CDPATRIBEMATIVO", S, 20, "Código do Patrimônio", ""},
    {"NMBEMATIVO", S, 250, "Nome do Bem", ""},
    {"NMABREVBEMATIVO", S, 15, "Nome Abreviado", ""},
    {"STATUS", S, 15, "Status", ""},
    {"IDTIPOBEMATIVO", S, 1, "", ""},
    {"CDBARRABEMATIVO", S, 30, "", ""},
    // acquisition
    {"CDFORNECED", S, 21, "", ""},
    {"NRINSJURFORN", S, 20, "", ""},
    {"IDTPIJURFORN", S, 1, "", ""},
    {"NMFANTFORN", S, 40, "Fornecedor", ""},
    {"FORNECEDGRID", S, 61, "Fornecedor", ""},
    {"CDSERIEENTRBEM", S, 5, "Série NF Entrada", ""},
    {"NRNOTAFISCBEM", S, 20, "Nr. Nota Fiscal", ""},
    {"DESCRICAO", S, 17, "", ""},
    {"NRLANCTONF", S, 10, "", ""},
    {"CDFILIALNF", S, 4, "", ""},
    {"CDPRODUTO", S, 10, "", ""},
    {"CDARVPROD", S, 20, "", ""},
    {"NMPRODUTO", S, 50, "", ""},
    {"DTAQUIBEMATIVO", D, 0, "Data de Aquisição", ""},
    {"QTORIGBEMATIVO", F, 0, "Qtde. Original", ""},
    {"QTATUABEMATIVO", F, 0, "Qtde. Atual", ""},
    {"SGUNIDADE", S, 10, "Sigla Unidade", ""},
    {"DSUNIDADE", S, 30, "", ""},
    {"VRAQUIBEMATIVO", F, 0, "Valor de entrada", "#,##0.00"},
    {"IDNOVOUSABEM", S, 1, "", ""},
    {"QTMESUSOBEM", F, 0, "", ""},
    {"DTINIUSOBEM", D, 0, "Data Início da Utilização", ""},
    // classification and location
    {"CDGRUPOBEM", S, 6, "", ""},
    {"NMGRUPOBEM", S, 50, "Grupo de Bem", ""},
    {"QTMESDEPREGRBEM", F, 0, "", ""},
    {"QTMESDEPREFISC", F, 0, "", ""},
    {"CDTIPODEPREC", S, 6, "", ""},
    {"NMTIPODEPREC", S, 50, "", ""},
    {"NRCOETIPODEP", F, 0, "", ""},
    {"VRTXINCFISTPDEP", F, 0, "", ""},
    {"NRCOETIPODEPFIS", F, 0, "", ""},
    {"VRTXINCFISTPFIS", F, 0, "", ""},
    {"CDREGIMEBEM", S, 6, "", ""},
    {"NMREGIMEBEM", S, 50, "", ""},
    {"IDDEPREGBEM", S, 1, "", ""},
    {"IDDEPREGBEMFIS", S, 1, "", ""},
    {"CDCLASSIFICABEM", S, 6, "", ""},
    {"CDARVCLASSIFBEM", S, 20, "", ""},
    {"NMCLASSIFICABEM", S, 50, "", ""},
    {"CDPICTBEM", S, 20, "", ""},
    {"CDESTCONSERVA", S, 6, "", ""},
    {"NMESTCONSERVA", S, 50, "", ""},
    {"CDFABRIC", S, 10, "", ""},
    {"NMFABRIC", S, 50, "", ""},
    {"CDMODELO", S, 10, "", ""},
    {"NMMODELO", S, 50, "", ""},
    {"CDBEMPRINCIPAL", S, 10, "", ""},
    {"NMAGREGADO", S, 50, "", ""},
    {"CDFILIAL", S, 4, "", ""},
    {"NMFILIAL", S, 30, "", ""},
    {"CDCENTCUST", S, 4, "", ""},
    {"NMCENTCUST", S, 40, "", ""},
    {"CDSETOR", S, 4, "", ""},
    {"NMSETOR", S, 30, "", ""},
    {"OPERRESPSETOR", S, 55, "", ""},
    {"CDOPERADOR", S, 12, "", ""},
    {"NMOPERADOR", S, 40, "", ""},
    {"IDBEMALOC", S, 1, "Status Local", ""},
    {"DSLOCALBEMATIVO", S, 255, "", ""},
    // accounting depreciation
    {"IDDEPRECIAGRBEM", S, 1, "", ""},
    {"VRTAXANODEPBEM", F, 0, "", "#,##0.00"},
    {"QTMESDEPBEM", F, 0, "Qtde. Meses Depreciação", ""},
    {"VRINIDEPBEM", F, 0, "Valor inicial para Depreciação", "#,##0.00"},
    {"DTINIDEPRECBEM", D, 0, "", ""},
    {"VRJADEPBEMATIVO", F, 0, "", "#,##0.00"},
    {"QTMESJADEPBEM", F, 0, "", ""},
    {"VRFALTADEPBEM", F, 0, "", "#,##0.00"},
    {"QTMESFALTADBEM", F, 0, "", ""},
    {"DTULTDEPBEM", D, 0, "", ""},
    {"VRULTDEPBEM", F, 0, "", "#,##0.00"},
    // fiscal depreciation
    {"IDDEPRECIAFISC", S, 1, "", ""},
    {"VRAQUIBEMFISC", F, 0, "", "#,##0.00"},
    {"VRTXANODEPBEMFI", F, 0, "", "#,##0.00"},
    {"QTMESDEPBEMFISC", F, 0, "", "#0"},
    {"VRINIDEPRECFIS", F, 0, "", "#,##0.00"},
    {"DTINIDEPRECFIS", D, 0, "", ""},
    {"VRJADEPBEMFISC", F, 0, "", "#,##0.00"},
    {"QTMESJADEPBEMFI", F, 0, "", ""},
    {"VRFALTDEPBEMFIS", F, 0, "", "#,##0.00"},
    {"QTMESFALTDBEMFIS", F, 0, "", ""},
    {"DTULTDEPBEMFIS", D, 0, "", ""},
    {"VRULTDEPBEMFIS", F, 0, "", "#,##0.00"},
    // PIS/COFINS credit indicators
    {"IDTPAPROPPISCOF", S, 2, "", ""},
    {"IDIDENTBEMPISCOF", S, 2, "", ""},
    {"IDINDICUTLPISCOF", S, 2, "", ""},
    {"IDNRPARCPISCOF", S, 2, "", ""},
    // write-off, observations and audit
    {"DTBAIXATOTABEMA", D, 0, "", ""},
    {"DTBAIXAPARCBEMA", D, 0, "", ""},
    {"DSOBSBEMATIVO", S, 2000, "", ""},
    {"DTINCBEMATIVO", D, 0, "", ""},
    {"CDOPERINCBEM", S, 12, "", ""},
    {"DTULTATU", D, 0, "", ""},
    {"CDOPERATUBEM", S, 12, "", ""},
    {"NMMANUTENCAO", S, 40, "", ""},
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
