/*
 * Declares the columns of a batch answer, counts its rows by outcome and shows the result as a
 * sentence with an optional list. ReportOutcome ties the steps together and relies on the fields
 * having been declared and the answer loaded.
 */
#include "batch/BatchOutcome.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/Field.h"
#include "qvl/services/Pesquisa.h"

namespace qpx {

void DeclareOutcomeFields(qvl::TClientDataSet *cds)
{
    auto add = [cds](const char *name, int size, const char *label) {
        qvl::TField *f = cds->AddField(QString::fromLatin1(name), qvl::FieldType::String, size);
        if (label)
            f->SetDisplayLabel(QString::fromUtf8(label));
        // A column without a label is for code only and stays hidden.
        f->SetVisible(label != nullptr);
        return f;
    };
    add("CDBEMATIVO", 10, nullptr);
    add("CDPATRIBEMATIVO", 30, "Código do Patrimônio");
    add("NMBEMATIVO", 50, "Nome")->SetDisplayWidth(40);
    // Changes only the displayed text; CountOutcome compares the stored "S". Any other value, an
    // empty one included, is shown as "Não".
    add("IDALTERADO", 1, "Alterado")->OnGetText = [](qvl::TField &, QString &text, bool) {
        text = text == QLatin1String("S") ? QStringLiteral("Sim") : QStringLiteral("Não");
    };
    add("DSSITUACAO", 80, "Situação");
}

OutcomeCounts CountOutcome(qvl::TClientDataSet *cds)
{
    OutcomeCounts counts;
    // A set that was never loaded gives zero for both counts.
    if (!cds->Active())
        return counts;
    const qvl::TField *asset = cds->FieldByName(QStringLiteral("CDBEMATIVO"));
    const qvl::TField *changed = cds->FieldByName(QStringLiteral("IDALTERADO"));
    for (cds->First(); !cds->Eof(); cds->Next()) {
        if (asset->AsString().isEmpty())
            continue;
        (changed->AsString() == QLatin1String("S") ? counts.changed : counts.kept)++;
    }
    // Counting moves the cursor to the end, so it is put back for the list shown afterwards.
    cds->First();
    return counts;
}

QString OutcomeText(const OutcomeCounts &c)
{
    // One changed and none kept gives "1 bem alterado e 0 mantidos sem alteração."
    const QString changed =
        c.changed == 1 ? QStringLiteral("1 bem alterado") : QStringLiteral("%1 bens alterados").arg(c.changed);
    const QString kept = c.kept == 1 ? QStringLiteral("1 mantido sem alteração")
                                     : QStringLiteral("%1 mantidos sem alteração").arg(c.kept);
    return changed + QStringLiteral(" e ") + kept + QLatin1Char('.');
}

void ReportOutcome(const QString &lead, qvl::TClientDataSet *cds)
{
    const OutcomeCounts counts = CountOutcome(cds);
    const QString text = lead.isEmpty() ? OutcomeText(counts) : lead + QStringLiteral("\n\n") + OutcomeText(counts);
    // With no asset counted, a null set is passed in place of an empty list.
    qvl::Pesquisa::ResumoComLista(text, counts.changed + counts.kept > 0 ? cds : nullptr,
                                  QStringLiteral("Bens do cadastramento automático"));
}

} // namespace qpx
