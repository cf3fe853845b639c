#pragma once
#include <QString>

namespace qpx {

// What the next opening of the tax-files dialog starts with, set by the screen that opens it
// (the monthly close: its company and month) and taken by that one opening: a company in place
// of the asset screen's, and the month chosen when it is a closed one.
struct TaxFilesStart {
    QString company;
    QString competence; // MM/yyyy
};

TaxFilesStart &NextTaxFilesStart();

} // namespace qpx
