// Data-aware edits: the order of field write and OnExit, AutoEdit, OnChange, key filters,
// masks and the display / edit texts.
#include "qvl/core/Abort.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/services/Consiste.h"
#include "qvl/ui/TDBDateEditPlus.h"
#include "qvl/ui/TDBEdit.h"
#include "qvl/ui/TDBMemo.h"
#include "qvl/ui/TDateEditPlus.h"
#include "qvl/ui/TEdit.h"
#include "qvl/ui/TMaskEdit.h"
#include "support/ScriptedInteraction.h"
#include <QDialog>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace qvl;

namespace {

// Drives bound edits with simulated keys and focus moves and checks when the typed text reaches
// the field. Typing puts the record in edit but leaves the field as it was; a move to another
// control of the window, or a post, writes the text, and an exit handler runs after that write.
// The fixture shows two bound edits and a plain one over the records "01" / 1234.5 and "02" / 7.
// Since all this hangs on keyboard focus, SetUp finishes only once the window is active. The mask
// tests and the unbound date test build their own widgets and need no data.
struct EditFixture : ::testing::Test {
    QWidget window;
    TClientDataSet cds;
    TDataSource src;
    TDBEdit *code = new TDBEdit(&window);
    TDBEdit *value = new TDBEdit(&window);
    TEdit *plain = new TEdit(&window);
    std::vector<QString> log;

