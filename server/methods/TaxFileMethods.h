#pragma once
#include "rpc/MethodRegistry.h"
#include "store/Dialect.h"
#include <QByteArray>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>

namespace qpx::methods {

// The tax-book files of a closed month: CIAP block G (EFD ICMS/IPI) and the PIS/COFINS
// credits of block F (EFD-Contribuições), each with the block 0 registers it names.
enum class TaxFileKind { BlockG, BlockF };

struct TaxFile {
    QByteArray bytes;   // the file: Latin-1, CR LF
    QJsonObject totals; // the figures a screen shows
    QJsonObject counts; // lines per register
};

// Reads the month and writes its file; a refusal (month not closed, data missing…) throws
// rpc::MethodError with the Portuguese reason. The same month gives the same bytes.
TaxFile makeTaxFile(QSqlDatabase &db, store::Dialect dialect, TaxFileKind kind, const QString &company,
                    const QString &competence);

// One history entry for a file produced (company, competence, block and the file's SHA-256),
// in a transaction of its own: the file goes out only when this answers true.
bool recordTaxFile(QSqlDatabase &db, store::Dialect dialect, const QString &operatorCode, const QString &address,
                   TaxFileKind kind, const QString &company, const QString &competence, const QByteArray &bytes,
                   QString *error);

// GeraBlocoG / GeraBlocoF (company, competence "MM/YYYY"): {"arquivo": the file's text (each
// character one Latin-1 byte), "totais": {…}, "registros": {"G125": n, …}}.
void registerTaxFileMethods(rpc::MethodRegistry &registry);

} // namespace qpx::methods
