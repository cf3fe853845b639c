/*
 * Exercises an in-memory data set from loading a packet through moving, editing and undoing to
 * signalling a data source. The fixture loads the same three rows before each test and records
 * event names in a shared log, cleared after the load so that a test sees just its own events.
 * Editing goes through Edit, Insert or Append, then field writes, then Post or Cancel. Posted
 * changes gather in a change log, which Delta reports, CancelUpdates undoes, MergeChangeLog
 * accepts and a new SetData discards.
 */
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/data/PacketCodec.h"
#include "qvl/data/RowStore.h"
#include <gtest/gtest.h>

using namespace qvl;

namespace {

// The data is chosen for the edge cases: EXTRA has no counterpart among the fixture's fields, row
// 02 has null number and date and a lower-case name, and row 03 has a time of day and a whole
// number in a float column.
const char *kPacket = R"({"fields":[{"name":"CODE","type":"string","size":4},
  {"name":"NAME","type":"string","size":10},{"name":"VAL","type":"float"},
  {"name":"DT","type":"datetime"},{"name":"EXTRA","type":"string","size":5}],
 "rows":[["01","Alfa",1.5,"2024-01-31T00:00:00","x"],
         ["02","beta",null,null,null],
         ["03","Gama",3,"2023-12-01T10:30:00",null]]})";

// A decoding failure is reported but does not stop the test, so the caller still receives the
// invalid packet.
DataPacket packet(const char *json = kPacket)
{
    QString err;
    DataPacket p = decodePacket(QByteArray(json), &err);
    EXPECT_TRUE(p.isValid()) << err.toStdString();
    return p;
}

struct DataSetTest : ::testing::Test {
    TClientDataSet cds;
    std::vector<std::string> log;

    void SetUp() override
    {
        // Fields added before the data arrives are persistent: they fix the columns and their
        // order, and the packet must supply each of them. Tests rely on the positions, CODE being
        // 0 and NAME 1.
        cds.AddField("CODE", FieldType::String, 4);
        cds.AddField("NAME", FieldType::String, 10);
        cds.AddField("VAL", FieldType::Float);
        cds.AddField("DT", FieldType::DateTime);
        // Builds a handler that appends its own event name to the log. The name is kept as a
        // pointer, which is fine for the string literals passed here because they live as long as
        // the program.
        auto rec = [this](const char *name) { return [this, name](TDataSet &) { log.push_back(name); }; };
        cds.BeforeOpen = rec("BeforeOpen");
        cds.AfterOpen = rec("AfterOpen");
        cds.BeforeClose = rec("BeforeClose");
        cds.AfterClose = rec("AfterClose");
        cds.BeforeInsert = rec("BeforeInsert");
        cds.AfterInsert = rec("AfterInsert");
        cds.OnNewRecord = rec("OnNewRecord");
        cds.BeforeEdit = rec("BeforeEdit");
        cds.AfterEdit = rec("AfterEdit");
        cds.BeforePost = rec("BeforePost");
        cds.AfterPost = rec("AfterPost");
        cds.BeforeCancel = rec("BeforeCancel");
        cds.AfterCancel = rec("AfterCancel");
        cds.BeforeDelete = rec("BeforeDelete");
        cds.AfterDelete = rec("AfterDelete");
        cds.BeforeScroll = rec("BeforeScroll");
        cds.AfterScroll = rec("AfterScroll");
        // Loading fires the open events through the handlers just set, hence the clearing that
        // follows.
        cds.SetData(packet());
        log.clear();
    }
    QString code() { return cds.FieldByName("CODE")->AsString(); }
    using Log = std::vector<std::string>;
};

