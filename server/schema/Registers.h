#pragma once
#include "store/Dialect.h"
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

// The registers behind the demo and generated assets: fixed tables of realistic values and
// the code that writes them. Internal to the schema layer.
namespace qpx::schema::reg {

// Deterministic pseudo-random numbers (SplitMix64): the same seed gives the same data on every
// platform and library.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next();
    int below(int n);            // 0 .. n-1
    int between(int lo, int hi); // lo .. hi inclusive
    double real(double lo, double hi);
    bool chance(double p); // true with probability p
    int weighted(const QVector<int> &weights);

private:
    std::uint64_t m_state;
};

// Valid Brazilian registration numbers (digits only) with their check digits.
QString cpfWithCheckDigits(const QString &nineDigits);
QString cnpjWithCheckDigits(const QString &twelveDigits);

struct Template {
    const char *name = nullptr; // asset / product name
    int manufacturer = -1;      // index into manufacturers(), -1 none
    int model = -1;             // model index of that manufacturer, -1 none
    double minValue = 0, maxValue = 0;
    int maxQuantity = 1;                  // >1: one asset may count several units
    const char *characteristic = nullptr; // style of its characteristic text: "serie", "placa", or nullptr
};

struct Group {
    const char *code, *name;
    int lifeAccounting, lifeFiscal; // months
    const char *depAccounting, *depFiscal;
    const char *pisIdentifier;
    const char *unit;
    int weight;
    QVector<Template> templates;
    QStringList characteristics; // codes of the group's characteristics
    int expenseAccount;          // index into expense accounts, -1: no group accounts
    bool usedAllowed;
};

struct Manufacturer {
    const char *code, *name;
    QStringList models;
};

struct Operator {
    const char *code, *name, *active;
};

struct Supplier {
    const char *code, *legalName, *tradeName, *personType, *situation;
    int preferredGroup; // group index it sells, -1 any
};

struct DepType {
    const char *code, *name;
    double coefAccounting, coefFiscal, incentiveAccounting, incentiveFiscal;
};

struct Regime {
    const char *code, *name, *depAccounting, *depFiscal;
};

const QVector<Group> &groups();
const QVector<Manufacturer> &manufacturers();
const QVector<Operator> &operators();
const QVector<Supplier> &suppliers(); // registration numbers come from supplierNumber()
const QVector<DepType> &depreciationTypes();
const QVector<Regime> &regimes();

// Cost centres and sectors (global); sectors carry the responsible operator code.
struct Sector {
    const char *centre, *code, *name, *abbreviation, *responsible;
};
const QVector<Sector> &sectors();
QStringList costCentres();

// Registration number of supplier i (deterministic, valid check digits).
QString supplierNumber(int i);

// The company's branches: codes company + "0" + n, first one the head office.
QStringList branchesOf(const QString &company);
// Cost centres linked to branch number n (0 = head office).
QStringList centresOfBranch(int n);

// Analytic account codes per group: cost, accumulated depreciation; expense accounts.
QString costAccount(int group);
QString accumulatedAccount(int group);
QString expenseAccount(int index);
const QString &disposalAccount();

// Accounts a group proposes to its assets: account type, account, standard history.
struct GroupAccount {
    QString type, account, history;
};
QVector<GroupAccount> groupAccounts(int group);

// Product of a company for group g, template t: code, tree code (digits only).
QString productCode(int group, int templ);
QString productTree(int group, int templ);
// Classification of group g, template t: code and tree code, for the company's picture.
QString classificationCode(int group, int templ);
QString classificationTree(const QString &company, int group, int templ);
QString classificationPicture(const QString &company);

// Writes the registers every company shares (operators, units, suppliers, cost centres,
// sectors, manufacturers and models, histories, accounts, taxes, pictures). Rows that exist
// are kept.
bool ensureShared(QSqlDatabase &db, store::Dialect dialect, QString *error);
// Writes the company with its parameters, branches, products and asset registers. Rows that
// exist are kept.
bool ensureCompany(QSqlDatabase &db, store::Dialect dialect, const QString &company, QString *error);

// ISO text of a date at midnight: the form both dialects accept for a date column.
QString dateText(const QDate &d);

} // namespace qpx::schema::reg
