// Grid over a data set: the model contract, the current row both ways, in-place editing.
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/ui/TDBGrid.h"
#include "support/ScriptedInteraction.h"
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace qvl;

namespace {

// Puts a grid over five records and checks that each side follows the other: moves, edits and
// deletes in the data set must show in the grid's model, and moves and typing in the grid must
// reach the data set. Record i has code i and value i * 1000.5, and HIDDEN is invisible and gets
// no column. Model rows count from 0 and RecNo from 1, so row 3 is record 4. The grid is bound and
// shown last, when the data is complete and the cursor is on the first record.
struct GridFixture : ::testing::Test {
    TClientDataSet cds;
    TDataSource src;
    TDBGrid grid;

    void SetUp() override
    {
        cds.AddField("CODE", FieldType::String, 4)->SetDisplayLabel("Código");
        cds.AddField("VAL", FieldType::Float)->SetDisplayFormat("#,##0.00");
        cds.AddField("HIDDEN", FieldType::String, 3)->SetVisible(false);
        cds.CreateDataSet();
        for (int i = 1; i <= 5; ++i) {
            cds.Append();
            cds.FieldByName("CODE")->SetAsString(QString::number(i));
            cds.FieldByName("VAL")->SetAsFloat(i * 1000.5);
            cds.Post();
        }
        cds.MergeChangeLog();
        cds.First();
        src.SetDataSet(&cds);
        grid.setDataSource(&src);
        grid.resize(400, 300);
        grid.show();
    }
};

TEST_F(GridFixture, ModelPassesTheTesterThroughLoadsEditsAndDeletes)
{
    // The tester follows the model's signals from here on, and in Fatal mode a change of rows that
    // is announced wrongly ends the run at that step.
    QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(grid.model()->rowCount(), 5);
    EXPECT_EQ(grid.model()->columnCount(), 2); // invisible field left out
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("Código"));
    // Row 1 is the second record: 2 * 1000.5 = 2001.
    EXPECT_EQ(grid.model()->index(1, 1).data().toString(), "2.001,00");
    cds.Edit();
    cds.FieldByName("VAL")->SetAsFloat(1);
    EXPECT_EQ(grid.model()->index(0, 1).data().toString(), "1,00"); // edit buffer shown
    cds.Post();
    cds.Last();
    cds.Delete();
    EXPECT_EQ(grid.model()->rowCount(), 4);
    cds.Append();
    // The new record counts as a row before it is posted, and Cancel takes it away again.
    EXPECT_EQ(grid.model()->rowCount(), 5);
    cds.Cancel();
    cds.Close();
    EXPECT_EQ(grid.model()->rowCount(), 0);
}

TEST_F(GridFixture, CurrentRowFollowsTheDataSetBothWays)
{
    int scrolls = 0;
    cds.AfterScroll = [&](TDataSet &) { ++scrolls; };
    cds.SetRecNo(4);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    grid.setCurrentIndex(grid.model()->index(1, 1));
    EXPECT_EQ(cds.RecNo(), 2);
    // One scroll for each of the two moves; a grid that sent a move back to the data set could
    // raise the count.
    EXPECT_EQ(scrolls, 2);
    EXPECT_EQ(grid.SelectedField()->FieldName(), "VAL");
}

TEST_F(GridFixture, ColumnsFromTextsAndEnterExitEvents)
{
    // Each text gives field, title, width and an optional ellipsis mark, split by bars. The order
    // of the texts is the order of the columns, so VAL is now column 0.
    grid.setColumnList({"VAL|Valor|80", "CODE||50|ellipsis"});
    ASSERT_EQ(grid.Columns().size(), 2);
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), "Valor");
    EXPECT_EQ(grid.columnWidth(0), 80);
    EXPECT_TRUE(grid.Columns()[1].ellipsis);
    std::vector<std::string> log;
    grid.OnColExit = [&] { log.push_back("exit"); };
    grid.OnColEnter = [&] { log.push_back("enter:" + grid.SelectedField()->FieldName().toStdString()); };
    grid.setCurrentIndex(grid.model()->index(0, 1));
    grid.setCurrentIndex(grid.model()->index(2, 1)); // another row, same column
    grid.setCurrentIndex(grid.model()->index(2, 0));
    // The move to another row within CODE adds nothing: the events are about columns only.
    EXPECT_EQ(log, (std::vector<std::string>{"exit", "enter:CODE", "exit", "enter:VAL"}));
}