TEST_F(DataSetTest, OpensOnFirstRowWithPersistentFieldsOnly)
{
    EXPECT_EQ(cds.State(), DataSetState::Browse);
    EXPECT_EQ(cds.FieldCount(), 4);
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(cds.RecNo(), 1);
    EXPECT_EQ(code(), "01");
    // Field names are matched without regard to case.
    EXPECT_DOUBLE_EQ(cds.FieldByName("val")->AsFloat(), 1.5);
    EXPECT_EQ(cds.FieldByName("DT")->AsDateTime(), QDateTime(QDate(2024, 1, 31), QTime(0, 0)));
    // FindField answers null for an unknown name, where FieldByName throws. EXTRA is in the packet
    // but has no persistent field, so it is dropped.
    EXPECT_EQ(cds.FindField("EXTRA"), nullptr);

    TClientDataSet fresh;
    std::vector<std::string> events;
    fresh.AfterOpen = [&](TDataSet &) { events.push_back("AfterOpen"); };
    fresh.AfterScroll = [&](TDataSet &ds) {
        events.push_back("AfterScroll:" + ds.Fields()[0]->AsString().toStdString());
    };
    fresh.SetData(packet());
    // AfterOpen comes before AfterScroll, and the first row is already readable when AfterScroll
    // runs.
    EXPECT_EQ(events, (Log{"AfterOpen", "AfterScroll:01"}));
    EXPECT_EQ(fresh.FieldCount(), 5); // no persistent fields: the packet's
}

TEST_F(DataSetTest, NavigationFlagsAndScrollEvents)
{
    EXPECT_TRUE(cds.Bof());
    EXPECT_FALSE(cds.Eof());
    QStringList seen;
    // Eof does not turn true on reaching the last row but when Next finds nothing after it. That
    // is why 03 is still visited and RecNo stays at 3 afterwards.
    while (!cds.Eof()) {
        seen << code();
        cds.Next();
    }
    EXPECT_EQ(seen, QStringList({"01", "02", "03"}));
    EXPECT_EQ(cds.RecNo(), 3);
    // Moving back clears Eof and steps from 03 to 02, since the cursor never left the last row.
    cds.Prior();
    EXPECT_EQ(code(), "02");
    EXPECT_FALSE(cds.Eof());
    cds.First();
    cds.Prior();
    EXPECT_TRUE(cds.Bof());
    EXPECT_EQ(code(), "01");
    log.clear();
    // Last sets Eof at once, unlike arriving on the same row through Next.
    cds.Last();
    EXPECT_EQ(log, (Log{"BeforeScroll", "AfterScroll"}));
    EXPECT_TRUE(cds.Eof());
    cds.SetRecNo(2);
    EXPECT_EQ(code(), "02");
}

