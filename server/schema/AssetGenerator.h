#pragma once
#include "store/Dialect.h"
#include <QSqlDatabase>
#include <QString>
#include <cstdint>

namespace qpx::schema {

// Generates the assets of one company, with the incoming invoices they come from, and writes
// them. With details, also the asset's detail registers (depreciation postings, specifications,
// accounts, apportionment, tax credits with installments, suspensions, photos). The company
// and the shared registers must exist; the caller holds the transaction.
struct AssetRun {
    QString company;
    int count = 0;
    bool details = false;
    std::uint64_t seed = 1;
    QString patrimonyPrefix; // e.g. "PAT-"
    int patrimonyDigits = 6;
};

bool generateAssets(QSqlDatabase &db, store::Dialect dialect, const AssetRun &run, QString *error);

} // namespace qpx::schema
