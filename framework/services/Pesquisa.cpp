#include "qvl/services/Pesquisa.h"
#include "qvl/core/Interaction.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/DataSource.h"
#include <QApplication>

namespace qvl::Pesquisa {

namespace {
TDataSet &dataSetOf(TDataSet *source)
{
    if (!source)
        throw EDatabaseError(QStringLiteral("Pesquisa sem fonte de dados."));
    return *source;
}
TDataSet *dataSetOf(TDataSource *source)
{
    return source ? source->DataSet() : nullptr;
}

// Opens a closed source; true when it has rows, else reports the empty list.
bool prepare(TDataSet &ds, const QString &title, bool showEmpty)
{
    if (!ds.Active()) {
        // The guard lives only in this block, so the busy state ends before the empty-list message
        // appears.
        BusyGuard busy(QApplication::activeWindow(), saCursor);
        ds.Open();
    }
    if (!ds.IsEmpty())
        return true;
    const QString emptyText = TitleEmptyText(title);
    if (showEmpty && !emptyText.isEmpty())
        Interaction().message(QApplication::activeWindow(), emptyText, MsgType::Warning, mbOK);
    return false;
}
} // namespace

bool Pesquisar(TDataSet *source, const QString &title, bool autoSelectSingle, bool showEmpty)
{
    TDataSet &ds = dataSetOf(source);
    if (!prepare(ds, title, showEmpty))
        return false;
    if (autoSelectSingle && ds.RecordCount() == 1) {
        // Makes the lone row current, as a choice in the dialog would.
        ds.First();
        return true;
    }
    return Interaction().lookup(QApplication::activeWindow(), ds, title);
}

bool Pesquisar(TDataSource *source, const QString &title, bool autoSelectSingle, bool showEmpty)
{
    return Pesquisar(dataSetOf(source), title, autoSelectSingle, showEmpty);
}

bool PesquisaLista(TDataSet *source, const QString &keyField, const QString &title, bool autoSelectSingle,
                   QString &list)
{
    TDataSet &ds = dataSetOf(source);
    if (!prepare(ds, title, true))
        return false;
    const TField *key = ds.FieldByName(keyField); // a wrong key field is a fault: say so before any dialog
    if (autoSelectSingle && ds.RecordCount() == 1) {
        // Reads row 0 by index; unlike Pesquisar, this path does not call First.
        list = ds.RowValue(0, key->Index()).toString();
        return true;
    }
    // An empty result can also mean that no row was marked, so cancelling needs its own flag,
    // tested before list is overwritten.
    bool cancelled = false;
    const QString picked = Interaction().pickList(QApplication::activeWindow(), ds, keyField, title, &cancelled);
    if (cancelled)
        return false;
    list = picked;
    return true;
}

bool PesquisaLista(TDataSource *source, const QString &keyField, const QString &title, bool autoSelectSingle,
                   QString &list)
{
    return PesquisaLista(dataSetOf(source), keyField, title, autoSelectSingle, list);
}

bool ResumoComLista(const QString &summary, TDataSet *rows, const QString &title)
{
    QWidget *parent = QApplication::activeWindow();
    if (!rows || !rows->Active() || rows->IsEmpty()) {
        Interaction().message(parent, summary, MsgType::Information, mbOK);
        return false;
    }
    const QString ask = summary + QStringLiteral("\n\nDeseja ver a lista dos registros?");
    if (Interaction().question(parent, ask, MsgType::Confirmation, mbYesNo, mrNo) != mrYes)
        return false;
    rows->First();
    Interaction().lookup(parent, *rows, title);
    return true;
}

} // namespace qvl::Pesquisa