TEST_F(DataSetTest, EventOrderOfEditingOperations)
{
    cds.Insert();
    // OnNewRecord runs between the two insert events, so defaults it fills in are present by
    // AfterInsert. The scroll pair is there because the new row becomes the current one.
    EXPECT_EQ(log, (Log{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}));
    EXPECT_EQ(cds.State(), DataSetState::Insert);
    log.clear();
    cds.FieldByName("CODE")->SetAsString("09");
    cds.Post();
    EXPECT_EQ(log, (Log{"BeforePost", "AfterPost"}));
    log.clear();
    cds.Edit();
    cds.Cancel();
    // Cancelling an edit stays on the same row, so no scroll events appear, whereas cancelling the
    // Append below moves back to another row and does scroll.
    EXPECT_EQ(log, (Log{"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"}));
    log.clear();
    cds.Append();
    cds.Cancel();
    EXPECT_EQ(log, (Log{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforeCancel",
                        "BeforeScroll", "AfterCancel", "AfterScroll"}));
    EXPECT_EQ(code(), "09"); // back on the row that was current before Append
    log.clear();
    cds.Delete();
    EXPECT_EQ(log, (Log{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
    log.clear();
    cds.Close();
    EXPECT_EQ(log, (Log{"BeforeClose", "AfterClose"}));
}

TEST_F(DataSetTest, InsertPlacesRowBeforeCurrentAndAppendAtEnd)
{
    // With the cursor on 02, Insert puts 1A between 01 and 02. Append then goes to the end,
    // wherever the cursor stands.
    cds.Next();
    cds.Insert();
    cds.FieldByName("CODE")->SetAsString("1A");
    cds.Post();
    cds.Append();
    cds.FieldByName("CODE")->SetAsString("ZZ");
    cds.Post();
    QStringList codes;
    // RowValue counts rows and columns from 0, while RecNo counts from 1.
    for (int r = 0; r < cds.RecordCount(); ++r)
        codes << cds.RowValue(r, 0).toString();
    EXPECT_EQ(codes, QStringList({"01", "1A", "02", "03", "ZZ"}));
}

TEST_F(DataSetTest, AbortInOnNewRecordOrBeforePostLeavesDataIntact)
{
    // An exception from the handler passes through Insert, which takes the half-made row back:
    // three rows again, Browse state, and 01 current as before.
    cds.OnNewRecord = [](TDataSet &) { throw std::runtime_error("abort"); };
    EXPECT_THROW(cds.Insert(), std::runtime_error);
    EXPECT_EQ(cds.State(), DataSetState::Browse);
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(code(), "01");

    cds.BeforePost = [](TDataSet &) { throw std::runtime_error("abort"); };
    cds.Edit();
    cds.FieldByName("NAME")->SetAsString("Novo");
    // A refused Post keeps the record in Edit with the typed value, so the user can correct it or
    // cancel. Cancel then brings Alfa back and nothing has reached the change log.
    EXPECT_THROW(cds.Post(), std::runtime_error);
    EXPECT_EQ(cds.State(), DataSetState::Edit);
    EXPECT_EQ(cds.FieldByName("NAME")->AsString(), "Novo");
    cds.Cancel();
    EXPECT_EQ(cds.FieldByName("NAME")->AsString(), "Alfa");
    EXPECT_EQ(cds.ChangeCount(), 0);
}

TEST_F(DataSetTest, WritingOutsideEditThrowsAndStringsAreCutAtSize)
{
    try {
        // In Browse state a write is refused with an exception and not silently dropped.
        cds.FieldByName("NAME")->SetAsString("x");
        FAIL() << "no exception";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Registro não está em edição."));
    }
    cds.Edit();
    // NAME has size 10, so these 16 characters are cut to the first ten without an error.
    cds.FieldByName("NAME")->SetAsString("0123456789ABCDEF");
    // SetText reads numbers as a user types them in Brazil, with dots between thousands and a
    // comma for decimals: 1.234,5 becomes 1234.5.
    cds.FieldByName("VAL")->SetText("1.234,5");
    cds.Post();
    EXPECT_EQ(cds.FieldByName("NAME")->AsString(), "0123456789");
    EXPECT_DOUBLE_EQ(cds.FieldByName("VAL")->AsFloat(), 1234.5);
    cds.Edit();
    EXPECT_THROW(cds.FieldByName("VAL")->SetText("abc"), EDatabaseError);
    // The text has the right shape but names a day that does not exist, and is refused just like
    // letters in a number.
    EXPECT_THROW(cds.FieldByName("DT")->SetText("31/02/2024"), EDatabaseError);
    EXPECT_THROW(cds.FieldByName("NOPE"), EDatabaseError);
}

TEST_F(DataSetTest, ScrollingPostsAModifiedRecordAndCancelsAnUntouchedInsert)
{
    cds.Edit();
    cds.FieldByName("NAME")->SetAsString("Mudado");
    // Leaving a modified record posts it implicitly, so Mudado is in row 0 though Post was never
    // called.
    cds.Next();
    EXPECT_EQ(cds.State(), DataSetState::Browse);
    EXPECT_EQ(cds.RowValue(0, 1).toString(), "Mudado");

    // Values written by OnNewRecord do not count as a modification. First therefore discards the
    // new row, and the one logged change is the earlier update of NAME.
    cds.OnNewRecord = [](TDataSet &ds) { ds.FieldByName("CODE")->SetAsString("NV"); };
    cds.Insert();
    cds.First();
    EXPECT_EQ(cds.RecordCount(), 3); // defaults alone do not keep the row
    EXPECT_EQ(cds.ChangeCount(), 1);
}

TEST_F(DataSetTest, EmptyDateReadsAsZeroAndDatesAsDayNumbers)
{
    // Day numbers count from 30/12/1899 as day 0, which makes 31/01/2024 day 45322.
    EXPECT_DOUBLE_EQ(cds.FieldByName("DT")->AsDateNumber(), 45322.0); // 31/01/2024
    cds.Next();
    EXPECT_TRUE(cds.FieldByName("DT")->IsNull());
    EXPECT_DOUBLE_EQ(cds.FieldByName("DT")->AsDateNumber(), 0.0);
    EXPECT_DOUBLE_EQ(cds.FieldByName("VAL")->AsFloat(), 0.0);
    // A null number reads as 0.0 but as empty text, so the text form, or IsNull, tells it apart
    // from a real zero.
    EXPECT_EQ(cds.FieldByName("VAL")->AsString(), "");
    cds.Next();
    // The time of day is the fraction: 10:30 is 10.5 of 24 hours, or 0.4375.
    EXPECT_DOUBLE_EQ(cds.FieldByName("DT")->AsDateNumber(), 45261.0 + 10.5 / 24);
}

TEST_F(DataSetTest, LocateExactAndCaseInsensitive)
{
    EXPECT_TRUE(cds.Locate("NAME", "Gama"));
    EXPECT_EQ(code(), "03");
    log.clear();
    // Matching is exact by default, and a failed search leaves the cursor where it was.
    EXPECT_FALSE(cds.Locate("NAME", "gama"));
    EXPECT_TRUE(log.empty()); // nothing found: no scroll
    EXPECT_EQ(code(), "03");
    // The third argument makes the value comparison ignore case; the field name is matched that
    // way regardless.
    EXPECT_TRUE(cds.Locate("name", "BETA", true));
    EXPECT_EQ(code(), "02");
    EXPECT_TRUE(cds.Locate("VAL", 3.0));
    EXPECT_EQ(code(), "03");
}

TEST_F(DataSetTest, DeltaFoldsChangesPerRow)
{
    // 01 updated twice, 02 deleted, an insert then edited, an insert then deleted.
    cds.Edit();
    // Both posts on 01 fold into a single update that spans the ends, from Alfa to A2, and the
    // intermediate A1 is lost.
    cds.FieldByName("NAME")->SetAsString("A1");
    cds.Post();
    cds.Edit();
    cds.FieldByName("NAME")->SetAsString("A2");
    cds.Post();
    cds.Next();
    cds.Delete();
    cds.Append();
    cds.FieldByName("CODE")->SetAsString("04");
    cds.Post();
    cds.Edit();
    cds.FieldByName("NAME")->SetAsString("Quarto");
    cds.Post();
    cds.Append();
    cds.FieldByName("CODE")->SetAsString("05");
    cds.Post();
    // Row 05 was never part of the base, so deleting it cancels its insert and neither operation
    // stays in the log.
    cds.Delete();
    cds.First();
    cds.Edit(); // posting an unchanged row logs nothing
    cds.Post();

    // What remains is the update of 01, the delete of 02 and the insert of 04, which already
    // carries the name given to it by a later edit.
    EXPECT_EQ(cds.ChangeCount(), 3);
    const ChangeSet d = cds.Delta();
    ASSERT_EQ(d.changes.size(), 3);
    EXPECT_EQ(d.fields.size(), 4);
    EXPECT_EQ(d.changes[0].op, ChangeSet::Op::Update);
    // Value lists are indexed by field position. An update has old and new values, while the
    // delete below leaves its new values empty.
    EXPECT_EQ(d.changes[0].oldValues[1].toString(), "Alfa");
    EXPECT_EQ(d.changes[0].newValues[1].toString(), "A2");
    EXPECT_EQ(d.changes[1].op, ChangeSet::Op::Delete);
    EXPECT_EQ(d.changes[1].oldValues[0].toString(), "02");
    EXPECT_TRUE(d.changes[1].newValues.isEmpty());
    EXPECT_EQ(d.changes[2].op, ChangeSet::Op::Insert);
    EXPECT_EQ(d.changes[2].newValues[0].toString(), "04");
    EXPECT_EQ(d.changes[2].newValues[1].toString(), "Quarto");

    // A deleted update keeps the old values of the last merge.
    cds.First();
    // Deleting the updated row turns its entry into a delete in the same place. The old name is
    // Alfa and not A2, because Alfa is what the base still holds.
    cds.Delete();
    const ChangeSet d2 = cds.Delta();
    EXPECT_EQ(d2.changes[0].op, ChangeSet::Op::Delete);
    EXPECT_EQ(d2.changes[0].oldValues[1].toString(), "Alfa");
}

TEST_F(DataSetTest, CancelUpdatesRestoresRowsInPlaceAndMergeKeepsThem)
{
    cds.Next();
    cds.Edit();
    cds.FieldByName("NAME")->SetAsString("Mudado");
    cds.Post();
    cds.First();
    cds.Delete();
    cds.Append();
    cds.FieldByName("CODE")->SetAsString("04");
    cds.Post();
    // Undoes three kinds of change at once: 02 gets its name back, 01 returns to its first place
    // and not to the end, and the appended 04 disappears.
    cds.CancelUpdates();
    EXPECT_EQ(cds.ChangeCount(), 0);
    QStringList rows;
    for (int r = 0; r < cds.RecordCount(); ++r)
        rows << cds.RowValue(r, 0).toString() + cds.RowValue(r, 1).toString();
    EXPECT_EQ(rows, QStringList({"01Alfa", "02beta", "03Gama"}));

    cds.Delete();
    // Merging accepts the delete as the new base, so the CancelUpdates that follows finds nothing
    // to undo and two rows remain.
    cds.MergeChangeLog();
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_TRUE(cds.Delta().isEmpty());
    cds.CancelUpdates();
    EXPECT_EQ(cds.RecordCount(), 2);
}

TEST_F(DataSetTest, LogChangesOffAppliesWithoutLogging)
{
    // With logging off, changes go straight into the base and can no longer be undone by
    // CancelUpdates.
    cds.SetLogChanges(false);
    cds.Edit();
    cds.FieldByName("NAME")->SetAsString("Silencio");
    cds.Post();
    cds.Append();
    cds.FieldByName("CODE")->SetAsString("04");
    cds.Post();
    EXPECT_EQ(cds.ChangeCount(), 0);
    cds.SetLogChanges(true);
    // Last lands on 04, whose insert was not logged. Its delete therefore has no insert to cancel
    // against and becomes an entry of its own, which with the insert of 05 makes two.
    cds.Last();
    cds.Delete(); // logged, the unlogged insert stays part of the base
    cds.Append();
    cds.FieldByName("CODE")->SetAsString("05");
    cds.Post();
    EXPECT_EQ(cds.ChangeCount(), 2);
    // Brings 04 back and drops 05. Silencio survives because that edit had become part of the
    // base.
    cds.CancelUpdates();
    QStringList rows;
    for (int r = 0; r < cds.RecordCount(); ++r)
        rows << cds.RowValue(r, 0).toString();
    EXPECT_EQ(rows, QStringList({"01", "02", "03", "04"}));
    EXPECT_EQ(cds.RowValue(0, 1).toString(), "Silencio");
}

TEST_F(DataSetTest, RefusedPacketLeavesDataSetAsItWas)
{
    cds.Next();
    cds.Edit();
    cds.FieldByName("NAME")->SetAsString("Pendente");
    cds.Post();
    log.clear();
    // The packet decodes well but lacks DT, which is a persistent field.
    const char *lacking = R"({"fields":[{"name":"CODE","type":"string","size":4},{"name":"NAME","type":"string"},
                               {"name":"VAL","type":"float"}],"rows":[["09","x",1]]})";
    try {
        cds.SetData(packet(lacking));
        FAIL() << "packet accepted";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Campo 'DT' não encontrado no pacote de dados."));
    }
    // The packet is checked before the data set closes: not even BeforeClose has fired, and the
    // cursor and the pending change are intact.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(cds.State(), DataSetState::Browse);
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(code(), "02");
    EXPECT_EQ(cds.ChangeCount(), 1);
}

