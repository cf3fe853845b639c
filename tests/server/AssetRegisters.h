#pragma once
// The few register rows a new asset of company 01 refers to, and the values it then needs to
// be stored: unit, group, depreciation type, regime, branch and cost centre.
#include <QJsonValue>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVector>
#include <gtest/gtest.h>
#include <utility>

namespace qpx::test {

inline void insertRegisters(QSqlDatabase &db)
{
    const char *const rows[] = {
        "INSERT INTO UNIDMEDIDA (SGUNIDADE, DSUNIDADE) VALUES ('UN', 'Unidade')",
        "INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM, QTMESDEPREGRBEM, QTMESDEPREFISC, IDDEPRECIAGRBEM,"
        " IDDEPRECIAFISC) VALUES ('01', '000001', 'Móveis', 120, 120, 'S', 'S')",
        "INSERT INTO TIPODEPREC (CDEMPRESA, CDTIPODEPREC, NMTIPODEPREC, NRCOETIPODEP, NRCOETIPODEPFIS) VALUES"
        " ('01', '000001', 'Um turno', 1, 1)",
        "INSERT INTO REGIMEBEM (CDEMPRESA, CDREGIMEBEM, NMREGIMEBEM, IDDEPREGBEM, IDDEPREGBEMFIS) VALUES"
        " ('01', '000001', 'Próprio', 'S', 'S')",
        "INSERT INTO FILIAL (CDFILIAL, CDEMPRESA, NMFILIAL) VALUES ('0001', '01', 'Matriz')",
        "INSERT INTO CENTCUST (CDCENTCUST, NMCENTCUST) VALUES ('0001', 'Administração')",
        "INSERT INTO CENTCUSTFIL (CDFILIAL, CDCENTCUST) VALUES ('0001', '0001')",
    };
    for (const char *row : rows) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QString::fromUtf8(row))) << q.lastError().text().toStdString() << " | " << row;
    }
}

using FieldValues = QVector<std::pair<const char *, QJsonValue>>;

// What the server demands of every new asset, filled with the rows above.
inline FieldValues requiredOfNewAsset()
{
    return {{"DTAQUIBEMATIVO", "2024-03-01T00:00:00"},
            {"QTORIGBEMATIVO", 1},
            {"QTATUABEMATIVO", 1},
            {"SGUNIDADE", "UN"},
            {"VRAQUIBEMATIVO", 1000},
            {"CDGRUPOBEM", "000001"},
            {"CDTIPODEPREC", "000001"},
            {"CDREGIMEBEM", "000001"},
            {"CDFILIAL", "0001"},
            {"CDCENTCUST", "0001"},
            {"DTINIDEPRECBEM", "2024-03-01T00:00:00"}};
}

} // namespace qpx::test