    void SetUp() override
    {
        auto *lay = new QVBoxLayout(&window);
        for (QWidget *w : std::initializer_list<QWidget *>{code, value, plain})
            lay->addWidget(w);
        code->setObjectName("dbeCode");
        cds.AddField("CODE", FieldType::String, 4);
        cds.AddField("VAL", FieldType::Float)->SetDisplayFormat("#,##0.00");
        cds.AddField("DT", FieldType::DateTime);
        cds.CreateDataSet();
        addRow("01", 1234.5);
        addRow("02", 7);
        cds.MergeChangeLog();
        cds.First();
        src.SetDataSet(&cds);
        code->setDataField("CODE");
        value->setDataField("VAL");
        code->setDataSource(&src);
        value->setDataSource(&src);
        window.show();
        window.activateWindow();
        // Focus reaches a widget only in an active window. A fatal failure here makes googletest
        // skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void addRow(const char *c, double v)
    {
        cds.Append();
        cds.FieldByName("CODE")->SetAsString(c);
        cds.FieldByName("VAL")->SetAsFloat(v);
        cds.Post();
    }
    // Enters the widget as the Tab key would, which makes a line edit select all its text, and
    // then runs the pending events so the effects of the move are in place on return.
    void focus(QWidget *w)
    {
        w->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }
};

TEST_F(EditFixture, WritesFieldBeforeExitHandlerAndOnlyOnMovesInsideTheWindow)
{
    code->OnExit = [&] { log.push_back("exit:" + cds.FieldByName("CODE")->AsString()); };
    focus(code);
    code->selectAll();
    QTest::keyClicks(code, "9");
    EXPECT_EQ(cds.State(), DataSetState::Edit);           // AutoEdit on typing
    EXPECT_EQ(cds.FieldByName("CODE")->AsString(), "01"); // not yet written

    // A dialog taking the focus is no exit: nothing written, no handler.
    QDialog dlg(&window);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    EXPECT_TRUE(log.empty());
    dlg.close();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // This reason stands for the window coming back, not for the user entering the edit, so the
    // "9" is still waiting to be written.
    code->setFocus(Qt::ActiveWindowFocusReason);

    focus(value);
    // A single entry shows that the trip to the dialog left no trace, and "exit:9" that the field
    // had its new value before the handler ran.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "exit:9");
}

TEST_F(EditFixture, TypingWithoutAutoEditIsRefused)
{
    src.SetAutoEdit(false);
    focus(code);
    // The key is dropped as a whole: it neither opens the record nor appears in the edit.
    QTest::keyClicks(code, "x");
    EXPECT_EQ(cds.State(), DataSetState::Browse);
    EXPECT_EQ(code->text(), "01");
}

TEST_F(EditFixture, OnChangeFiresForLoadedAndTypedTextButNotForTheFocusSwap)
{
    std::vector<QString> seen;
    code->OnChange = [&] { seen.push_back(code->text()); };
    value->OnChange = [&] { seen.push_back("v:" + value->text()); };
    cds.Next(); // loaded from the data
    ASSERT_EQ(seen.size(), 2u);
    // Both edits reload on the move, the code edit first; the value arrives as display text.
    EXPECT_EQ(seen[0] + seen[1], "02v:7,00");
    seen.clear();
    focus(value); // "7,00" → "7": a swap, not a change
    EXPECT_TRUE(seen.empty());
    QTest::keyClicks(value, "5");
    ASSERT_EQ(seen.size(), 1u);
    // Had the old text not been selected, the 5 would have joined the 7 instead of replacing it.
    EXPECT_EQ(seen[0], "v:5"); // entered by Tab: all selected
}

TEST_F(EditFixture, DisplayTextWhileUnfocusedEditTextWhileFocused)
{
    EXPECT_EQ(value->text(), "1.234,50");
    focus(value);
    EXPECT_EQ(value->text(), "1234,5");
    value->selectAll();
    QTest::keyClicks(value, "2,5");
    focus(code);
    EXPECT_DOUBLE_EQ(cds.FieldByName("VAL")->AsFloat(), 2.5);
    EXPECT_EQ(value->text(), "2,50");
}

TEST_F(EditFixture, KeyPressCanDiscardOrReplaceAKey)
{
    // The key comes by reference: a null character discards it, another character takes its place.
    // "a1b2" thus gives A, nothing, B, nothing.
    code->OnKeyPress = [](QChar &k) {
        if (k.isDigit())
            k = QChar(0);
        else
            k = k.toUpper();
    };
    focus(code);
    code->selectAll();
    QTest::keyClicks(code, "a1b2");
    EXPECT_EQ(code->text(), "AB");
}

TEST_F(EditFixture, RefusedValueKeepsFocusAndSkipsExit)
{
    ScriptedInteraction ui;
    bool exited = false;
    value->OnExit = [&] { exited = true; };
    focus(value);
    value->selectAll();
    // Every character is one a number is written with (letters are refused as typed); the
    // whole is no number.
    QTest::keyClicks(value, "1,2,3");
    focus(code);
    QTest::qWait(20);
    EXPECT_FALSE(exited);
    EXPECT_EQ(ui.count(MsgType::Error), 1);
    EXPECT_TRUE(value->hasFocus());
}

TEST_F(EditFixture, ProgramTextIntoAnEditedRecordIsStoredAtOnce)
{
    // The focus is kept elsewhere, so the text set from code cannot count as typing and no exit
    // from the code edit could write it.
    focus(plain);
    cds.Edit();
    code->setText("77");
    EXPECT_EQ(cds.FieldByName("CODE")->AsString(), "77");
    EXPECT_EQ(code->text(), "77");
}

TEST_F(EditFixture, EditLimitCutsTypingButNotTheShownValue)
{
    code->setMaxLength(2);
    focus(code);
    // Drops the selection made by the Tab entry. Otherwise the keys would replace "01" and the
    // limit of 2 would not be what stops them.
    code->setCursorPosition(2);
    QTest::keyClicks(code, "345");
    EXPECT_EQ(code->text(), "01");
    cds.Edit();
    cds.FieldByName("VAL")->SetAsFloat(123456789.5);
    value->setMaxLength(9);
    EXPECT_EQ(value->text(), "123.456.789,50"); // longer than the limit, still whole
}

struct MaskCase {
    // Three parts split by semicolons: the mask, 1 or 0 for keeping the literals in Text() or not,
    // and the character shown in empty slots.
    const char *mask;
    const char *typed;
    const char *text;     // Text(): what the mask keeps
    const char *editText; // what the user sees
};

class MaskEditTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskEditTest, TypedTextThroughMask)
{
    const MaskCase &c = GetParam();
    QWidget w;
    auto *ed = new TMaskEdit(&w);
    ed->setEditMask(c.mask);
    w.show();
    ed->setFocus();
    // Starts at the first slot, so the keys fill the mask from the left.
    ed->setCursorPosition(0);
    QTest::keyClicks(ed, c.typed);
    EXPECT_EQ(ed->Text(), QString::fromUtf8(c.text));
    EXPECT_EQ(ed->EditText(), QString::fromUtf8(c.editText));
}

// With literals kept, "123456" gives "123.456.   -": empty slots between literals come back as
// spaces, those at the end are cut, and the underscores are seen only in EditText().
INSTANTIATE_TEST_SUITE_P(Masks, MaskEditTest,
                         ::testing::Values(MaskCase{"!99/99/0000;1;_", "31012024", "31/01/2024", "31/01/2024"},
                                           MaskCase{"99;0; ", "7", "7", "7 "},
                                           MaskCase{"999.999.999-99;0; ", "12345678901", "12345678901",
                                                    "123.456.789-01"},
                                           MaskCase{"999.999.999-99;1;_", "123456", "123.456.   -", "123.456.___-__"},
                                           MaskCase{"99;0; ", "a1", "1", "1 "})); // letters do not fit a digit slot

TEST(DateEdit, InvalidDateIsReportedAndAborts)
{
    ScriptedInteraction ui;
    QWidget w;
    auto *d = new TDateEditPlus(&w);
    d->SetDate(QDate(2024, 2, 29));
    EXPECT_EQ(d->GetDate(), QDate(2024, 2, 29));
    // An empty edit stands for no date, and GetDate returns a null one.
    d->setText("");
    EXPECT_TRUE(d->GetDate().isNull());
    d->setText("31022024");
    // The digits read as 31 February, a day that does not exist. IsValidDate only answers, while
    // CheckValidDate shows the message and throws.
    EXPECT_FALSE(d->IsValidDate());
    EXPECT_THROW(d->CheckValidDate(), EAbort);
    EXPECT_EQ(ui.lastMessage(), QString::fromUtf8("Data inválida."));
}

TEST_F(EditFixture, BoundDateEditWritesThroughTheField)
{
    auto *dt = new TDBDateEditPlus(&window);
    dt->setDataField("DT");
    dt->setDataSource(&src);
    window.layout()->addWidget(dt);
    // The window is already on screen, so a control added now is shown by hand before it can take
    // the focus.
    dt->show();
    focus(dt);
    dt->setCursorPosition(0);
    ASSERT_TRUE(dt->hasFocus());
    QTest::keyClicks(dt, "05032024");
    EXPECT_EQ(dt->displayText(), "05/03/2024");
    // Leaving the edit is what stores the date in the field.
    focus(code);
    EXPECT_EQ(cds.FieldByName("DT")->AsDateTime().date(), QDate(2024, 3, 5));
    EXPECT_EQ(dt->GetDate(), QDate(2024, 3, 5));
}

} // namespace