TEST_F(DataSetTest, SetDataReloadsClearsLogAndConvertsTypes)
{
    cds.Edit();
    cds.FieldByName("NAME")->SetAsString("Pendente");
    cds.Post();
    log.clear();
    // Columns in another order, VAL arriving as text: taken by name, converted to the field's type.
    const char *other = R"({"rows":[["2024-02-01T00:00:00","7,25","XX","nome"]],
        "fields":[{"name":"DT","type":"datetime"},{"name":"VAL","type":"string"},
                  {"name":"CODE","type":"string","size":4},{"name":"NAME","type":"string"}]})";
    cds.SetData(packet(other));
    // Loading into an open data set closes and reopens it. The scroll is announced only
    // afterwards, with no BeforeScroll.
    EXPECT_EQ(log, (Log{"BeforeClose", "AfterClose", "BeforeOpen", "AfterOpen", "AfterScroll"}));
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(cds.RecordCount(), 1);
    EXPECT_EQ(code(), "XX");
    EXPECT_DOUBLE_EQ(cds.FieldByName("VAL")->AsFloat(), 7.25);
}

// A loaded list is taken over, not copied: the data set reads the packet's own columns, and an
// edit copies only the column it writes, leaving the packet as it came.
TEST_F(DataSetTest, SetDataTakesThePacketsColumnsOverAndAnEditLeavesThePacketAlone)
{
    const DataPacket p = packet();
    cds.SetData(p);
    // Comparing addresses proves that the columns are shared, which equal values would not. The
    // indexes agree because the packet's first four columns are in the order of the fields.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(&cds.Store()->column(c), &p.rows->column(c)) << c;
    cds.Edit();
    cds.FieldByName("NAME")->SetAsString("Novo");
    cds.Post();
    EXPECT_EQ(cds.FieldByName("NAME")->AsString(), "Novo");
    EXPECT_EQ(p.rows->value(0, 1).toString(), "Alfa");
    EXPECT_NE(&cds.Store()->column(1), &p.rows->column(1));
    EXPECT_EQ(&cds.Store()->column(0), &p.rows->column(0));
}

