/*
 * Adds the history command to the asset form and shows the history of the asset on the current
 * record. Part() hands out the button, menu item and shortcut with two callbacks: one runs Show(),
 * the other refreshes the enabled state. Both capture this, so the object must outlive their use.
 */
#include "asset/AssetHistory.h"
#include "asset/TfrmManutBem.h"
#include "history/TfrmHistoricoBem.h"
#include "qvl/core/Interaction.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/data/Field.h"
#include "qvl/net/NetConnection.h"
#include "qvl/services/Consiste.h"
#include "shared/ScreenParts.h"
#include "wire/Methods.h"
#include <QAction>
#include <QMenu>

namespace qpx {

AssetPart AssetHistory::Part()
{
    TfrmManutBem *f = p.form;
    return {.commands = {{.button = f->sbtHistorico,
                          .item = f->actHistorico,
                          .icon = "document-open-recent",
                          .shortcut = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H),
                          .before = f->mnuEtiquetas,
                          .run = [this] { Show(); }}},
            .follow = [this] { UpdateEnabling(); }};
}

void AssetHistory::UpdateEnabling()
{
    const qvl::TClientDataSet *ds = p.cdsBem;
    const qvl::TDataSet *shown = p.dtsPadrao->DataSet();
    // Show() reads the key from the current record, so one must exist and not be in edit. A shown
    // data set in edit also blocks it, while a closed one, or none, does not.
    const bool on =
        ds->State() == qvl::DataSetState::Browse && !ds->IsEmpty() &&
        (!shown || shown->State() == qvl::DataSetState::Browse || shown->State() == qvl::DataSetState::Inactive);
    p.form->sbtHistorico->setEnabled(on);
    p.form->actHistorico->setEnabled(on);
}

void AssetHistory::Show()
{
    const QString company = p.Company();
    const QString asset = p.cdsBem->FieldByName(QStringLiteral("CDBEMATIVO"))->AsString();
    // Declared before the dialog, so it is destroyed after it.
    qvl::TClientDataSet answer;
    answer.SetData(qvl::Consiste::CheckResultServ(p.netBem->call(wire::method::GetHistoricoBem, company, asset)));
    TfrmHistoricoBem dialog(p.form);
    dialog.Show(
        QStringLiteral("Bem %1 - %2").arg(asset, p.cdsBem->FieldByName(QStringLiteral("NMBEMATIVO"))->AsString()),
        answer, [this](const QString &field) {
            // Labels come from the asset data set; a field it does not have appears under its raw
            // name.
            const qvl::TField *f = p.cdsBem->FindField(field);
            return f ? f->DisplayLabel() : field;
        });
    qvl::Interaction().execModal(&dialog);
}

} // namespace qpx
