#pragma once
#include "store/Dialect.h"
#include <QSqlDatabase>
#include <QString>

namespace qpx::schema {

// What the demo register adds for trying the tax credits, inside the caller's transaction,
// after the generated assets: a tax without any relationship to the fiscal register, and one
// asset of company 01 whose invoice carries an IPI (a tax without relationship), the most
// recently acquired one, left without credits, so that loading them from the invoice answers
// "1" and creates them.
bool fillTaxCreditDemo(QSqlDatabase &db, store::Dialect dialect, QString *error);

} // namespace qpx::schema