// A screen that saves from code (a menu handler, a shortcut) while the user is still in the
// edit: the typed text must reach the record, also when a scroll posts it implicitly.
TEST_F(EditFixture, PostFromCodeStoresTheTextStillBeingTyped)
{
    std::vector<QString> posted;
    // Notes what the field holds when the handler runs: "55" means the pending text was written
    // before BeforePost.
    cds.BeforePost = [&](TDataSet &ds) { posted.push_back(ds.FieldByName("CODE")->AsString()); };
    focus(code);
    code->selectAll();
    QTest::keyClicks(code, "55");
    cds.Post();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], "55");
    EXPECT_EQ(cds.FieldByName("CODE")->AsString(), "55");
    EXPECT_EQ(code->text(), "55");

    code->selectAll();
    QTest::keyClicks(code, "66");
    cds.Next(); // the pending edit is posted, not dropped
    cds.First();
    EXPECT_EQ(cds.FieldByName("CODE")->AsString(), "66");
    // Both posts changed the same record, so they add up to one change.
    EXPECT_EQ(cds.ChangeCount(), 1);

    // A value the field refuses stops the post: the record stays in edit with the text.
    focus(value);
    value->selectAll();
    // Two commas make no number, so Post throws and the text stays for the user to correct.
    QTest::keyClicks(value, "1,2,3");
    EXPECT_THROW(cds.Post(), EDatabaseError);
    EXPECT_EQ(cds.State(), DataSetState::Edit);
    EXPECT_EQ(value->text(), "1,2,3");
}

