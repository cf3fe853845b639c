// The table model over a bare data set, as the lookup and pick-list dialogs show it: check
// marks, incremental search and a data set that changes or goes away under the model.
#include "qvl/data/ClientDataSet.h"
#include "qvl/ui/TDataSetModel.h"
#include <QAbstractItemModelTester>
#include <gtest/gtest.h>
#include <memory>

using namespace qvl;

namespace {

std::unique_ptr<TClientDataSet> branches()
{
    auto cds = std::make_unique<TClientDataSet>();
    cds->AddField("CDFILIAL", FieldType::String, 3);
    cds->AddField("NMFILIAL", FieldType::String, 30);
    cds->AddField("IDMARCADO", FieldType::String, 1)->SetVisible(false);
    cds->CreateDataSet();
    const char *names[] = {"Matriz", "Filial Norte", "filial Sul"};
    for (int i = 0; i < 3; ++i) {
        cds->Append();
        cds->FieldByName("CDFILIAL")->SetAsString(QString::number(i + 1));
        cds->FieldByName("NMFILIAL")->SetAsString(QString::fromUtf8(names[i]));
        cds->Post();
    }
    cds->MergeChangeLog();
    cds->First();
    return cds;
}

TEST(DataSetModel, CheckMarksAndSearchOverABareDataSetPassTheTester)
{
    auto cds = branches();
    TDataSetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setNumberedRows(true);
    model.setCheckable(true);
    model.setDataSet(cds.get());

    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 2); // the invisible mark field is left out
    EXPECT_EQ(model.headerData(2, Qt::Vertical).toInt(), 3);
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable);

    EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(model.setData(model.index(1, 1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(model.isChecked(1));
    EXPECT_FALSE(model.isChecked(0));
    model.setAllChecked(true);
    EXPECT_TRUE(model.isChecked(0) && model.isChecked(2));
    model.setAllChecked(false);
    EXPECT_FALSE(model.isChecked(1));

    EXPECT_EQ(model.findPrefix(1, " FILIAL s"), 2); // trimmed, any case
    EXPECT_EQ(model.findPrefix(1, "Filial"), 1);
    EXPECT_EQ(model.findPrefix(1, "Xingu"), -1);
    EXPECT_EQ(model.findPrefix(7, "Matriz"), -1);

    model.setChecked(2, true);
    cds->Last();
    cds->Delete(); // the rows change: the marks go with them
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_FALSE(model.isChecked(0) || model.isChecked(1));

    cds.reset(); // the data set goes away before the model
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.dataSet(), nullptr);
}

TEST(DataSetModel, WithoutMarksTheFirstColumnIsPlainText)
{
    auto cds = branches();
    TDataSetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setDataSet(cds.get());
    EXPECT_FALSE(model.index(0, 0).data(Qt::CheckStateRole).isValid());
    EXPECT_FALSE(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.index(0, 1).data().toString(), "Matriz");
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), QString::fromUtf8("▶")); // current record
}

} // namespace