TEST_F(GridFixture, TypingInACellEditsTheRecordThroughTheField)
{
    grid.setColumnList({"CODE"});
    grid.setFocus();
    grid.setCurrentIndex(grid.model()->index(2, 0));
    QString seen;
    grid.OnKeyPress = [&](QChar &k) {
        if (k == u'x')
            k = QChar(0);
        // Runs before the key is inserted, so at the "8" the editor still holds "7".
        seen = grid.EditorText();
    };
    // The first key opens the editor and becomes its text, replacing the "3" of this record.
    QTest::keyClicks(&grid, "7");
    ASSERT_TRUE(grid.EditorMode());
    EXPECT_EQ(cds.State(), DataSetState::Edit);
    auto *editor = grid.viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "x8");
    EXPECT_EQ(grid.EditorText(), "78");
    EXPECT_EQ(seen, "7");                            // the editor's text as the key comes in
    grid.setCurrentIndex(grid.model()->index(3, 0)); // leaving the row writes and posts
    EXPECT_EQ(cds.State(), DataSetState::Browse);
    // Goes back to the third record to see that the text was stored there and not in the row moved
    // to.
    cds.SetRecNo(3);
    EXPECT_EQ(cds.FieldByName("CODE")->AsString(), "78");
}

// The edit button of an ellipsis column (its click or Ctrl+Enter) runs OnEditButtonClick
// with the typed text readable; other columns have none. A post from code takes the text
// still in the editor.
TEST_F(GridFixture, EditButtonOfEllipsisColumnsAndPostTakesTheEditorText)
{
    grid.setColumnList({"CODE||50|ellipsis", "VAL"});
    grid.setFocus();
    grid.setCurrentIndex(grid.model()->index(1, 0));
    std::vector<QString> clicks;
    grid.OnEditButtonClick = [&] { clicks.push_back(grid.EditorText()); };
    QTest::keyClicks(&grid, "4");
    auto *editor = grid.viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->actions().size(), 1);
    // Triggering the action equals a click on the button; Ctrl+Enter must take the same way, with
    // the same text readable.
    editor->actions()[0]->trigger();
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicks, (std::vector<QString>{"4", "4"}));

    cds.Post();
    EXPECT_EQ(cds.FieldByName("CODE")->AsString(), "4");

    grid.setCurrentIndex(grid.model()->index(1, 1));
    // VAL has no button, so the shortcut leaves the count at two.
    QTest::keyClick(&grid, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicks.size(), 2u);
}

// Three text columns typed as a clerk does: a cell, Tab, the next. A closed editor waits for
// its deletion until the event loop runs; both orders are checked.
struct TabCase {
    const char *name;
    bool deleteClosedEditors; // the loop ran between the keys
};

class GridTabbing : public ::testing::TestWithParam<TabCase> {
protected:
    TClientDataSet cds;
    TDataSource src;
    TDBGrid grid;
    std::vector<QString> exits; // EditorText seen by each column exit, after its updateRecord