TEST_F(DataSetTest, DataRoundTripsCurrentRowsAndCreateDataSetStartsEmpty)
{
    cds.Delete();
    // Data hands out the rows as they stand now, so the delete is reflected even though it was not
    // merged.
    DataPacket p = cds.Data();
    EXPECT_EQ(p.rowCount(), 2);
    TClientDataSet copy;
    copy.SetData(p);
    EXPECT_EQ(copy.FieldByName("CODE")->AsString(), "02");

    TClientDataSet mem;
    mem.AddField("K", FieldType::String, 3);
    // With no packet to take columns from, at least one field must be added first; without one,
    // CreateDataSet throws, as the last line shows.
    mem.CreateDataSet();
    EXPECT_EQ(mem.State(), DataSetState::Browse);
    EXPECT_TRUE(mem.IsEmpty());
    // An empty data set is at its beginning and its end at once, so a loop until Eof does not run.
    EXPECT_TRUE(mem.Eof() && mem.Bof());
    mem.Edit(); // editing an empty data set inserts
    EXPECT_EQ(mem.State(), DataSetState::Insert);
    mem.FieldByName("K")->SetAsString("abc");
    mem.Post();
    EXPECT_EQ(mem.ChangeCount(), 1);
    EXPECT_THROW(TClientDataSet().CreateDataSet(), EDatabaseError);
}

