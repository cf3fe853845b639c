#pragma once
#include "shared/CurrentText.h"
#include <QColor>
#include <QString>
#include <QStringList>

namespace qvl {
class TDataSet;
class TClientDataSet;
class TDBGrid;
class TField;
} // namespace qvl

namespace qpx {

// The asset record cdsBem: declares its 102 persistent fields, in their order, with size,
// display label and initial display format. A packet that lacks one of them (STATUS and
// FORNECEDGRID included) cannot be loaded. Call once, before the data set is opened.
void DefineAssetFields(qvl::TClientDataSet &cdsBem);

// The six amounts whose display format follows the data set's state (grouped while browsing,
// none while editing, so an edit shows the number as typed).
const QStringList &AssetBrowseAmountFields();

// An asset is written off when its total write-off date is set (an empty date reads 0).
bool IsWrittenOff(const qvl::TClientDataSet &cdsBem);

// STATUS: "Ativo" / "Baixado"; while the list is empty the text is left alone.
void cdsBemSTATUSGetText(qvl::TField &field, QString &text, bool displayText);
// FORNECEDGRID: registration number through the mask of its person type, " - ", trade name.
void cdsBemFORNECEDGRIDGetText(qvl::TField &field, QString &text, bool displayText);
// Text of a registration number formatted with a suite mask ("999.999.999-99;0; ").
QString FormatWithMask(const QString &value, const QString &suiteMask);

// Installs the two text handlers above on cdsBem's fields.
void InstallAssetTextHandlers(qvl::TClientDataSet &cdsBem);

// The asset grid dbgPadrao: columns, widths and options; cell drawing (info background, black
// for an active asset, grey for a written-off one, highlight for the selected row; text at
// 3,3); and the editing switch run when the grid gets the focus.
// Font colour of a written-off asset's row (the inactive-caption grey).
QColor WrittenOffFontColor();
void SetupAssetGrid(qvl::TDBGrid &grid, qvl::TClientDataSet &cdsBem);
void dbgPadraoEnter(qvl::TDBGrid &grid, const qvl::TClientDataSet &cdsBem);

} // namespace qpx
