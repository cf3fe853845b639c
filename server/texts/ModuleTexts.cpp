/*
 * Serves message texts by table and key from files built into the program. The first call of
 * text() registers the resource and parses the tables in kTables into one hash; later calls only
 * look up. An unreadable table or an unknown key ends in std::logic_error.
 */
#include "texts/ModuleTexts.h"
#include "wire/MessageTable.h"
#include <QFile>
#include <QHash>
#include <stdexcept>

// Outside any namespace, as Qt's resource initialiser is declared.
static void initMessagesResource()
{
    // Registers the compiled-in files by hand, since a linker may drop a static library's
    // automatic registration.
    Q_INIT_RESOURCE(messages);
}

namespace qpx::texts {

const char *resourcePath(Table table)
{
    switch (table) {
    case Table::Asset:
        return ":/qpx00200/asset/ManutBem.msg";
    case Table::Details:
        return ":/qpx00200/details/Details.msg";
    case Table::TaxCredits:
        return ":/qpx00200/details/TaxCredits.msg";
    case Table::AutoRegister:
        return ":/qpx00202/TfrmCadAutomatico.msg";
    case Table::AutoSuspension:
        return ":/qpx00203/TfrmCadAutoSuspensao.msg";
    case Table::Filter:
        return ":/qpx00201/TfrmFiltroCadastroBem.msg";
    case Table::Inventory:
        return ":/qpx00200/inventory/TfrmInventario.msg";
    }
    throw std::logic_error("unknown message table");
}

namespace {

// A new enumerator must be added here as well as in resourcePath(), or its table is not loaded.
constexpr Table kTables[] = {Table::Asset,          Table::Details, Table::TaxCredits, Table::AutoRegister,
                             Table::AutoSuspension, Table::Filter,  Table::Inventory};

// Read once, before the workers start asking; then only read.
const QHash<Table, QHash<QString, QString>> &tables()
{
    static const QHash<Table, QHash<QString, QString>> all = [] {
        initMessagesResource();
        QHash<Table, QHash<QString, QString>> out;
        for (Table t : kTables) {
            QFile f(QString::fromLatin1(resourcePath(t)));
            if (!f.open(QIODevice::ReadOnly))
                throw std::logic_error(std::string("message table not in the server: ") + resourcePath(t));
            out.insert(t, wire::parseMessageTable(QString::fromUtf8(f.readAll())));
        }
        return out;
    }();
    return all;
}

} // namespace

QString text(Table table, const char *key)
{
    // On a const hash operator[] returns by value, and the reference keeps that copy alive for the
    // iterator below.
    const QHash<QString, QString> &texts = tables()[table];
    // The key is raised to upper case, so callers may write it in either case.
    const auto it = texts.constFind(QString::fromLatin1(key).toUpper());
    if (it == texts.constEnd())
        throw std::logic_error(std::string("no text ") + key + " in " + resourcePath(table));
    return it.value();
}

} // namespace qpx::texts