// The memo follows the edit's rules: AutoEdit on typing, OnChange per change, the text in
// the field before OnExit, the field's size as the limit, pending text taken by a Post.
// Exit handlers that refuse an empty control take the focus back; the control the Tab was
// handing it to never had it, so its own refusal must not run (they would take the focus from
// each other until the stack ran out). Edits, memos and the plain controls alike.
TEST_F(EditFixture, AnExitThatTakesTheFocusBackDoesNotRunTheExitOfTheControlPassedThrough)
{
    auto *memo = new TDBMemo(&window);
    window.layout()->addWidget(memo);
    const struct {
        const char *name;
        QWidget *first, *second;
    } pairs[] = {{"edit to edit", plain, code}, {"edit to memo", plain, memo}, {"memo to edit", memo, plain}};
    for (const auto &pair : pairs) {
        SCOPED_TRACE(pair.name);
        ScriptedInteraction ui;
        std::vector<QString> exits;
        focus(pair.first);
        for (QWidget *w : {pair.first, pair.second}) {
            auto *control = dynamic_cast<TControl *>(w);
            control->OnExit = [this, &exits, memo, w] {
                exits.push_back(w == plain ? "plain" : w == memo ? "memo" : "code");
                w->setFocus(Qt::OtherFocusReason);
                Consiste::MensErro(QStringLiteral("Campo deve ser informado."), true);
            };
        }
        pair.second->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        EXPECT_EQ(exits.size(), 1u);
        EXPECT_EQ(ui.count(MsgType::Error), 1);
        EXPECT_TRUE(pair.first->hasFocus());
        for (QWidget *w : {pair.first, pair.second})
            dynamic_cast<TControl *>(w)->OnExit = nullptr;
        focus(value);
    }
}

// The memo follows the edit's rules: AutoEdit on typing, OnChange per change, the text in
// the field before OnExit, the field's size as the limit, pending text taken by a Post.
TEST_F(EditFixture, MemoWritesBeforeExitAndKeepsToTheFieldSize)
{
    auto *memo = new TDBMemo(&window);
    window.layout()->addWidget(memo);
    memo->setDataField("CODE");
    memo->setDataSource(&src);
    EXPECT_EQ(memo->toPlainText(), "01");
    int changes = 0;
    memo->OnChange = [&] { ++changes; };
    memo->OnExit = [&] { log.push_back("exit:" + cds.FieldByName("CODE")->AsString()); };
    focus(memo);
    memo->selectAll();
    // CODE has size 4: the first key replaces the selected "01", "e" and "f" are refused, and
    // OnChange fires once for each of the four accepted letters.
    QTest::keyClicks(memo, "abcdef");
    EXPECT_EQ(cds.State(), DataSetState::Edit);
    EXPECT_EQ(memo->toPlainText(), "abcd");
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(cds.FieldByName("CODE")->AsString(), "01");
    focus(code);
    EXPECT_EQ(log, (std::vector<QString>{"exit:abcd"}));

    focus(memo);
    memo->selectAll();
    QTest::keyClicks(memo, "zz");
    // The memo still has the focus here, so the post itself has to fetch "zz".
    cds.Post();
    EXPECT_EQ(cds.FieldByName("CODE")->AsString(), "zz");
    EXPECT_EQ(cds.State(), DataSetState::Browse);
    cds.Next();
    EXPECT_EQ(memo->toPlainText(), "02");
}
