#pragma once
#include "qvl/core/ErrorReport.h"
#include "qvl/data/DataPacket.h"
#include <QString>
#include <QVariant>

namespace qvl {

class TDBGrid;

// What CheckResultServ hands back: the server's answer, usable as a QVariant or, for a
// load, directly as the data packet (cds.SetData(Consiste::CheckResultServ(v, true, 0))).
class QVL_EXPORT CheckedResult {
public:
    explicit CheckedResult(QVariant value = {}, bool failed = false) : m_value(std::move(value)), m_failed(failed) {}
    const QVariant &value() const { return m_value; }
    bool failed() const { return m_failed; } // the answer was an error (only without raise)
    bool isPacket() const;
    // The packet of the answer; throws EDatabaseError when the answer holds none (a failed
    // answer or a method that returns no packet), so nothing wrong is loaded.
    DataPacket packet() const;
    operator DataPacket() const { return packet(); }
    operator QVariant() const { return m_value; }
    QString toString() const { return m_value.toString(); }

private:
    QVariant m_value;
    bool m_failed = false;
};

namespace Consiste {

// The code brought to a register's width: trimmed, then left-padded with "0" up to width
// (letters too: "A" → "0A"). A code already at or over the width is returned trimmed and
// otherwise unchanged (cutting would silently turn it into another code; the lookup then
// reports it as not registered). An empty code stays empty: it means "not informed".
QVL_EXPORT QString Ajusta(const QString &code, int width);

// Every server answer passes here. An error answer (ServerError variant) is shown as an
// error and, with raise, aborts the event; without raise the result is failed(). Any other
// answer comes back as it is. helpContext is accepted and unused.
QVL_EXPORT CheckedResult CheckResultServ(const QVariant &answer, bool raise = true, int helpContext = 0);

// Rounds half away from zero on the value as written in decimal (the shortest text that
// reads back as the same double): 0.125 → 0.13, 2.675 → 2.68, 1.005 → 1.01, -0.125 → -0.13.
QVL_EXPORT double RoundDec(double value, int digits);

// Edit mask (in the mask;keep;blank form) of a registration number for a person type:
// "F" → CPF "999.999.999-99;0; ", "J" → CNPJ "99.999.999/9999-99;0; " (digits stored without
// the literals), anything else → "" (no mask). The type is read trimmed, in any case.
QVL_EXPORT QString PictPess(const QString &personType);

QVL_EXPORT bool EmptyString(const QString &text); // true for empty or blanks only
QVL_EXPORT QString AllTrim(const QString &text);  // without leading and trailing blanks
// Edit mask of a date (dd/mm/yyyy, literals kept, blank "_").
QVL_EXPORT QString DateMask();

// The text being typed in a grid's in-place editor (the current cell's text when no editor
// is open), and the column index of a field in a grid (-1 when no column shows it, or no grid).
QVL_EXPORT QString GridText(const TDBGrid &grid);
QVL_EXPORT QString GridText(const TDBGrid *grid);
QVL_EXPORT int IndiceCol(const TDBGrid &grid, const QString &fieldName);
QVL_EXPORT int IndiceCol(const TDBGrid *grid, const QString &fieldName);

} // namespace Consiste
} // namespace qvl
