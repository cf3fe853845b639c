// Plain and bound controls: colours and tags, check box values, combo codes, page control
// veto, lookup button flow.
#include "qvl/core/Abort.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/ui/TBtnPesquisa.h"
#include "qvl/ui/TDBCheckBox.h"
#include "qvl/ui/TDBComboBox.h"
#include "qvl/ui/TDBEdit.h"
#include "qvl/ui/TDBNavigator.h"
#include "qvl/ui/TDBText.h"
#include "qvl/ui/TEDBImage.h"
#include "qvl/ui/TEdit.h"
#include "qvl/ui/TGroupBox.h"
#include "qvl/ui/TPageControl.h"
#include "qvl/ui/TPanel.h"
#include "qvl/ui/TTabSheet.h"
#include "support/ScriptedInteraction.h"
#include <QBuffer>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qvl;

namespace {

// Three records with FLAG "S", "N" and "X", the last being neither value of a default check box;
// CODE and FOTO stay empty. Tests start on the first record in browse state, with src already
// attached and AutoEdit as the data source sets it by default.
struct FlagFixture : ::testing::Test {
    TClientDataSet cds;
    // Declared after cds, so it is destroyed first and never outlives the data set it points to.
    TDataSource src;
    void SetUp() override
    {
        cds.AddField("FLAG", FieldType::String, 1);
        cds.AddField("CODE", FieldType::String, 2);
        cds.AddField("FOTO", FieldType::Blob);
        cds.CreateDataSet();
        for (const char *f : {"S", "N", "X"}) {
            cds.Append();
            cds.FieldByName("FLAG")->SetAsString(f);
            cds.Post();
        }
        cds.MergeChangeLog();
        // Appending leaves the last record current; the tests count on starting at "S".
        cds.First();
        src.SetDataSet(&cds);
    }
};

TEST(Controls, ColourAndTagReadBack)
{
    QWidget root;
    auto *edit = new TEdit(&root);
    auto *dbe = new TDBEdit(&root);
    auto *panel = new TPanel(&root);
    auto *box = new TGroupBox(&root);
    QWidget *plainQt = new QWidget(&root);
    struct Case {
        QWidget *w;
        TControl *c;
        const char *color;
        int tag;
    };
    for (const Case &k : {Case{edit, edit, "clBtnFace", 99}, Case{dbe, dbe, "clInfoBk", 1},
                          Case{panel, panel, "clWindow", 0}, Case{box, box, "clBtnFace", 7}}) {
        // Set by name through the Qt property system, so the test also covers the property names a
        // form relies on.
        k.w->setProperty("color", k.color); // as a .ui sets it
        k.w->setProperty("tag", k.tag);
        EXPECT_EQ(colorOf(k.w), k.color);
        EXPECT_EQ(tagOf(k.w), k.tag);
        // The colour name has to reach the palette's Base role, the background of text entry
        // widgets, and not just be stored as a string.
        EXPECT_EQ(k.w->palette().color(QPalette::Base), colorValue(k.color));
    }
    edit->setEnabled(false); // the colour stays visible on a disabled display field
    EXPECT_EQ(edit->palette().color(QPalette::Disabled, QPalette::Base), colorValue("clBtnFace"));
    // A widget that is no qvl control gives neutral answers, an empty name and tag 0, so callers
    // may pass any QWidget.
    EXPECT_EQ(colorOf(plainQt), "");
    EXPECT_EQ(tagOf(plainQt), 0);
}

TEST_F(FlagFixture, CheckBoxStoresItsValuesAndPutsTheRecordInEdit)
{
    TDBCheckBox chk;
    chk.setDataField("FLAG");
    chk.setDataSource(&src);
    chk.show();
    EXPECT_TRUE(chk.isChecked()); // "S"
    int clicks = 0;
    // Attached after binding, so loading "S" into the box cannot be counted as a click.
    chk.OnClick = [&] { ++clicks; };
    // One click does three things: it puts the browsing record into edit, writes the unchecked
    // value "N" into the field and calls OnClick once.
    QTest::mouseClick(&chk, Qt::LeftButton);
    EXPECT_EQ(cds.State(), DataSetState::Edit);
    EXPECT_EQ(cds.FieldByName("FLAG")->AsString(), "N");
    EXPECT_FALSE(chk.isChecked());
    EXPECT_EQ(clicks, 1);
    // Back to browse state, which the AutoEdit check at the end needs as its starting point.
    cds.Post();
    cds.SetRecNo(3);
    EXPECT_FALSE(chk.isChecked()); // "X" is neither value
    // Changing the checked value compares the current field again at once: "X" now equals it, so
    // the box turns checked without any move in the data set.
    chk.setValueChecked("X");
    EXPECT_TRUE(chk.isChecked());
    src.SetAutoEdit(false);
    QTest::mouseClick(&chk, Qt::LeftButton); // browsing, no AutoEdit: no change
    EXPECT_TRUE(chk.isChecked());
    EXPECT_EQ(cds.State(), DataSetState::Browse);
}

TEST_F(FlagFixture, ComboStoresTheCodeOfTheItem)
{
    TDBComboBox combo;
    combo.setItems({"01 - Edificações", "02 - Instalações", "99 - Outros"});
    combo.setDataField("CODE");
    combo.setDataSource(&src);
    EXPECT_EQ(combo.currentText(), ""); // empty value: nothing shown
    // SelectCode is called from code here, so the test opens the record for editing itself.
    cds.Edit();
    EXPECT_TRUE(combo.SelectCode("99"));
    // The field takes only the code in front of the item, "99", which fits its size of 2; the
    // description stays in the list.
    EXPECT_EQ(cds.FieldByName("CODE")->AsString(), "99");
    EXPECT_EQ(combo.currentText(), "99 - Outros");
    // The other direction: a write to the field moves the combo to the matching item.
    cds.FieldByName("CODE")->SetAsString("02");
    EXPECT_EQ(combo.CurrentCode(), "02");
    // An unknown code is refused with false and also drops the selection, so the former "02" does
    // not stay shown.
    EXPECT_FALSE(combo.SelectCode("55"));
    EXPECT_EQ(combo.currentIndex(), -1);
}

// Typing picks as in every list: the code (keys in quick succession narrow it), else the
// description's first letter without case or accents; one key again steps on. A pick by
// key is the user's choice: the browsing record goes into edit and takes the code.
TEST_F(FlagFixture, TypingInAComboPicksByCodeOrDescription)
{
    // Item indexes used by startAt: 0 is code 01, 1 is 09, 2 is 10, 3 is 11 and 4 is 99. For "cc"
    // the first key lands on 09 and the second steps to 10. From 11 a single "c" passes 99 and 01,
    // whose descriptions start with other letters, and wraps to 09. For "1g" the 1 picks 10, no
    // item matches both keys, so the g is taken as a new search and finds Géneros.
    const struct {
        const char *name;
        int startAt;       // -1: nothing chosen yet
        const char *typed; // typed in one go
        const char *shown;
    } cases[] = {
        {"a whole code", -1, "10", "10 - Crédito Aplicado"},
        {"a code's first key", -1, "9", "99 - Sem Geração"},
        {"a code sharing its first key", 2, "11", "11 - Crédito com Base"},
        {"the description's letter", -1, "s", "99 - Sem Geração"},
        {"a description with an accent", -1, "ge", "01 - Géneros"},
        {"the same key again steps on", -1, "cc", "10 - Crédito Aplicado"},
        {"the same key wraps round", 3, "c", "09 - Crédito com Encargos"},
        {"a key that narrows to nothing starts over", -1, "1g", "01 - Géneros"},
        {"nothing matches", 2, "z", "10 - Crédito Aplicado"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new combo for each case, so keys typed in one case cannot narrow the search of the
        // next.
        TDBComboBox combo;
        combo.setItems({"01 - Géneros", "09 - Crédito com Encargos", "10 - Crédito Aplicado", "11 - Crédito com Base",
                        "99 - Sem Geração"});
        combo.setDataField("CODE");
        combo.setDataSource(&src);
        cds.First();
        if (c.startAt >= 0) {
            // The starting choice is stored and posted, so the keys meet a browsing record and any
            // later edit state comes from them.
            cds.Edit();
            combo.SelectCode(TDBComboBox::codeOf(combo.itemText(c.startAt)));
            cds.Post();
        }
        int chosen = 0;
        // Connected after the starting choice, so only picks made by key are counted.
        QObject::connect(&combo, &QComboBox::activated, [&chosen] { ++chosen; });
        combo.show();
        QTest::keyClicks(&combo, QString::fromUtf8(c.typed));
        EXPECT_EQ(combo.currentText(), QString::fromUtf8(c.shown));
        // With nothing chosen at the start, every case ends in a pick. Otherwise a pick shows as a
        // changed index: "z" from index 2 stays there, so no signal is expected and the record
        // must still be browsing.
        const bool moved = c.startAt < 0 || combo.currentIndex() != c.startAt;
        EXPECT_EQ(chosen > 0, moved);
        EXPECT_EQ(cds.State(), moved ? DataSetState::Edit : DataSetState::Browse);
        EXPECT_EQ(cds.FieldByName("CODE")->AsString(), TDBComboBox::codeOf(QString::fromUtf8(c.shown)));
        // Drops the key's pick, then clears and posts CODE, because cases with a starting item
        // have posted a code that the next case would otherwise begin with.
        cds.Cancel();
        cds.Edit();
        cds.FieldByName("CODE")->Clear();
        cds.Post();
    }
}

TEST_F(FlagFixture, ComboOfAFieldWithTextHandlersShowsAndTakesWholeTexts)
{
    // Items without a code of their own: the field's handlers convert.
    TField *f = cds.FieldByName("CODE");
    // The position in this list is the code: "Integral" at 1 stands for "01" and "12 Meses" at 2
    // for "02". The empty text at 0 stands for no value.
    const QStringList texts{"", "Integral", "12 Meses"};
    // Reads the stored code through AsString, which these handlers leave unconverted, and turns it
    // into the text to show. Any other code gives an empty text.
    f->OnGetText = [&](TField &field, QString &text, bool) {
        text = field.AsString() == "01" ? texts[1] : field.AsString() == "02" ? texts[2] : QString();
    };
    f->OnSetText = [&](TField &field, const QString &text) {
        // indexOf gives -1 for an unknown text and 0 for the empty one; both clear the field.
        const int i = texts.indexOf(text);
        if (i <= 0)
            field.Clear();
        else
            field.SetAsString(QStringLiteral("0%1").arg(i));
    };
    TDBComboBox combo;
    combo.setItems(texts);
    combo.setDataField("CODE");
    combo.setDataSource(&src);
    cds.Edit();
    f->SetAsString("02");
    EXPECT_EQ(combo.currentText(), "12 Meses");
    // setCurrentIndex does not send activated, which Qt keeps for the user's choices, so the
    // signal is emitted by hand to get the field written.
    combo.setCurrentIndex(1);
    emit combo.activated(1); // the user's choice
    EXPECT_EQ(f->AsString(), "01");
    combo.setCurrentIndex(0);
    emit combo.activated(0);
    EXPECT_TRUE(f->IsNull());
    // OnGetText turns "07" into an empty text, and the list has an empty item at 0. The combo must
    // still show no selection, so that an unknown code is not taken for "no value".
    f->SetAsString("07"); // a code no text stands for
    EXPECT_EQ(combo.currentIndex(), -1);
    cds.Cancel();
    // The handlers hold references to locals of this test, while the field belongs to the fixture
    // and lives longer, so they are removed before the locals go.
    f->OnGetText = nullptr;
    f->OnSetText = nullptr;
}

TEST(Controls, PageControlVetoAndEnabledPages)
{
    QWidget w;
    auto *pgc = new TPageControl(&w);
    auto *a = new TTabSheet, *b = new TTabSheet, *c = new TTabSheet;
    pgc->addTab(a, "A");
    pgc->addTab(b, "B");
    pgc->addTab(c, "C");
    w.resize(400, 300);
    // Shown at a real size so that tabRect gives usable positions for the mouse clicks.
    w.show();
    int changes = 0;
    bool allow = false;
    pgc->OnChange = [&] { ++changes; };
    pgc->OnChanging = [&](bool &ok) { ok = allow; };
    // The veto is tried both ways, by a mouse click on tab 1 and by SetActivePage; a refused
    // change must not fire OnChange either.
    QTest::mouseClick(pgc->tabBar(), Qt::LeftButton, {}, pgc->tabBar()->tabRect(1).center());
    EXPECT_EQ(pgc->ActivePage(), a);
    EXPECT_FALSE(pgc->SetActivePage(c));
    EXPECT_EQ(changes, 0);
    allow = true;
    QTest::mouseClick(pgc->tabBar(), Qt::LeftButton, {}, pgc->tabBar()->tabRect(1).center());
    EXPECT_EQ(pgc->ActivePage(), b);
    EXPECT_EQ(changes, 1);
    // Abort leaves the handler by an exception; the page control has to absorb it and report false
    // instead of letting it through to the caller.
    pgc->OnChanging = [](bool &) { Abort(); }; // an abort refuses as well
    EXPECT_FALSE(pgc->SetActivePage(a));
    EXPECT_EQ(pgc->ActivePage(), b);
    // With the veto gone, only the disabled state can refuse the click on tab 2 further down.
    pgc->OnChanging = nullptr;

    // A plain QTabWidget moves to another page when the current tab is disabled; here the tab
    // turns disabled but the page must remain active.
    b->setEnabled(false); // the page in view stays in view
    EXPECT_EQ(pgc->ActivePage(), b);
    EXPECT_FALSE(pgc->isTabEnabled(1));
    c->setEnabled(false);
    QTest::mouseClick(pgc->tabBar(), Qt::LeftButton, {}, pgc->tabBar()->tabRect(2).center());
    EXPECT_EQ(pgc->ActivePage(), b);
    c->setEnabled(true);
    EXPECT_TRUE(pgc->isTabEnabled(2));
    // The sheet's caption has to be passed on to the tab that shows it.
    c->setCaption("Nova");
    EXPECT_EQ(pgc->tabText(2), "Nova");
}

TEST_F(FlagFixture, LookupButtonRunsBeforeLookupAfter)
{
    ScriptedInteraction ui;
    TClientDataSet list;
    list.AddField("CODE", FieldType::String, 2);
    list.CreateDataSet();
    TDataSource listSrc;
    listSrc.SetDataSet(&list);
    TBtnPesquisa btn;
    btn.setDataSource(&listSrc);
    btn.setTitle("Grupos|Nenhum grupo");
    btn.setEmptyError("Nenhum grupo cadastrado.");
    std::vector<std::string> log;
    btn.OnBeforePesq = [&] { log.push_back("before"); };
    // Logs the list's current code, so "after:02" proves that the chosen row was already current
    // when the handler ran.
    btn.OnAfterPesq = [&] { log.push_back("after:" + list.FieldByName("CODE")->AsString().toStdString()); };
    // OnBeforePesq runs even for the empty list, which accounts for the first "before" in the log.
    btn.Click(); // empty list: the error, no lookup
    EXPECT_EQ(ui.lastMessage(), "Nenhum grupo cadastrado.");
    EXPECT_TRUE(ui.lookups().isEmpty());
    for (const char *c : {"01", "02"}) {
        list.Append();
        list.FieldByName("CODE")->SetAsString(c);
        list.Post();
    }
    ui.chooseRow("CODE", "02");
    btn.Click();
    ui.cancelLookup();
    btn.Click();
    // Three clicks: the empty list logs "before", the choice logs "before" and "after:02", and the
    // cancelled lookup logs "before" alone. Only the last two reached the lookup, hence two
    // recorded calls.
    EXPECT_EQ(log, (std::vector<std::string>{"before", "before", "after:02", "before"}));
    ASSERT_EQ(ui.lookups().size(), 2);
    EXPECT_EQ(ui.lookups()[0].title, "Grupos|Nenhum grupo");
}

TEST_F(FlagFixture, NavigatorFollowsTheDataSet)
{
    TDBNavigator nav;
    nav.setVisibleButtons("nbFirst,nbPrior,nbNext,nbLast");
    nav.setDataSource(&src);
    EXPECT_FALSE(nav.Button(nbPrior)->isEnabled());
    EXPECT_TRUE(nav.Button(nbNext)->isEnabled());
    // A button left out of the visible list still exists, only hidden, so Button can be asked for
    // it.
    EXPECT_TRUE(nav.Button(nbInsert)->isHidden());
    nav.BtnClick(nbLast);
    EXPECT_EQ(cds.RecNo(), 3);
    EXPECT_FALSE(nav.Button(nbNext)->isEnabled());
    cds.Edit();
    // Post is not among the visible buttons, yet its enabled state follows the data set all the
    // same.
    EXPECT_TRUE(nav.Button(nbPost)->isEnabled());
    EXPECT_FALSE(nav.Button(nbDelete)->isEnabled());
}

TEST_F(FlagFixture, PictureFromBlobBmpAndJpegFitModes)
{
    TEDBImage img;
    img.resize(50, 50);
    img.setDataField("FOTO");
    img.setDataSource(&src);
    for (const char *fmt : {"BMP", "JPEG"}) {
        // Twice as wide as high and larger than the 50 by 50 control, so that scaling and its
        // proportions both show.
        QImage pic(200, 100, QImage::Format_RGB32);
        pic.fill(Qt::red);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        ASSERT_TRUE(pic.save(&buf, fmt));
        cds.Edit();
        cds.FieldByName("FOTO")->SetAsBytes(bytes);
        // Checked before any Post: the control follows the field while the record is still being
        // edited.
        EXPECT_EQ(img.Picture().size(), QSize(200, 100)) << fmt;
        img.SetShrinkToFit(true);
        // The smaller ratio decides: 50/200 is 0.25 and 50/100 is 0.5, so the picture shrinks by
        // 0.25 to 50 by 25.
        EXPECT_EQ(img.pictureRect().size(), QSize(50, 25));
        img.SetShrinkToFit(false);
        // Without shrinking the picture keeps its own size, even beyond the edges of the control.
        EXPECT_EQ(img.pictureRect().size(), QSize(200, 100));
        cds.Cancel();
    }
    cds.Edit();
    cds.FieldByName("FOTO")->SetAsBytes("not a picture");
    // Bytes that are no picture leave an empty picture and raise nothing out of the field write.
    EXPECT_TRUE(img.Picture().isNull());
    cds.Cancel();
}

// Files that announce a picture format by their first bytes but whose header cannot be read:
// the user is told the file is no readable picture, never a size the reader could not learn.
TEST(PictureDecoding, AnUnreadableHeaderIsReportedAsNoReadablePicture)
{
    const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // The length is given because the literal contains zero bytes, at which QByteArray would
    // otherwise stop. The ten bytes are four of chunk length, four of chunk name and only two of
    // the 13 bytes of data announced.
    const QByteArray truncatedIhdr = png + QByteArray("\0\0\0\x0dIHDR\0\0", 10);
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"png signature only", png},
        {"png with a cut header", truncatedIhdr},
        {"png with garbage for a header", png + QByteArray(40, '\xff')},
        {"bmp with a cut header", QByteArray("BM\x46\0\0\0\0\0", 8)},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_TRUE(TEDBImage::DecodePicture(c.bytes, &error).isNull()) << c.name;
        EXPECT_TRUE(error.contains(QStringLiteral("não é uma imagem legível")))
            << c.name << ": " << error.toStdString();
        // An invalid QSize reads as -1 by -1, and those numbers must not turn up in the message.
        EXPECT_FALSE(error.contains(QStringLiteral("-1"))) << c.name << ": " << error.toStdString();
    }
    // The same header whole reads.
    QImage small(3, 2, QImage::Format_RGB32);
    small.fill(Qt::blue);
    QByteArray whole;
    QBuffer buf(&whole);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(small.save(&buf, "PNG"));
    QString error;
    EXPECT_EQ(TEDBImage::DecodePicture(whole, &error).size(), QSize(3, 2)) << error.toStdString();
}

TEST_F(FlagFixture, BindControlsBindsOnlyUnboundFieldControls)
{
    QWidget root;
    auto *a = new TDBEdit(&root);
    a->setDataField("FLAG");
    auto *b = new TDBText(&root);
    b->setDataField("CODE");
    auto *c = new TDBEdit(&root); // no field: left alone
    // Has no data set; it serves only to show that a control with a source of its own keeps it.
    TDataSource other;
    auto *d = new TDBEdit(&root);
    d->setDataField("FLAG");
    d->setDataSource(&other);
    bindControls(&root, &src);
    EXPECT_EQ(a->dataSource(), &src);
    EXPECT_EQ(b->dataSource(), &src);
    EXPECT_EQ(c->dataSource(), nullptr);
    EXPECT_EQ(d->dataSource(), &other);
    // Binding loads the current record at once, without waiting for the data set to move.
    EXPECT_EQ(a->text(), "S");
}

} // namespace
