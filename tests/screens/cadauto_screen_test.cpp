// "Cadastramento Automático" opened from the asset screen and driven by its component names
// against a real server: the range and code checks, the indicator rule, the summary codes
// with their messages and refreshes, and what reached the database.
#include "AssetScreenFixture.h"
#include "batch/TfrmCadAutomatico.h"
#include "qvl/core/Interaction.h"
#include "qvl/ui/TDBComboBox.h"
#include "qvl/ui/TEdit.h"
#include "qvl/ui/TSpeedButton.h"

using namespace qpx::test;

namespace {

// Company 01 also has assets "9" and "10", registered groups 000001 and 000012, type 000001
// and regime 000001; asset 0000000003 has a depreciation posting.
const char kExtra[] =
    "INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM) VALUES ('01', '000001', 'Máquinas');"
    "INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM) VALUES ('01', '000012', 'Informática');"
    "INSERT INTO TIPODEPREC (CDEMPRESA, CDTIPODEPREC, NMTIPODEPREC) VALUES ('01', '000001', 'Normal');"
    "INSERT INTO REGIMEBEM (CDEMPRESA, CDREGIMEBEM, NMREGIMEBEM) VALUES ('01', '000001', 'Próprio');"
    "INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, QTATUABEMATIVO)"
    " VALUES ('01', '0000000004', '9', 'Nove', 1);"
    "INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, QTATUABEMATIVO)"
    " VALUES ('01', '0000000005', '10', 'Dez', 1)";

// What the user fills in; an empty text leaves the control as it is. Combos take the index
// of their item (-1: untouched).
struct Fill {
    // The cases fill this struct by position: first, last, group, type, regime, then the four
    // combos. {"PAT-001", "PAT-002", {}, {}, {}, 1, 1, 1} therefore sets tipo, ident and indic to
    // 1 and leaves parc at -1. A member added or moved here silently changes the meaning of every
    // case.
    QString first{}, last{}, group{}, type{}, regime{};
    int tipo = -1, ident = -1, indic = -1, parc = -1;
};

// The tests share the suite's database and the rows of kExtra. Each one starts with company 01
// open, asset 0000000001 current and the columns the screen writes set back to NULL.
class CadAutoScreen : public AssetScreen {
protected:
    static void SetUpTestSuite()
    {
        // The base goes first because kExtra only inserts rows: the tables have to exist by then.
        AssetScreen::SetUpTestSuite();
        exec(QString::fromUtf8(kExtra));
    }
    void SetUp() override
    {
        // The rows outlive a test, so codes written by one would still be there in the next, where
        // column() is expected to give "". It runs before openCompany, so the list loads the
        // cleared values. Names are not restored, which is why each rename uses a text of its own.
        exec("UPDATE BEMATIVO SET CDGRUPOBEM = NULL, CDTIPODEPREC = NULL, CDREGIMEBEM = NULL, IDTPAPROPPISCOF = NULL,"
             " IDIDENTBEMPISCOF = NULL, IDINDICUTLPISCOF = NULL, IDNRPARCPISCOF = NULL");
        AssetScreen::SetUp();
        // A fatal failure in the base only returns from the base; without this test the set-up
        // would go on and use a screen that may not be there.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(openCompany("01"));
        ASSERT_NO_FATAL_FAILURE(goToAsset("0000000001"));
    }
    // The list shows what the database held at its last load: a name changed behind its back
    // shows once the list was refreshed.
    void renameBehindTheList(const char *name)
    {
        // The name is spliced into the SQL text, so it must not contain an apostrophe.
        exec(QStringLiteral("UPDATE BEMATIVO SET NMBEMATIVO = '%1' WHERE CDBEMATIVO = '0000000001'")
                 .arg(QLatin1String(name)));
    }
    bool listShows(const char *name) const
    {
        // Locate moves the cursor of the screen's own list, and the name is then read from the row
        // it landed on. A missing row gives false rather than the name of some other asset.
        return cdsBem()->Locate("CDBEMATIVO", QStringLiteral("0000000001")) &&
               cdsBem()->FieldByName("NMBEMATIVO")->AsString() == QLatin1String(name);
    }

