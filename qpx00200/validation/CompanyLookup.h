#pragma once
#include <QString>

class QLineEdit;
class QWidget;

namespace qvl {
class TADOIBQuery;
class TBtnPesquisa;
class TDataSource;
} // namespace qvl

namespace qpx {

// The company field of a screen: its pick list (qryPesqEmpresa through dtsPesqEmpresa, for a
// lookup button) and its check (qryVd_Empresa), both run by the server from its catalogue.
// The queries and the data source are children of owner, named as above.
class CompanyLookup {
public:
    explicit CompanyLookup(QWidget *owner);

    // Empty → emptyText; the code brought to its width; unknown → notFoundText. Each refusal
    // puts the focus back on code and aborts (Consiste::MensErro). name (may be null) shows
    // the company's name.
    void Validate(QLineEdit *code, QLineEdit *name, const QString &emptyText, const QString &notFoundText) const;
    // Opens the pick list (the button's OnBeforePesq).
    void OpenList() const;
    // The row chosen in the pick list.
    QString ChosenCode() const;
    QString ChosenName() const;

    qvl::TADOIBQuery *qryPesqEmpresa = nullptr;
    qvl::TADOIBQuery *qryVd_Empresa = nullptr;
    qvl::TDataSource *dtsPesqEmpresa = nullptr;
};

} // namespace qpx