    void SetUp() override
    {
        for (const char *name : {"A", "B", "C"})
            cds.AddField(name, FieldType::String, 10);
        cds.CreateDataSet();
        cds.Append();
        cds.FieldByName("A")->SetAsString("old");
        cds.Post();
        cds.MergeChangeLog();
        src.SetDataSet(&cds);
        grid.setDataSource(&src);
        // As the screens' handlers do: the exit of a column writes what is being typed.
        grid.OnColExit = [this] {
            grid.updateRecord();
            exits.push_back(grid.EditorText());
        };
        grid.resize(400, 200);
        grid.show();
        grid.setFocus();
        grid.setCurrentIndex(grid.model()->index(0, 0));
    }
    void settle()
    {
        if (GetParam().deleteClosedEditors)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QLineEdit *openEditor() const
    {
        for (QLineEdit *ed : grid.viewport()->findChildren<QLineEdit *>())
            if (!ed->isHidden())
                return ed;
        return nullptr;
    }
    // Types into the current cell (the first key opens its editor).
    void type(const QString &text)
    {
        for (QChar c : text) {
            QWidget *to = openEditor() ? static_cast<QWidget *>(openEditor()) : &grid;
            QTest::keyClick(to, c.toLatin1());
            settle();
        }
    }
    void tab()
    {
        QWidget *to = openEditor() ? static_cast<QWidget *>(openEditor()) : &grid;
        QTest::keyClick(to, Qt::Key_Tab);
        settle();
    }
    QString value(const char *field) const { return cds.FieldByName(field)->AsString(); }
};

TEST_P(GridTabbing, EachTypedTextLandsInItsOwnColumn)
{
    type("12");
    tab();
    EXPECT_EQ(grid.SelectedField()->FieldName(), "B");
    EXPECT_EQ(grid.EditorText(), "") << "the next, empty cell shows nothing typed";
    EXPECT_EQ(exits, std::vector<QString>{""}) << "the exit saw the text already in its field";
    EXPECT_EQ(value("A"), "12");
    EXPECT_EQ(value("B"), "");
    tab();
    type("34");
    EXPECT_EQ(grid.EditorText(), "34");
    cds.Post(); // from code, with the last cell still open
    EXPECT_EQ(value("A"), "12");
    EXPECT_EQ(value("B"), "");
    EXPECT_EQ(value("C"), "34") << "the post takes the open editor's text";
    EXPECT_FALSE(grid.EditorMode()) << "the post ends the cell's edit";
}

TEST_P(GridTabbing, ANewRowOrACancelLeavesNoTypedTextBehind)
{
    type("77");
    cds.Append(); // the open text is stored with the row it was typed in
    settle();
    EXPECT_EQ(cds.RecordCount(), 2);
    EXPECT_FALSE(grid.EditorMode());
    EXPECT_EQ(grid.EditorText(), "");
    cds.SetRecNo(1);
    EXPECT_EQ(value("A"), "77");

    grid.setCurrentIndex(grid.model()->index(0, 1));
    type("99");
    cds.Cancel();
    settle();
    EXPECT_FALSE(grid.EditorMode());
    EXPECT_EQ(grid.EditorText(), "");
    cds.Edit();
    cds.FieldByName("C")->SetAsString("x");
    cds.Post();
    EXPECT_EQ(value("B"), "") << "the cancelled text does not come back";
    EXPECT_EQ(value("C"), "x");
}

INSTANTIATE_TEST_SUITE_P(Loop, GridTabbing,
                         ::testing::Values(TabCase{"EditorsDeletedBetweenKeys", true},
                                           TabCase{"EditorsStillWaiting", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(GridFixture, RowSelectGridDoesNotEdit)
{
    // The list has dgRowSelect and no dgEditing. Reading the options back must give the same names
    // in the same order.
    grid.setOptions("dgTitles,dgColumnResize,dgColLines,dgRowLines,dgTabs,dgRowSelect,dgConfirmDelete,dgCancelOnExit");
    EXPECT_EQ(grid.optionsText(),
              "dgTitles,dgColumnResize,dgColLines,dgRowLines,dgTabs,dgRowSelect,dgConfirmDelete,dgCancelOnExit");
    grid.setFocus();
    QTest::keyClicks(&grid, "9");
    EXPECT_FALSE(grid.EditorMode());
    EXPECT_EQ(cds.State(), DataSetState::Browse);
}

TEST_F(GridFixture, DrawHookSeesTheRowBeingPainted)
{
    std::set<QString> drawn;
    grid.OnDrawColumnCell = [&](QPainter &, const QRect &, const TColumn &col, TField *f, int row, TGridDrawState) {
        // Reads the code through the row handed to the hook; the set absorbs cells painted more
        // than once.
        if (col.fieldName == "CODE" && f)
            drawn.insert(grid.CellText(row, "CODE"));
    };
    // Paints the grid into a pixmap right away, so the hook has run before the check.
    grid.grab();
    // Seeing the first and the last code shows that the row changes with the painting and is not
    // just the current record.
    EXPECT_TRUE(drawn.count("1") && drawn.count("5"));
}

} // namespace

namespace {

// F2 in a coded (ellipsis) cell opens its lookup as in a coded edit, whether the cell is
// being typed in or not; elsewhere it keeps opening the cell's editor.
TEST_F(GridFixture, LookupKeyInACodedCellRunsItsLookup)
{
    grid.setColumnList({"CODE||50|ellipsis", "VAL"});
    grid.setFocus();
    int lookups = 0;
    grid.OnEditButtonClick = [&] { ++lookups; };
    grid.setCurrentIndex(grid.model()->index(1, 0));
    QTest::keyClick(&grid, Qt::Key_F2);
    EXPECT_EQ(lookups, 1);
    QTest::keyClicks(&grid, "4");
    auto *editor = grid.viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_F2);
    EXPECT_EQ(lookups, 2);
    EXPECT_EQ(grid.EditorText(), "4") << "the typed code stays for the lookup to read";
    cds.Cancel();

    grid.setCurrentIndex(grid.model()->index(1, 1));
    QTest::keyClick(&grid, Qt::Key_F2);
    EXPECT_EQ(lookups, 2);
    EXPECT_TRUE(grid.EditorMode());
}

// The grid's own Ctrl+Delete deletes only where no enclosing screen binds the key to a
// command: there the command decides, and a disabled one deletes nothing.
TEST_F(GridFixture, CtrlDeleteIsTheScreensCommandWhereTheScreenHasOne)
{
    ScriptedInteraction ui;
    QWidget screen;
    grid.setParent(&screen);
    QAction excluir(QStringLiteral("Excluir"));
    excluir.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    excluir.setShortcutContext(Qt::WidgetWithChildrenShortcut);
    int commands = 0;
    QObject::connect(&excluir, &QAction::triggered, [&commands] { ++commands; });
    screen.addAction(&excluir);
    screen.show();
    QApplication::setActiveWindow(&screen);
    grid.setFocus();
    QCoreApplication::processEvents();
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        excluir.setEnabled(enabled);
        QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(commands, enabled ? 1 : 0);
        EXPECT_EQ(cds.RecordCount(), 5);
        EXPECT_TRUE(ui.messages().isEmpty());
    }
    // Without the screen's command the grid asks and deletes.
    screen.removeAction(&excluir);
    ui.answerMessage(mrYes);
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(cds.RecordCount(), 4);
    grid.setParent(nullptr);
}

} // namespace
