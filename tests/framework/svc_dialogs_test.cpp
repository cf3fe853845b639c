/*
 * Runs the dialogs of QtInteraction inside the test process and checks their captions, their
 * results and the record they leave current. Each modal test first queues a callback with
 * whenModal and then makes the blocking call; the callback runs in the dialog's own event loop and
 * has to close the dialog, or the call never returns. What the callback saw goes back through
 * captured locals or is checked on the spot. The lookup and pick list tests share the rows of
 * groups(), so their expected keys depend on the order there. The notice test needs no callback
 * because nothing blocks.
 */
#include "dialogs/QtInteraction.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/RowStore.h"
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace qvl;

namespace {
DataPacket groups()
{
    DataPacket p;
    p.fields = {FieldDef{"CDGRUPOBEM", FieldType::String, 6}, FieldDef{"NMGRUPOBEM", FieldType::String, 40}};
    p.rows = std::make_shared<RowStore>(p.fields);
    const char *names[] = {"Máquinas", "Móveis", "Veículos", "Imóveis"};
    for (int i = 0; i < 4; ++i) {
        const int row = p.rows->appendRow();
        // Keys run from 000001 to 000004, one above the row index: i = 2 gives 000003 for
        // Veículos, the key the lookup test expects.
        p.rows->setValue(row, 0, QString("00000%1").arg(i + 1));
        p.rows->setValue(row, 1, QString::fromUtf8(names[i]));
    }
    return p;
}

// Acts on the modal dialog as soon as it is up.
void whenModal(std::function<void(QWidget *)> act)
{
    // The timer can fire only once an event loop runs, which here is the dialog's own, so this
    // must be queued before the blocking call. The act is captured by value because whenModal has
    // returned by then.
    QTimer::singleShot(0, [act] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w) {
            // No modal widget yet: queue another try for the next turn of the loop.
            whenModal(act);
            return;
        }
        act(w);
    });
}
} // namespace

TEST(QtInteraction, MessageBoxUsesPortugueseButtonsAndSuiteResults)
{
    QtInteraction ui;
    QString shown;
    whenModal([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        shown = box->text();
        QStringList captions;
        for (QAbstractButton *b : box->buttons())
            captions << b->text();
        EXPECT_TRUE(captions.contains("Sim") && captions.contains("Não")) << captions.join(",").toStdString();
        for (QAbstractButton *b : box->buttons())
            if (b->text() == "Não")
                b->click();
    });
    // Blocks until the queued callback clicks "Não"; without that click it would wait for a user.
    EXPECT_EQ(ui.message(nullptr, "Excluir o bem?", MsgType::Confirmation, mbYesNo), mrNo);
    EXPECT_EQ(shown, "Excluir o bem?");
}

TEST(QtInteraction, LookupSearchesAsYouTypeAndChoosesWithEnter)
{
    QtInteraction ui;
    TClientDataSet cds;
    cds.SetData(groups());
    whenModal([](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), "Grupo de Bem");
        auto *grid = w->findChild<QTableView *>("grdPesquisa");
        ASSERT_NE(grid, nullptr);
        // Emits the header's signal directly, which spares working out where to click. Column 1 is
        // NMGRUPOBEM.
        grid->horizontalHeader()->sectionClicked(1); // search by name
        // "vei" has to find "Veículos" in spite of the capital and the accent; Return then accepts
        // that row, so the data set ends on 000003.
        QTest::keyClicks(w->findChild<QLineEdit *>("edtPesquisa"), "vei");
        QTest::keyClick(w->findChild<QLineEdit *>("edtPesquisa"), Qt::Key_Return);
    });
    EXPECT_TRUE(ui.lookup(nullptr, cds, "Grupo de Bem|Não há grupos."));
    EXPECT_EQ(cds.FieldByName("CDGRUPOBEM")->AsString(), "000003");

    whenModal([](QWidget *w) { w->findChild<QPushButton *>("btnCancelar")->click(); });
    EXPECT_FALSE(ui.lookup(nullptr, cds, "Grupo de Bem|Não há grupos."));
    // Cancelling leaves the data set on the record picked by the first lookup.
    EXPECT_EQ(cds.FieldByName("CDGRUPOBEM")->AsString(), "000003");
}

