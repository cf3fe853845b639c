/*
 * Shows the change history of an asset in a grid that can be narrowed by field and period. Show
 * turns the server's rows into entries held in memory and fills the field list from their
 * captions; applyFilter then rebuilds the grid's data set from those entries. Each change of a
 * filter runs applyFilter again without going back to the server. The entries are therefore the
 * source, and the data set is only the view of the rows that pass.
 */
#include "history/TfrmHistoricoBem.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/data/Field.h"
#include "qvl/ui/TDBGrid.h"
#include <QSet>

namespace {

const QString AllFields = QStringLiteral("(todos os campos)");

// Kinds "I" and "E" concern the whole asset and ignore the values. Any other kind gives both
// sides, with an empty one spelt out: "" and "10" become "(vazio) → 10".
QString changeText(const QString &kind, const QString &before, const QString &after)
{
    if (kind == QLatin1String("I"))
        return QStringLiteral("bem incluído");
    if (kind == QLatin1String("E"))
        return QStringLiteral("bem excluído");
    return (before.isEmpty() ? QStringLiteral("(vazio)") : before) + QStringLiteral(" → ") +
           (after.isEmpty() ? QStringLiteral("(vazio)") : after);
}

} // namespace

TfrmHistoricoBem::TfrmHistoricoBem(QWidget *parent) : QDialog(parent)
{
    setupUi(this);
    cdsHistorico = new qvl::TClientDataSet(this);
    cdsHistorico->setObjectName(QStringLiteral("cdsHistorico"));
    cdsHistorico->AddField(QStringLiteral("DATA"), qvl::FieldType::DateTime)->SetDisplayLabel(QStringLiteral("Data"));
    cdsHistorico->AddField(QStringLiteral("OPERADOR"), qvl::FieldType::String, 55)
        ->SetDisplayLabel(QStringLiteral("Operador"));
    cdsHistorico->AddField(QStringLiteral("CAMPO"), qvl::FieldType::String, 60)
        ->SetDisplayLabel(QStringLiteral("Campo"));
    cdsHistorico->AddField(QStringLiteral("ALTERACAO"), qvl::FieldType::String, 4000)
        ->SetDisplayLabel(QStringLiteral("Alteração"));
    cdsHistorico->FieldByName(QStringLiteral("DATA"))->SetDisplayFormat(QStringLiteral("dd/mm/yyyy hh:nn:ss"));
    // The set is emptied and refilled at each filter, so recording those rows as changes would
    // serve nothing.
    cdsHistorico->SetLogChanges(false);
    cdsHistorico->CreateDataSet();
    dtsHistorico = new qvl::TDataSource(this);
    dtsHistorico->setObjectName(QStringLiteral("dtsHistorico"));
    dtsHistorico->SetDataSet(cdsHistorico);
    dbgHistorico->setDataSource(dtsHistorico);
    dbgHistorico->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // No limit until the user sets one: the earliest date reads as empty.
    for (QDateEdit *d : {dtpInicio, dtpFim}) {
        d->setMinimumDate(QDate(1900, 1, 1));
        d->setSpecialValueText(QStringLiteral(" "));
        d->setDate(d->minimumDate());
        // Connected after the initial date is set, so building the dialog does not run the filter.
        connect(d, &QDateEdit::dateChanged, this, [this] { applyFilter(); });
    }
    connect(cbxCampo, &QComboBox::currentIndexChanged, this, [this] { applyFilter(); });
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::reject);
}

// Replaces the previous asset's entries and puts the field filter back to all fields. The dates
// the user chose are not reset and apply to the new asset too. Rows keep the order of the answer.
void TfrmHistoricoBem::Show(const QString &assetText, qvl::TClientDataSet &answer,
                            const std::function<QString(const QString &field)> &caption)
{
    lblBem->setText(assetText);
    m_entries.clear();
    QStringList captions;
    for (answer.First(); !answer.Eof(); answer.Next()) {
        const QString field = answer.FieldByName(QStringLiteral("NMCAMPO"))->AsString().trimmed();
        const QString name = answer.FieldByName(QStringLiteral("NMOPERADOR"))->AsString().trimmed();
        const QString code = answer.FieldByName(QStringLiteral("CDOPERADOR"))->AsString().trimmed();
        Entry e{.when = answer.FieldByName(QStringLiteral("DTHISTALTERACAO"))->AsDateTime(),
                .operatorText = name.isEmpty() ? code : code + QStringLiteral(" - ") + name,
                .field = field,
                .caption = field.isEmpty() ? QString() : caption(field),
                .change = changeText(answer.FieldByName(QStringLiteral("IDEVENTO"))->AsString().trimmed(),
                                     answer.FieldByName(QStringLiteral("DSVALORANT"))->AsString(),
                                     answer.FieldByName(QStringLiteral("DSVALORNOVO"))->AsString())};
        // Entries without a caption, such as inclusions and deletions, get no item in the list;
        // they appear only while all fields are shown.
        if (!e.caption.isEmpty() && !captions.contains(e.caption))
            captions << e.caption;
        m_entries << e;
    }
    captions.sort(Qt::CaseInsensitive);
    // Clearing and refilling the combo would otherwise run applyFilter on the way, with the list
    // half built. The single call at the end does it once.
    const QSignalBlocker quiet(cbxCampo);
    cbxCampo->clear();
    cbxCampo->addItem(AllFields);
    cbxCampo->addItems(captions);
    applyFilter();
}

// Counts the rows that passed the filter, not all the entries.
int TfrmHistoricoBem::ShownCount() const
{
    return cdsHistorico->RecordCount();
}

void TfrmHistoricoBem::applyFilter()
{
    // Index 0 is the item for all fields, and no selection (-1) is treated alike. The comparison
    // is by caption, so two columns with the same caption are filtered together.
    const QString field = cbxCampo->currentIndex() > 0 ? cbxCampo->currentText() : QString();
    const QDate from = dtpInicio->date() == dtpInicio->minimumDate() ? QDate() : dtpInicio->date();
    const QDate to = dtpFim->date() == dtpFim->minimumDate() ? QDate() : dtpFim->date();
    cdsHistorico->DisableControls();
    cdsHistorico->EmptyDataSet();
    for (const Entry &e : std::as_const(m_entries)) {
        // Both ends of the period are included, and only the day is compared: with an end of
        // 31/03, a change made on 31/03 at 23:59 stays.
        if ((!field.isEmpty() && e.caption != field) || (from.isValid() && e.when.date() < from) ||
            (to.isValid() && e.when.date() > to))
            continue;
        cdsHistorico->Append();
        cdsHistorico->FieldByName(QStringLiteral("DATA"))->SetAsDateTime(e.when);
        cdsHistorico->FieldByName(QStringLiteral("OPERADOR"))->SetAsString(e.operatorText);
        cdsHistorico->FieldByName(QStringLiteral("CAMPO"))->SetAsString(e.caption);
        cdsHistorico->FieldByName(QStringLiteral("ALTERACAO"))->SetAsString(e.change);
        cdsHistorico->Post();
    }
    // The cursor goes back to the top while the controls are still disabled, so the grid redraws
    // once, on the first row.
    cdsHistorico->First();
    cdsHistorico->EnableControls();
    lblContagem->setText(QStringLiteral("%1 alteração(ões)").arg(cdsHistorico->RecordCount()));
}
