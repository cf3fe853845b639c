#pragma once
#include "qvl/Global.h"
#include <QString>

namespace qvl {

class TDataSet;
class TDataSource;

// The framework's lookup dialogs, through the interaction service. A title is
// "Caption|text for an empty list". A closed source is opened first (queries), under the
// wait cursor. An empty source shows the empty-list text (when showEmpty and the text is
// not empty) and returns false without opening a dialog. A null source or a data source
// without data set throws EDatabaseError.
namespace Pesquisa {

// Single-row lookup: the chosen row becomes the source's current row; true when chosen.
// autoSelectSingle: a list of exactly one row is chosen without a dialog.
QVL_EXPORT bool Pesquisar(TDataSet *source, const QString &title, bool autoSelectSingle = false, bool showEmpty = true);
QVL_EXPORT bool Pesquisar(TDataSource *source, const QString &title, bool autoSelectSingle = false,
                          bool showEmpty = true);

// Multi-pick: list := the keyField values of the marked rows joined by "_" (empty when none
// is marked); true when confirmed. Cancelled or empty source: false, list unchanged.
// Rows whose IDMARCADO is "S" start marked in the dialog.
QVL_EXPORT bool PesquisaLista(TDataSet *source, const QString &keyField, const QString &title, bool autoSelectSingle,
                              QString &list);
QVL_EXPORT bool PesquisaLista(TDataSource *source, const QString &keyField, const QString &title, bool autoSelectSingle,
                              QString &list);

// The account of a batch: summary in a message box that offers the list of rows; when the user
// asks for it (the default answer is no), the rows are shown in the lookup dialog under title.
// Without rows only the summary is shown. True when the list was shown.
QVL_EXPORT bool ResumoComLista(const QString &summary, TDataSet *rows, const QString &title);

} // namespace Pesquisa
} // namespace qvl