TEST(QtInteraction, PickListReturnsTheCheckedKeys)
{
    QtInteraction ui;
    TClientDataSet cds;
    cds.SetData(groups());
    whenModal([](QWidget *w) {
        auto *grid = w->findChild<QTableView *>("grdPesquisa");
        QAbstractItemModel *m = grid->model();
        // Two ways of marking: row 3 through the model's check state, row 1 through the keyboard.
        // The later mark is on the earlier row, so the expected "000002_000004" also shows that
        // keys come in row order, not in marking order.
        m->setData(m->index(3, 0), Qt::Checked, Qt::CheckStateRole);
        grid->setCurrentIndex(m->index(1, 0));
        QTest::keyClick(grid, Qt::Key_Space); // space marks the current row
        w->findChild<QPushButton *>("btnOK")->click();
    });
    // Starts as true so that the false expected below can only come from the call itself.
    bool cancelled = true;
    EXPECT_EQ(ui.pickList(nullptr, cds, "CDGRUPOBEM", "Grupo|", &cancelled), "000002_000004");
    EXPECT_FALSE(cancelled);

    whenModal([](QWidget *w) { w->findChild<QPushButton *>("btnCancelar")->click(); });
    EXPECT_EQ(ui.pickList(nullptr, cds, "CDGRUPOBEM", "Grupo|", &cancelled), "");
    EXPECT_TRUE(cancelled);
}

TEST(QtInteraction, FileDialogSpeaksPortuguese)
{
    // Must run before the dialog is built, since its texts are translated on creation. Without the
    // Qt catalogue the checks below mean nothing, so the test stops here.
    ASSERT_TRUE(InstallQtTranslations()) << "qtbase_pt_BR não instalado (qt6-translations-l10n)";
    QtInteraction ui;
    QStringList texts;
    whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
            texts << b->text();
        for (QLabel *l : dialog->findChildren<QLabel *>())
            texts << l->text();
        // Closes the dialog without a choice, which openFile answers with an empty path.
        dialog->reject();
    });
    EXPECT_EQ(ui.openFile(nullptr, "Foto do bem", "Imagens (*.png *.jpg)"), QString());
    const QString all = texts.join('|');
    EXPECT_TRUE(all.contains("Cancelar")) << all.toStdString();
    // "Cancelar" itself contains "Cancel", so the English caption is searched with the separator
    // behind it, or at the very end where no separator follows.
    EXPECT_FALSE(all.contains("Cancel|") || all.endsWith("Cancel") || all.contains("Look in:") ||
                 all.contains("File &name:"))
        << all.toStdString();
}

TEST(QtInteraction, LookupColumnsShowTheirWholeTitles)
{
    // Short codes under a long title: the title decides the width.
    DataPacket p;
    p.fields = {FieldDef{"CDTIPODEPREC", FieldType::String, 6}, FieldDef{"NMTIPODEPREC", FieldType::String, 40},
                FieldDef{"NRCOETIPODEP", FieldType::Float, 0}};
    p.rows = std::make_shared<RowStore>(p.fields);
    for (int i = 0; i < 3; ++i) {
        const int row = p.rows->appendRow();
        // Values one character wide: a column sized by its contents alone would be far too narrow
        // for the title set below.
        p.rows->setValue(row, 0, QString::number(i));
        p.rows->setValue(row, 1, QStringLiteral("Um turno"));
        p.rows->setValue(row, 2, 1.0);
    }
    TClientDataSet cds;
    cds.SetData(p);
    cds.FieldByName("CDTIPODEPREC")->SetDisplayLabel("Código do Tipo de Depreciação");
    cds.FieldByName("NRCOETIPODEP")->SetDisplayLabel("Coeficiente Contábil do Turno");
    QtInteraction ui;
    whenModal([](QWidget *w) {
        auto *grid = w->findChild<QTableView *>("grdPesquisa");
        ASSERT_NE(grid, nullptr);
        QHeaderView *header = grid->horizontalHeader();
        // The last section is left out, so with three columns the widths of 0 and 1 are checked.
        for (int c = 0; c + 1 < header->count(); ++c) {
            const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
            EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(title)) << title.toStdString();
        }
        w->findChild<QPushButton *>("btnCancelar")->click();
    });
    EXPECT_FALSE(ui.lookup(nullptr, cds, "Tipo de Depreciação|"));
}

TEST(QtInteraction, NoticeShowsBesideTheControlWithoutADialog)
{
    QLineEdit edit;
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    QtInteraction ui;
    ui.notice(&edit, QStringLiteral("Este campo aceita apenas números."));
    // Checked right after the call: notice has returned without waiting for an answer, and only
    // the tool tip is up.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Este campo aceita apenas números."));
    // The tool tip is shared by the whole application, so it is taken down before another test
    // runs.
    QToolTip::hideText();
}
