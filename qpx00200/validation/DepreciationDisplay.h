#pragma once
#include <QString>

class QLineEdit;
class QWidget;

namespace qvl {
class TClientDataSet;
class TField;
class TMessages;
class TGauge;
class TCheckBox;
class TCustomEdit;
} // namespace qvl

namespace qpx {

// Display routines of the depreciation parameters: the texts of the "Deprecia?" flags, the
// used-asset months as years and months, whole-month texts and the two position gauges.
// Texts come from the screen's message table (SIM, NAO, ANO, QTANOS, MES, MESES).

// Years-and-months text of a number of months given as text: "2 anos e 6 meses",
// "1 ano " (years, then a blank), " 6 meses"; an empty text gives " ".
QString VidaUtText(const QString &months, const qvl::TMessages &msg);
// Writes VidaUtText into the edit.
void Vd_VidaUt(const QString &months, QLineEdit *target, const qvl::TMessages &msg);

// Whole months rounded up: 15.6 → "16", 48 → "48", 0 → "0"; no decimals, no grouping.
QString MonthsRoundedUp(double months);

// Installs the text handlers of cdsBem: IDDEPRECIAGRBEM ("S" only when the group's and the
// regime's accounting flags are both "S"), IDDEPRECIAFISC ("Sim"/"Não" by the fiscal flags,
// and back), IDDEPREGBEM (text to value) and the five month fields shown as whole months.
void InstallDepreciationTexts(qvl::TClientDataSet &cdsBem, const qvl::TMessages &msg);

// dbeDepreciaChange's conversion: "S" becomes the text of SIM and "N" that of NAO. Returns
// true when the edit's text was replaced.
bool ConvertDepreciaText(qvl::TCustomEdit &dbeDeprecia, const qvl::TMessages &msg);

// True when a "Deprecia?" edit shows yes ("Sim" or "S").
bool ShowsYes(const QString &text, const qvl::TMessages &msg);

// TruncQtMes: sets the accounting (gauDeprecia) and fiscal (gauTeste) gauges from the
// position fields; maximum before progress. Without a current asset both read 0 of 0.
void TruncQtMes(const qvl::TClientDataSet &cdsBem, qvl::TGauge &gauDeprecia, qvl::TGauge &gauTeste);

// The "Usado" display: "N" or empty unticks the box and greys and disables the months edit;
// "U" ticks it and makes the edit editable on the info background; anything else changes
// nothing.
void ShowUsado(const QString &idNovoUsaBem, qvl::TCheckBox &bdeIdNovoUsaBem, qvl::TCustomEdit &dbeQtMesUsoBem);

} // namespace qpx
