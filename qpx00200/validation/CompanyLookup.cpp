/*
 * Backs a company code field with two catalogue queries that return the same code and name
 * columns: one feeds the pick list through a data source, the other checks a single code. The
 * check reruns its query on each non-empty code, while the chosen code and name come from the list
 * query's current row, so the list is opened before they are read.
 */
#include "validation/CompanyLookup.h"
#include "qvl/data/DataSource.h"
#include "qvl/db/ADOIBQuery.h"
#include "qvl/services/Consiste.h"
#include "shared/CurrentText.h"
#include <QLineEdit>
#include <QWidget>

namespace qpx {

CompanyLookup::CompanyLookup(QWidget *owner)
{
    // The one name serves as object name, catalogue key and resource file name, so renaming a
    // query also means renaming its SQL file.
    auto makeQuery = [owner](const char *name) {
        auto *q = qvl::TADOIBQuery::FromCatalog(owner, QString::fromLatin1(name),
                                                QStringLiteral("qpx00200/") + QLatin1String(name),
                                                QStringLiteral(":/qpx00200/sql/%1.sql").arg(QLatin1String(name)));
        q->AddField(QStringLiteral("CDEMPRESA"), qvl::FieldType::String, 2)->SetDisplayLabel(QStringLiteral("Código"));
        q->AddField(QStringLiteral("NMEMPRESA"), qvl::FieldType::String, 40)->SetDisplayLabel(QStringLiteral("Nome"));
        return q;
    };
    qryPesqEmpresa = makeQuery("qryPesqEmpresa");
    qryVd_Empresa = makeQuery("qryVd_Empresa");
    dtsPesqEmpresa = new qvl::TDataSource(owner);
    dtsPesqEmpresa->setObjectName(QStringLiteral("dtsPesqEmpresa"));
    dtsPesqEmpresa->SetDataSet(qryPesqEmpresa);
}

void CompanyLookup::Validate(QLineEdit *code, QLineEdit *name, const QString &emptyText,
                             const QString &notFoundText) const
{
    try {
        if (code->text().trimmed().isEmpty())
            qvl::Consiste::MensErro(emptyText, true);
        // Written back to the edit first, so the code searched for is the one the user sees.
        code->setText(qvl::Consiste::Ajusta(code->text(), 2));
        qryVd_Empresa->Close();
        qryVd_Empresa->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(code->text());
        qryVd_Empresa->Open();
        if (qryVd_Empresa->IsEmpty())
            qvl::Consiste::MensErro(notFoundText, true);
        if (name)
            name->setText(CurrentText(qryVd_Empresa, "NMEMPRESA"));
    } catch (...) {
        // Catches a failed query as well as the two refusals; rethrowing keeps the caller's event
        // from going on.
        code->setFocus();
        throw;
    }
}

void CompanyLookup::OpenList() const
{
    qryPesqEmpresa->Close();
    qryPesqEmpresa->Open();
}

QString CompanyLookup::ChosenCode() const
{
    return CurrentText(qryPesqEmpresa, "CDEMPRESA");
}

QString CompanyLookup::ChosenName() const
{
    return CurrentText(qryPesqEmpresa, "NMEMPRESA");
}

} // namespace qpx