TEST_F(DataSetTest, DisplayTextUsesFormatsHandlersAndMask)
{
    TField *val = cds.FieldByName("VAL");
    // The pattern is written with a comma for grouping and a dot for decimals, but the result uses
    // the Brazilian signs: 1234567.891 shows as 1.234.567,89. Text is the form for editing,
    // ungrouped and with the decimals kept.
    val->SetDisplayFormat("#,##0.00");
    cds.Edit();
    val->SetAsFloat(1234567.891);
    EXPECT_EQ(val->DisplayText(), "1.234.567,89");
    EXPECT_EQ(val->Text(), "1234567,891");
    cds.Post();
    TField *name = cds.FieldByName("NAME");
    // The handler replaces the text entirely. It is asked for both the display and the edit form,
    // and what it leaves unset stays empty.
    name->OnGetText = [](TField &f, QString &text, bool display) {
        if (display && f.DataSet()->RecordCount() > 0)
            text = f.AsString().toUpper();
    };
    EXPECT_EQ(name->DisplayText(), "ALFA");
    // Row 2 is not the current one, yet AsString inside the handler reads that row's value.
    EXPECT_EQ(cds.RowDisplayText(2, name->Index()), "GAMA");
    EXPECT_EQ(name->Text(), ""); // the handler left the edit text empty
    TField *codeField = cds.FieldByName("CODE");
    // The mask adds the dash for display, so the value 01 shows as 0-1.
    codeField->SetEditMask("9-9;0; ");
    EXPECT_EQ(codeField->DisplayText(), "0-1");
    // A time of midnight is left out of the display, and any other time is shown, as the last row
    // does.
    EXPECT_EQ(cds.FieldByName("DT")->DisplayText(), "31/01/2024");
    cds.Last();
    EXPECT_EQ(cds.FieldByName("DT")->DisplayText(), "01/12/2023 10:30:00");
}