    template <class T> static T *in(QDialog *d, const char *name)
    {
        // The search covers all descendants and needs both the object name and the type to match.
        // A function that returns a value cannot use ASSERT, so a wrong name is reported and null
        // still goes back to the caller.
        T *w = d->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void apply(QDialog *d, const Fill &f)
    {
        // The table refers to the texts of the caller's Fill instead of copying them, which is
        // fine because it lives no longer than this call.
        const struct {
            const char *edit;
            const QString &text;
        } edits[] = {{"edtCdBemInic", f.first},
                     {"edtCdBemFin", f.last},
                     {"edtCdGrBem", f.group},
                     {"edtCdTpDepr", f.type},
                     {"edtCdRegime", f.regime}};
        // Since an empty text is skipped, a case cannot clear an edit. The "empty first" case
        // works because a newly opened screen starts with that edit empty.
        for (const auto &e : edits)
            if (!e.text.isEmpty())
                in<qvl::TEdit>(d, e.edit)->setText(e.text);
        const struct {
            const char *combo;
            int index;
        } combos[] = {
            {"dbcTpAprpPIS_Co", f.tipo}, {"dbcIdIdenfiBem", f.ident}, {"dbcIndcUtil", f.indic}, {"dbcNumParc", f.parc}};
        // The type comes first in the table because choosing it can disable the other three. Index
        // 0 counts as a choice; only a negative index is skipped.
        for (const auto &c : combos)
            if (c.index >= 0)
                in<qvl::TDBComboBox>(d, c.combo)->setCurrentIndex(c.index);
    }
    // Opens the screen from the asset screen's button, fills it and confirms; during answers
    // what the test wants to see while the screen is still open.
    void run(ScriptedInteraction &ui, const Fill &f, const std::function<void(QDialog *)> &during = {},
             const std::function<void()> &beforeConfirm = {})
    {
        // The handler is registered before the click because the click opens a modal screen and
        // comes back only after the handler has given its result. That is also why the captures by
        // reference stay valid.
        ui.answerModal([&](QDialog *d) {
            EXPECT_EQ(d, static_cast<QDialog *>(frmCadAutomatico));
            apply(d, f);
            // Called after the filling, so that a watch armed here sees only what the confirmation
            // causes.
            if (beforeConfirm)
                beforeConfirm();
            in<qvl::TSpeedButton>(d, "sbtConfirma")->Click();
            if (during)
                during(d);
            // Hands back whatever result the dialog holds by now, whether set by the screen itself
            // or by a d->reject() in during.
            return d->result();
        });
        find<qvl::TSpeedButton>("sbtCadAuto")->Click();
        // Lets the events queued while the screen closed run before the test looks at the list or
        // at frmCadAutomatico.
        QCoreApplication::processEvents();
    }
    // Reads one value through a connection of its own, so it sees what was committed and not what
    // the screen holds in memory. NULL, an unknown asset and a failed query all give "", so an
    // expected "" says something only for an asset known to exist.
    static QString column(const char *asset, const char *col)
    {
        QString v;
        const QString name = QUuid::createUuid().toString();
        {
            // The inner block destroys the query and the database handle before removeDatabase,
            // because Qt wants no user of a connection left when it is removed. The result is
            // declared outside so that it survives.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(suite.db->path());
            db.open();
            QSqlQuery q(db);
            // A column name cannot be bound as a parameter, so it is put into the text, while the
            // asset code is bound.
            q.prepare(QStringLiteral("SELECT %1 FROM BEMATIVO WHERE CDBEMATIVO = ?").arg(QLatin1String(col)));
            q.addBindValue(QString::fromLatin1(asset));
            if (q.exec() && q.next())
                v = q.value(0).toString();
        }
        QSqlDatabase::removeDatabase(name);
        return v;
    }
};

TEST_F(CadAutoScreen, RefusalsShowTheirMessageWithTheFocusOnTheControlAtFault)
{
    // The range is compared as text: "9" sorts after "10" because '9' is greater than '1', so 9 to
    // 10 is refused although it rises as a number. The other cases keep a range in order and leave
    // one thing missing or unknown.
    const struct {
        const char *name;
        Fill fill;
        const char *message, *focus;
    } cases[] = {
        {"9 to 10",
         {"9", "10", "1"},
         "Sequencial final não pode ser menor do que o sequencial inicial. ",
         "edtCdBemFin"},
        {"nothing chosen",
         {"PAT-001", "PAT-002"},
         "Nenhuma opção foi marcada para a modificação dos bens.",
         "edtCdGrBem"},
        {"type 10 without installments",
         {"PAT-001", "PAT-002", {}, {}, {}, 1, 1, 1},
         "Nr. de Parcelas devem ser informadas.",
         "dbcNumParc"},
        {"identifier without type",
         {"PAT-001", "PAT-002", {}, {}, {}, -1, 2},
         "Tipo de Apropriaçao deve ser informado.",
         "dbcTpAprpPIS_Co"},
        {"type 11 without use indicator",
         {"PAT-001", "PAT-002", {}, {}, {}, 2, 2},
         "Indicador de Utilização deve ser informado.",
         "dbcIndcUtil"},
        {"empty first", {{}, "PAT-002", "1"}, "Sequencial Inicial deve ser informado.", "edtCdBemInic"},
        {"unknown asset", {"PAT-009", "PAT-002", "1"}, "Não há Bens cadastrados.", "edtCdBemInic"},
        {"unknown group", {"PAT-001", "PAT-002", "77"}, "Grupo de bem não cadastrado.", "edtCdGrBem"},
        {"unknown type", {"PAT-001", "PAT-002", {}, "77"}, "Tipo de depreciação não cadastrado.", "edtCdTpDepr"},
        {"unknown regime", {"PAT-001", "PAT-002", {}, {}, "77"}, "Regime não Cadastrado.", "edtCdRegime"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction ui;
        QString focused;
        run(ui, c.fill, [&](QDialog *d) {
            // The name is copied while the dialog is open, since the screen is gone after run.
            // QWidget::focusWidget gives the child that last received the focus within the dialog,
            // so it does not depend on the window being active.
            focused = d->focusWidget() ? d->focusWidget()->objectName() : QString();
            // A refusal leaves the screen open, so the test has to close it itself.
            d->reject();
        });
        ASSERT_EQ(ui.messages().size(), 1);
        EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(c.message));
        EXPECT_EQ(focused, QString::fromLatin1(c.focus));
    }
    EXPECT_EQ(column("0000000001", "CDGRUPOBEM"), "") << "nothing reached the server";
    EXPECT_EQ(frmCadAutomatico, nullptr) << "each opening builds a new screen";
}

// Tab out of a refused code while the next control would refuse too: one message, the focus
// stays where it was, and the program goes on (the two exits used to hand the focus to each
// other until the stack ran out).
TEST_F(CadAutoScreen, TabOutOfARefusedCodeShowsOneMessageAndKeepsTheFocus)
{
    // The range edits hold these texts; the group, type and regime hold the unknown "77".
    const struct {
        // from names the edit that is left with Tab and also the one expected to hold the focus
        // afterwards.
        const char *name, *first, *last, *from, *message;
    } cases[] = {
        {"empty first asset", "", "", "edtCdBemInic", "Sequencial Inicial deve ser informado."},
        {"empty last asset", "PAT-001", "", "edtCdBemFin", "Sequencial Final deve ser informado."},
        {"unknown group", "PAT-001", "PAT-001", "edtCdGrBem", "Grupo de bem não cadastrado."},
        {"unknown type", "PAT-001", "PAT-001", "edtCdTpDepr", "Tipo de depreciação não cadastrado."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction ui;
        QString focused;
        ui.answerModal([&](QDialog *d) {
            // Moving the focus by Tab sends the leave events only in an active window, so the
            // dialog is really shown here and its activation awaited.
            d->show();
            d->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
            in<qvl::TEdit>(d, "edtCdBemInic")->setText(QString::fromLatin1(c.first));
            in<qvl::TEdit>(d, "edtCdBemFin")->setText(QString::fromLatin1(c.last));
            // All three codes are unknown, so the control that Tab reaches would have a refusal of
            // its own to show.
            for (const char *code : {"edtCdGrBem", "edtCdTpDepr", "edtCdRegime"})
                in<qvl::TEdit>(d, code)->setText(QStringLiteral("77"));
            auto *from = in<qvl::TEdit>(d, c.from);
            from->setFocus(Qt::OtherFocusReason);
            QCoreApplication::processEvents();
            // Placing the focus may already have made another control refuse. Those messages are
            // dropped so that only the ones caused by Tab are compared.
            ui.clear();
            QTest::keyClick(from, Qt::Key_Tab);
            QCoreApplication::processEvents();
            focused = d->focusWidget() ? d->focusWidget()->objectName() : QString();
            return int(QDialog::Rejected);
        });
        find<qvl::TSpeedButton>("sbtCadAuto")->Click();
        QCoreApplication::processEvents();
        EXPECT_EQ(ui.messageTexts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(focused, QString::fromLatin1(c.from));
    }
}

TEST_F(CadAutoScreen, OnlyPisCofinsIsAllowedAndEveryAssetTakesIt)
{
    ScriptedInteraction ui;
    ui.answerMessage(qvl::mrNo); // no list
    // The list was loaded in SetUp, so the new name can appear in it only through a refresh.
    renameBehindTheList("Torno novo");
    bool refreshedWhileOpen = false;
    PanelWatch watch;
    // "10" to "9": character order, so both and only these two.
    run(
        ui, {"10", "9", {}, {}, {}, 1, 3, 2, 3}, [&](QDialog *) { refreshedWhileOpen = listShows("Torno novo"); },
        [&] { watch.arm(); });
    EXPECT_TRUE(watch.seen()) << "the window painted under the panel's moving bar during the call";
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.lastMessage(), "Cadastramento efetuado com sucesso.\n\n2 bens alterados e 0 mantidos sem alteração."
                                "\n\nDeseja ver a lista dos registros?");
    EXPECT_EQ(ui.messages()[0].defaultResult, qvl::mrNo) << "Enter leaves the list closed";
    EXPECT_TRUE(refreshedWhileOpen) << "the asset list is refreshed at once";
    // The chosen indexes 1, 3, 2 and 3 arrive as the codes 10, 03, 02 and 03. The last value is
    // "S" when codes are sent and "N" in the second run, which sends none.
    EXPECT_EQ((QStringList{V_IDTPAPROP, V_IDIDENTBEM, V_IDINDICUTL, V_IDNRPARC, V_PisCof}),
              (QStringList{"10", "03", "02", "03", "S"}));
    // The range is given in CDPATRIBEMATIVO, where these two assets carry "9" and "10"; column()
    // looks them up by CDBEMATIVO.
    for (const char *asset : {"0000000004", "0000000005"}) {
        EXPECT_EQ(column(asset, "IDTPAPROPPISCOF"), "10") << asset;
        EXPECT_EQ(column(asset, "IDNRPARCPISCOF"), "03") << asset;
    }
    EXPECT_EQ(column("0000000001", "IDTPAPROPPISCOF"), "") << "outside the range";

    // A second run with no indicator chosen sends four empty codes: only the group changes.
    ScriptedInteraction again;
    again.answerMessage(qvl::mrNo);
    run(again, {"PAT-001", "PAT-001", "12"});
    EXPECT_TRUE(again.lastMessage().startsWith("Cadastramento efetuado com sucesso.\n\n1 bem alterado e 0 mantidos"));
    // These variables outlive the screen and still held the first run's codes, so the empty texts
    // show that the second run overwrote them.
    EXPECT_EQ((QStringList{V_IDTPAPROP, V_IDIDENTBEM, V_IDINDICUTL, V_IDNRPARC, V_PisCof}),
              (QStringList{"", "", "", "", "N"}));
    EXPECT_EQ(column("0000000001", "CDGRUPOBEM"), "000012") << "the group typed as 12 was brought to width 6";
    EXPECT_EQ(column("0000000001", "IDTPAPROPPISCOF"), "") << "the indicators were left as they were";
}

TEST_F(CadAutoScreen, TypeNinetyNineDisablesTheOthersAndGoesAlone)
{
    ScriptedInteraction ui;
    ui.answerMessage(qvl::mrNo);
    // Index 3 of the type is code 99. The three combos are checked after the confirmation, which
    // went through without asking for any of them.
    run(ui, {"PAT-001", "PAT-001", {}, {}, {}, 3}, [&](QDialog *d) {
        for (const char *combo : {"dbcIdIdenfiBem", "dbcIndcUtil", "dbcNumParc"}) {
            EXPECT_FALSE(in<qvl::TDBComboBox>(d, combo)->isEnabled()) << combo;
            EXPECT_TRUE(in<qvl::TDBComboBox>(d, combo)->currentText().isEmpty()) << combo;
        }
    });
    EXPECT_TRUE(ui.lastMessage().startsWith("Cadastramento efetuado com sucesso."));
    EXPECT_EQ((QStringList{V_IDTPAPROP, V_IDIDENTBEM, V_IDINDICUTL, V_IDNRPARC}), (QStringList{"99", "", "", ""}));
    EXPECT_EQ(column("0000000001", "IDTPAPROPPISCOF"), "99");
}

TEST_F(CadAutoScreen, KeptAssetsAreReportedAndTheListRefreshedAfterTheScreenCloses)
{
    // 0000000003 has a depreciation posting: it keeps its group.
    ScriptedInteraction some;
    // Both answers are queued in advance: the question and the list it opens appear inside the
    // click on confirm.
    some.answerMessage(qvl::mrYes); // the list, please
    some.cancelLookup();
    renameBehindTheList("Torno A");
    bool refreshedWhileOpen = false;
    run(some, {"PAT-001", "PAT-003", "1", "1", "1"}, [&](QDialog *) { refreshedWhileOpen = listShows("Torno A"); });
    EXPECT_TRUE(some.lastMessage().startsWith("Alguns bens do intervalo possuem depreciações"))
        << some.lastMessage().toStdString();
    // Three assets are in the range. 0000000001 changes and 0000000003 keeps its group, so the
    // second one kept is PAT-002.
    EXPECT_TRUE(some.lastMessage().contains("1 bem alterado e 2 mantidos sem alteração."))
        << some.lastMessage().toStdString();
    ASSERT_EQ(some.lookups().size(), 1) << "the list was shown on request";
    EXPECT_EQ(some.lookups()[0].rowCount, 3) << "every asset of the range, changed or kept";
    EXPECT_EQ(column("0000000001", "CDGRUPOBEM"), "000001");
    EXPECT_EQ(column("0000000003", "CDGRUPOBEM"), "");
    EXPECT_TRUE(refreshedWhileOpen) << "refreshed at once";
    EXPECT_EQ(stmodifCadAuto, "S") << "and again after the close";

    renameBehindTheList("Torno B");
    ScriptedInteraction none;
    none.answerMessage(qvl::mrNo);
    // Starts as true so that the expectation of false below also fails if the callback never runs.
    refreshedWhileOpen = true;
    run(none, {"PAT-003", "PAT-003", "1"}, [&](QDialog *) { refreshedWhileOpen = listShows("Torno B"); });
    EXPECT_TRUE(none.lastMessage().startsWith(
        "Nenhum bem foi modificado. Os bens selecionados já sofreram depreciação e já possuem impostos cadastrados."
        "\n\n0 bens alterados e 1 mantido sem alteração."))
        << none.lastMessage().toStdString();
    EXPECT_FALSE(refreshedWhileOpen) << "no refresh while the screen is open";
    EXPECT_TRUE(listShows("Torno B")) << "a refresh after it closes";
    EXPECT_EQ(stmodifCadAuto, "S");
}

TEST_F(CadAutoScreen, TheRangePickFillsCodeAndNameAndTypingPicksInTheCombos)
{
    ScriptedInteraction ui;
    // The pick is queued first because the lookup opens in the middle of the button's click inside
    // the dialog.
    ui.chooseRow("CDPATRIBEMATIVO", "PAT-002");
    ui.answerModal([&](QDialog *d) {
        in<qvl::TSpeedButton>(d, "btpBemInic")->Click();
        EXPECT_EQ(in<qvl::TEdit>(d, "edtCdBemInic")->text(), "PAT-002");
        EXPECT_EQ(in<qvl::TEdit>(d, "edtNmBemInic")->text(), "Veiculo baixado");
        in<qvl::TEdit>(d, "edtCdBemInic")->setText("PAT-0");
        EXPECT_TRUE(in<qvl::TEdit>(d, "edtNmBemInic")->text().isEmpty()) << "a change of the code clears the name";
        // Typing picks as in every list: the code, or the first letter of its text.
        auto *combo = in<qvl::TDBComboBox>(d, "dbcTpAprpPIS_Co");
        QTest::keyClicks(combo, "9");
        EXPECT_EQ(combo->currentText(), QStringLiteral("99 - Sem Geração de Crédito"));
        EXPECT_FALSE(in<qvl::TDBComboBox>(d, "dbcIdIdenfiBem")->isEnabled()) << "99 disables its dependants";
        QTest::keyClicks(combo, "10");
        EXPECT_EQ(combo->currentText(), QStringLiteral("10 - Crédito Aplicado Sobre o Valor de Aquisição"));
        EXPECT_TRUE(in<qvl::TDBComboBox>(d, "dbcIdIdenfiBem")->isEnabled());
        return int(QDialog::Rejected);
    });
    // Clicked directly and not through run(), which would press confirm; this test only looks at
    // the filling and writes nothing.
    find<qvl::TSpeedButton>("sbtCadAuto")->Click();
    ASSERT_EQ(ui.lookups().size(), 1);
    EXPECT_EQ(ui.lookups()[0].title, "Bem Ativo|Não há Bens cadastrados.");
    // The two assets of kExtra and the suite's own three, PAT-001 to PAT-003.
    EXPECT_EQ(ui.lookups()[0].rowCount, 5);
}

} // namespace
