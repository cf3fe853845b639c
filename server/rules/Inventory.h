#pragma once
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// The rules of a physical count that need no database: what a read's code becomes before it
// is looked up, when an asset counts as found where it was expected, the scope of a count and
// the checks of a read's own fields.

namespace qpx::rules {

// The code a read names, as the labels print it. A hand scanner may add to what the label
// holds: control characters around it (STX/ETX, CR, LF, tab, GS), an AIM symbology
// identifier in front ("]Q1" QR code, "]C0" Code 128, "]E0" EAN…), and the "*" start and stop
// characters of Code 39. Those are removed, then spaces anywhere (a person typing "PAT 0001").
// Letters keep their case: codes are stored as registered.
QString normaliseInventoryCode(const QString &read);

// Where an asset is or was found. Empty fields are not stated.
struct InventoryLocation {
    QString branch;
    QString costCentre;
    QString sector;
};

// Found where expected: the same branch and cost centre, and the same sector when the reader
// stated one (a reader who counts a whole cost centre finds its assets in any of its sectors).
bool foundWhereExpected(const InventoryLocation &expected, const InventoryLocation &found);

// What a read of a code came to.
enum class ReadResult { Ok, Elsewhere, Repeated, NotRegistered, WrittenOff };
QString readResultCode(ReadResult r); // "OK", "OUTRO_LOCAL", "REPETIDA", "NAO_CADASTRADO", "BAIXADO"
bool readResultFromCode(const QString &code, ReadResult *out);

// The scope of a count: the branches, cost centres and sectors chosen (empty lists: all).
// Sent as an object {"filiais":[…], "centros":[…], "setores":[…]}, every key optional, or null
// for the whole company. False with the Portuguese reason for anything else.
struct InventoryScope {
    QStringList branches;
    QStringList costCentres;
    QStringList sectors;
};
bool parseInventoryScope(const QJsonValue &value, InventoryScope *out, QString *error);

// The fields of one read, as a workstation sends them.
struct InventoryRead {
    QString readId;
    QString code; // as read
    InventoryLocation where;
};
// One read of a batch: {"readId", "code", "branch", "costCentre", "sector"} (texts). False with
// the Portuguese reason when it is not such an object.
bool parseInventoryRead(const QJsonValue &value, InventoryRead *out, QString *error);
// The check of a workstation's name; empty when it passes.
QString inventoryWorkstationError(const QString &workstation);
// The checks of a read's own fields and of the workstation's name; empty when they pass.
QString inventoryReadError(const QString &workstation, const InventoryRead &read);

// Limits of the stored fields.
constexpr int InventoryWorkstationLimit = 40;
constexpr int InventoryReadIdLimit = 64;
constexpr int InventoryCodeLimit = 200;
constexpr int InventoryDescriptionLimit = 100;

// The running totals of a count, as both the screen and the phone page show them.
struct InventoryTotals {
    qint64 expected = 0;  // assets in the snapshot
    qint64 found = 0;     // of those, found (where expected or elsewhere)
    qint64 elsewhere = 0; // found elsewhere, the snapshot's and the others
    qint64 unknown = 0;   // distinct codes read that name no asset counted (not registered, written off)
    qint64 reads = 0;     // reads received
    qint64 notFound() const { return expected - found; }
    QJsonObject toJson() const; // {esperados, encontrados, outroLocal, naoEncontrados, desconhecidos, leituras}
};

} // namespace qpx::rules
