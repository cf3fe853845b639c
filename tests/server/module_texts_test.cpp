// The refusals the server shares with the screens come from the screens' own message tables,
// compiled into the server: every key it names is there, and reads as the screen reads it.
#include "texts/ModuleTexts.h"
#include "wire/MessageTable.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qpx;
using texts::Table;

namespace {

QString sourceRoot()
{
    // QPX_SCRIPTS_DIR must be a string literal, as it is joined with "/.." at compile time. The
    // tests read the sources when they run, so the tree has to be present at that path.
    return QDir(QStringLiteral(QPX_SCRIPTS_DIR "/..")).absolutePath();
}

QString readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty text, so callers need their own check that
    // something was found.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

const struct {
    Table table;
    // Compared case-sensitively with the name found in the code. AutoSuspension is spelt like the
    // enumerator because it is matched through texts::text(texts::Table::AutoSuspension, ...); the
    // other rows carry the name of a function.
    const char *accessor; // its name in texts::
    const char *source;   // the module's file
} kTables[] = {
    {Table::Asset, "asset", "qpx00200/asset/ManutBem.msg"},
    {Table::Details, "details", "qpx00200/details/Details.msg"},
    {Table::TaxCredits, "taxCredits", "qpx00200/details/TaxCredits.msg"},
    {Table::AutoRegister, "autoRegister", "qpx00200/batch/TfrmCadAutomatico.msg"},
    {Table::AutoSuspension, "AutoSuspension", "qpx00200/batch/TfrmCadAutoSuspensao.msg"},
    {Table::Filter, "filter", "qpx00200/batch/TfrmFiltroCadastroBem.msg"},
    {Table::Inventory, "inventory", "qpx00200/inventory/TfrmInventario.msg"},
};

TEST(ModuleTexts, EachTableIsTheModulesFileWordForWord)
{
    for (const auto &t : kTables) {
        const QHash<QString, QString> screen =
            wire::parseMessageTable(readFile(sourceRoot() + QLatin1Char('/') + QLatin1String(t.source)));
        // A wrong path or an unreadable file would give an empty table, and the loop below would
        // then pass without comparing anything.
        ASSERT_GT(screen.size(), 5) << t.source;
        for (auto it = screen.cbegin(); it != screen.cend(); ++it)
            EXPECT_EQ(texts::text(t.table, it.key().toLatin1().constData()), it.value())
                << t.source << ' ' << it.key().toStdString();
    }
}

// A key misspelt anywhere in the server would turn a clear refusal into an internal error.
TEST(ModuleTexts, EveryKeyTheServerNamesIsInItsTable)
{
    // Two forms are matched: texts::asset("KEY") puts the accessor in group 1,
    // texts::text(texts::Table::X, "KEY") puts the enumerator in group 2, and the key is group 3
    // in both. A key that is not a plain literal right before the closing parenthesis is not seen.
    const QRegularExpression call(
        QStringLiteral(R"re(texts::(?:(\w+)\(\s*|text\(\s*texts::Table::(\w+),\s*)"([^"]+)"\s*\))re"));
    int found = 0;
    QDirIterator it(sourceRoot() + QStringLiteral("/server"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        auto m = call.globalMatch(readFile(path));
        while (m.hasNext()) {
            const auto hit = m.next();
            const QString accessor = hit.captured(1).isEmpty() ? hit.captured(2) : hit.captured(1);
            const QString key = hit.captured(3);
            const auto *table = std::find_if(std::begin(kTables), std::end(kTables),
                                             [&](const auto &t) { return accessor == QLatin1String(t.accessor); });
            // Has to stop the test, because the next statement dereferences the row found. A table
            // newly used by the server needs its row in kTables.
            ASSERT_NE(table, std::end(kTables)) << path.toStdString() << ": " << accessor.toStdString();
            EXPECT_NO_THROW(texts::text(table->table, key.toLatin1().constData()))
                << path.toStdString() << ": " << key.toStdString();
            ++found;
        }
    }
    // Guards the scan itself: a moved directory or a pattern that no longer matches would find no
    // calls and report no error.
    EXPECT_GE(found, 60) << "the server's texts were not found where they are named";
}

TEST(ModuleTexts, KeysMatchInAnyCaseAndAMissingKeyIsAFault)
{
    EXPECT_EQ(texts::asset("emp_n_cad"), QStringLiteral("Empresa deve ser informada."));
    EXPECT_EQ(texts::autoRegister("SEQFIN_<_SEQINI"),
              QStringLiteral("Sequencial final não pode ser menor do que o sequencial inicial. "));
    EXPECT_THROW(texts::asset("EMP_N_CADX"), std::logic_error);
    EXPECT_THROW(texts::details("EMP_N_CAD"), std::logic_error) << "each table holds only its own keys";
}

TEST(MessageTable, LinesReadAsTheScreensReadThem)
{
    // Six lines with text leave three keys: the line with an empty key and the one without a bar
    // are dropped, and the second A is ignored. C is cut at its first bar, so the rest of the
    // line, bar included, stays in the text.
    const QHash<QString, QString> t = wire::parseMessageTable(
        QStringLiteral("A|Primeiro.\r\nb | Com espaços  \n|sem chave\nsem barra\nA|Segundo.\nC|x|y\n\n"));
    EXPECT_EQ(t.value("A"), "Primeiro.") << "a carriage return is dropped, the first of a key holds";
    EXPECT_EQ(t.value("B"), " Com espaços  ") << "the key is trimmed and upper case, the text kept";
    EXPECT_EQ(t.value("C"), "x|y");
    EXPECT_EQ(t.size(), 3);
}

} // namespace