TEST_F(DataSetTest, DataSourceFollowsStateAndRebinds)
{
    TDataSource src;
    int stateChanges = 0, dataChanges = 0;
    std::vector<DataSetState> states;
    src.OnStateChange = [&](TDataSource &s) {
        ++stateChanges;
        states.push_back(s.State());
    };
    src.OnDataChange = [&](TDataSource &, const TField *) { ++dataChanges; };
    src.SetDataSet(&cds);
    // Attaching is itself reported as a state change, so a listener set beforehand learns the
    // current state.
    EXPECT_EQ(stateChanges, 1);
    EXPECT_EQ(states.back(), DataSetState::Browse);
    EXPECT_TRUE(src.Edit());
    EXPECT_EQ(states.back(), DataSetState::Edit);
    // Reset here so that signals from attaching and entering Edit do not count; a single field
    // write gives exactly one.
    dataChanges = 0;
    cds.FieldByName("NAME")->SetAsString("y");
    EXPECT_EQ(dataChanges, 1);
    cds.Cancel();
    EXPECT_EQ(states.back(), DataSetState::Browse);

    TClientDataSet empty;
    empty.AddField("K", FieldType::String, 3);
    empty.CreateDataSet();
    src.SetDataSet(&empty);
    // The argument decides whether an empty data set may go into Insert. With false the call is
    // declined.
    EXPECT_FALSE(src.Edit(false));
    EXPECT_TRUE(src.Edit(true));
    EXPECT_EQ(empty.State(), DataSetState::Insert);
    src.SetDataSet(nullptr);
    EXPECT_EQ(src.State(), DataSetState::Inactive);
    EXPECT_EQ(states.back(), DataSetState::Inactive);
    // Attaching the second data set counts although the state was Browse before and after.
    EXPECT_EQ(stateChanges, 6); // attach, edit, browse, attach, insert, detach
}

TEST_F(DataSetTest, DisabledControlsHoldSignalsUntilEnabled)
{
    TDataSource src;
    src.SetDataSet(&cds);
    int stateChanges = 0;
    src.OnStateChange = [&](TDataSource &) { ++stateChanges; };
    cds.DisableControls();
    cds.Edit();
    cds.Cancel();
    cds.Next();
    EXPECT_EQ(stateChanges, 0);
    cds.EnableControls();
    // Edit and Cancel were two changes, but enabling the controls delivers a single signal for
    // them.
    EXPECT_EQ(stateChanges, 1);
}

// The data set's own state event sees every state, also while the controls are disabled
// (screen logic must not depend on the refresh being on).
TEST_F(DataSetTest, OnStateChangeRunsAtEveryStateChange)
{
    std::vector<DataSetState> seen;
    cds.OnStateChange = [&](TDataSet &ds) { seen.push_back(ds.State()); };
    cds.DisableControls();
    cds.Insert();
    cds.FieldByName("CODE")->SetAsString("07");
    cds.Post();
    cds.EnableControls();
    cds.Edit();
    cds.Edit(); // already editing: no change
    cds.Cancel();
    cds.Close();
    using S = DataSetState;
    EXPECT_EQ(seen, (std::vector<S>{S::Insert, S::Browse, S::Edit, S::Browse, S::Inactive}));
}

} // namespace
