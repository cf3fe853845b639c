#pragma once
#include "qvl/Global.h"
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;
class QDialog;

namespace qvl {

class TDataSet;

enum class MsgType { Warning, Error, Information, Confirmation, Custom };
// Button sets and results use the suite's numbers: mrOk 1, mrCancel 2, mrYes 6, mrNo 7.
enum MsgButtons { mbOK = 1, mbOKCancel = 2, mbYesNo = 3, mbYesNoCancel = 4 };
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// Every modal interaction goes through the current service: production shows Qt dialogs,
// tests install a scripted responder (see tests/support) that records and answers.
class QVL_EXPORT IInteraction {
public:
    virtual ~IInteraction() = default;
    // A message box; returns the ModalResult of the button pressed.
    virtual int message(QWidget *parent, const QString &text, MsgType type, int buttons) = 0;
    // A question whose Enter answer is defaultResult (mrNo where "yes" destroys something).
    // By default the same as message().
    virtual int question(QWidget *parent, const QString &text, MsgType type, int buttons, int defaultResult)
    {
        (void)defaultResult;
        return message(parent, text, type, buttons);
    }
    // Single-row lookup over a data set; the chosen row becomes current. True when chosen.
    // title is "Caption|text for an empty list". Typing searches the column of the field
    // named by the data set's property "searchField", else the first column.
    virtual bool lookup(QWidget *parent, TDataSet &source, const QString &title) = 0;
    // Multi-pick over a data set; returns the key values of the marked rows joined by "_",
    // empty when none (or when cancelled: *cancelled set).
    virtual QString pickList(QWidget *parent, TDataSet &source, const QString &keyField, const QString &title,
                             bool *cancelled) = 0;
    // File-open dialog; empty when cancelled.
    virtual QString openFile(QWidget *parent, const QString &title, const QString &filter) = 0;
    // File-save dialog starting at suggestedName; empty when cancelled. *selectedFilter (when
    // given) comes in as the filter to preselect and goes out as the one chosen. Services
    // that show no such dialog answer "cancelled".
    virtual QString saveFile(QWidget *parent, const QString &title, const QString &filter, const QString &suggestedName,
                             QString *selectedFilter = nullptr)
    {
        (void)parent, (void)title, (void)filter, (void)suggestedName, (void)selectedFilter;
        return {};
    }
    // Runs a dialog modally; returns its result code.
    virtual int execModal(QDialog *dialog) = 0;
    // A notice that needs no answer and stops nothing (a refused keystroke): shown beside
    // anchor, it goes away by itself. By default nothing is shown.
    virtual void notice(QWidget *anchor, const QString &text)
    {
        (void)anchor;
        (void)text;
    }
};

// "Confirma a exclusão do registro?" with "Não" as the Enter answer; true for "Sim".
QVL_EXPORT bool ConfirmaExclusao(QWidget *parent);

// The service in force (production Qt dialogs unless one was installed).
QVL_EXPORT IInteraction &Interaction();
// Installs a service; returns the previous one (nullptr restores production).
QVL_EXPORT IInteraction *SetInteraction(IInteraction *service);
// The production service is built by the dialogs layer, above this one, which registers how
// to reach it when the library loads.
QVL_EXPORT void SetProductionInteraction(IInteraction &(*service)());

// Loads Qt's own Portuguese (Brazil) texts, so its dialogs (the file chooser, the standard
// buttons) speak the language of the rest of the screens. Call once after QApplication;
// false when the translation is not installed (the dialogs then stay in English).
QVL_EXPORT bool InstallQtTranslations();

// "Caption|empty-list text" split in its two parts (the second empty when absent).
QVL_EXPORT QString TitleCaption(const QString &title);
QVL_EXPORT QString TitleEmptyText(const QString &title);

} // namespace qvl
