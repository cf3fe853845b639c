/*
 * Holds the master data of the demo as fixed tables and writes it to the database, together with
 * the seeded random generator and the functions that build codes from table positions. Groups,
 * templates, manufacturers and suppliers refer to one another by zero-based index, and account,
 * product and classification codes are computed from those indexes, so the order of the tables is
 * part of the data. ensureShared must run before ensureCompany, whose rows use the shared units,
 * cost centres, accounts and history texts. Both write through Writer, which leaves rows with an
 * existing key as they are, so they can be repeated on a filled database.
 */
#include "schema/Registers.h"
#include "schema/BulkInsert.h"
#include <cmath>

namespace qpx::schema::reg {

using store::Dialect;

// ---------------------------------------------------------------- random numbers

std::uint64_t Random::next()
{
    // This is the SplitMix64 step. The state only moves by a fixed odd constant, and the shifts
    // and multiplications work on a copy, so the state runs through all 2^64 values before it
    // repeats. The same seed gives the same sequence, which keeps generated data reproducible.
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Returns 0 to n - 1. For n of 1 or less it returns 0 without calling next(), so the sequence does
// not advance; changing that would shift the values drawn afterwards from the same seed.
int Random::below(int n)
{
    return n <= 1 ? 0 : int(next() % std::uint64_t(n));
}
// Both ends are included: between(1, 9) is 1 + below(9), so 1 to 9. When hi is not above lo the
// result is lo and nothing is drawn. The span hi - lo + 1 has to fit in an int.
int Random::between(int lo, int hi)
{
    return lo + below(hi - lo + 1);
}
// Keeps the upper 53 bits of the draw, as many as a double holds exactly, and divides by 2^53. The
// fraction is therefore at least 0 and below 1, and it is then scaled to the range from lo to hi.
double Random::real(double lo, double hi)
{
    return lo + (hi - lo) * double(next() >> 11) / double(1ull << 53);
}
// Uses one draw whatever p is. As the drawn value is at least 0 and below 1, p = 0 never succeeds
// and p = 1 always does.
bool Random::chance(double p)
{
    return real(0, 1) < p;
}

// Returns an index with a probability proportional to its weight. With {3, 6, 20} the total is 29;
// a pick of 10 becomes 7 after the first weight and 1 after the second, which is below 20, so the
// result is index 2.
int Random::weighted(const QVector<int> &weights)
{
    int total = 0;
    for (int w : weights)
        total += w;
    int pick = below(total);
    for (int i = 0; i < weights.size(); ++i) {
        if (pick < weights[i])
            return i;
        pick -= weights[i];
    }
    // Reached when the weights add up to zero, since a pick of 0 is not below a weight of 0. An
    // empty list gives -1 here, so callers must pass at least one weight if they use the result as
    // an index.
    return int(weights.size()) - 1;
}

// ---------------------------------------------------------------- CPF / CNPJ

static int checkDigit(const QString &digits, const QVector<int> &weights)
{
    // Modulo-11 check digit. The weights decide how many leading characters are read, so the text
    // must be at least that long and hold decimal digits only; digitValue() returns -1 for other
    // characters, which would distort the sum.
    int sum = 0;
    for (int i = 0; i < weights.size(); ++i)
        sum += digits.at(i).digitValue() * weights[i];
    const int r = sum % 11;
    // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit, so both map to 0. A
    // remainder of 3 gives 8.
    return r < 2 ? 0 : 11 - r;
}

// Turns nine digits into the eleven of a CPF. The second check digit also covers the first, so the
// first must be appended before the second call; that is why the second weight list has one entry
// more.
QString cpfWithCheckDigits(const QString &nineDigits)
{
    QString s = nineDigits;
    s += QString::number(checkDigit(s, {10, 9, 8, 7, 6, 5, 4, 3, 2}));
    s += QString::number(checkDigit(s, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
    return s;
}

// Turns twelve digits into the fourteen of a CNPJ. For 112223330001 the first weighted sum is 102,
// remainder 3, digit 8. With that 8 appended the second sum is 120, remainder 10, digit 1, so the
// result is 11222333000181, the number companyCnpj() returns for company 01.
QString cnpjWithCheckDigits(const QString &twelveDigits)
{
    QString s = twelveDigits;
    s += QString::number(checkDigit(s, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    s += QString::number(checkDigit(s, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    return s;
}

// ---------------------------------------------------------------- fixed registers

const QVector<Manufacturer> &manufacturers()
{
    // The templates in groups() name a manufacturer by its position here and a model by its
    // position in the inner list: manufacturer 0 with model 1 is "TMQ-400 CNC". Add new entries at
    // the end, since an insertion would silently redirect the templates. The last entry has no
    // models, and the one template that uses it sets none.
    static const QVector<Manufacturer> list = {
        {"0000000001", "Tornomaq Máquinas Operatrizes", {"TMQ-250 CNC", "TMQ-400 CNC", "CU-800 Centro de Usinagem"}},
        {"0000000002", "Eletromotores do Brasil", {"Compressor EB-40", "Motor trifásico 50 cv"}},
        {"0000000003", "Movicarga Equipamentos", {"Empilhadeira ME-25", "Ponte rolante PR-10t"}},
        {"0000000004", "InfoTech Computadores", {"Notebook IT-14", "Desktop IT-Pro", "Servidor IT-R740"}},
        {"0000000005", "Compualfa Periféricos", {"Monitor CA-27", "Multifuncional CA-M500", "Switch CA-48P"}},
        {"0000000006", "Móveis Ipê", {"Linha Executiva", "Linha Operacional"}},
        {"0000000007", "AutoSul Veículos", {"Sedã AS-200", "Hatch AS-100", "SUV AS-400"}},
        {"0000000008", "Titan Caminhões e Tratores", {"Toco T-1317", "Truck T-2429", "Trator TT-85", "Furgão TF-10"}},
        {"0000000009", "Climatiza Refrigeração", {"Chiller CZ-120"}},
        {"0000000010", "Hidrofort Prensas", {"Prensa HF-200t"}},
        {"0000000011", "Fabricação Própria", {}},
    };
    return list;
}

// The position of a group in this list is the "group" argument of the account, product and
// classification functions below, and suppliers() stores it as preferredGroup. Reordering the
// groups changes those codes, while rows already stored keep the old ones. New groups belong at
// the end, and classificationPicture() limits how many fit.
const QVector<Group> &groups()
{
    // Values here must exist in other registers: unit in UNIDMEDIDA and the characteristics in
    // ESPECIFICABEM, both filled below. expenseAccount is an index for the function of that name,
    // 0 for administrative and 1 for production; -1 gives the group no accounts at all. Groups
    // with "N" for a depreciation kind carry a life of 0 for it. Designated initialisers must
    // follow the order in which the members are declared.
    static const QVector<Group> list = {
        {.code = "000001",
         .name = "Edificações",
         .lifeAccounting = 300,
         .lifeFiscal = 300,
         .depAccounting = "S",
         .depFiscal = "S",
         .pisIdentifier = "01",
         .unit = "UN",
         .weight = 3,
         .templates = {{.name = "Galpão industrial", .minValue = 800000, .maxValue = 3200000},
                       {.name = "Prédio administrativo", .minValue = 1200000, .maxValue = 4500000},
                       {.name = "Depósito de materiais", .minValue = 350000, .maxValue = 1200000}},
         .characteristics = {"000009"},
         .expenseAccount = 0,
         .usedAllowed = false},
        {.code = "000002",
         .name = "Instalações",
         .lifeAccounting = 120,
         .lifeFiscal = 120,
         .depAccounting = "S",
         .depFiscal = "S",
         .pisIdentifier = "03",
         .unit = "UN",
         .weight = 6,
         .templates = {{.name = "Instalação elétrica industrial", .minValue = 40000, .maxValue = 320000},
                       {.name = "Sistema de ar condicionado central",
                        .manufacturer = 8,
                        .model = 0,
                        .minValue = 60000,
                        .maxValue = 280000,
                        .characteristic = "serie"},
                       {.name = "Rede hidráulica e de ar comprimido", .minValue = 25000, .maxValue = 150000},
                       {.name = "Sistema de combate a incêndio", .minValue = 30000, .maxValue = 180000}},
         .characteristics = {"000010", "000003"},
         .expenseAccount = 1,
         .usedAllowed = false},
        {.code = "000003",
         .name = "Máquinas e Equipamentos",
         .lifeAccounting = 120,
         .lifeFiscal = 120,
         .depAccounting = "S",
         .depFiscal = "S",
         .pisIdentifier = "04",
         .unit = "UN",
         .weight = 20,
         .templates = {{.name = "Torno CNC",
                        .manufacturer = 0,
                        .model = 0,
                        .minValue = 180000,
                        .maxValue = 650000,
                        .characteristic = "serie"},
                       {.name = "Torno CNC de grande porte",
                        .manufacturer = 0,
                        .model = 1,
                        .minValue = 320000,
                        .maxValue = 900000,
                        .characteristic = "serie"},
                       {.name = "Centro de usinagem",
                        .manufacturer = 0,
                        .model = 2,
                        .minValue = 450000,
                        .maxValue = 1400000,
                        .characteristic = "serie"},
                       {.name = "Compressor de ar",
                        .manufacturer = 1,
                        .model = 0,
                        .minValue = 25000,
                        .maxValue = 90000,
                        .characteristic = "serie"},
                       {.name = "Motor elétrico trifásico",
                        .manufacturer = 1,
                        .model = 1,
                        .minValue = 8000,
                        .maxValue = 30000,
                        .characteristic = "serie"},
                       {.name = "Empilhadeira elétrica",
                        .manufacturer = 2,
                        .model = 0,
                        .minValue = 90000,
                        .maxValue = 240000,
                        .characteristic = "serie"},
                       {.name = "Ponte rolante",
                        .manufacturer = 2,
                        .model = 1,
                        .minValue = 150000,
                        .maxValue = 480000,
                        .characteristic = "serie"},
                       {.name = "Prensa hidráulica",
                        .manufacturer = 9,
                        .model = 0,
                        .minValue = 120000,
                        .maxValue = 520000,
                        .characteristic = "serie"},
                       {.name = "Bancada de montagem",
                        .manufacturer = 10,
                        .minValue = 2500,
                        .maxValue = 9000,
                        .maxQuantity = 4}},
         .characteristics = {"000001", "000002", "000003"},
         .expenseAccount = 1,
         .usedAllowed = true},
        {.code = "000004",
         .name = "Móveis e Utensílios",
         .lifeAccounting = 120,
         .lifeFiscal = 120,
         .depAccounting = "S",
         .depFiscal = "S",
         .pisIdentifier = "99",
         .unit = "UN",
         .weight = 22,
         .templates = {{.name = "Mesa de escritório",
                        .manufacturer = 5,
                        .model = 0,
                        .minValue = 600,
                        .maxValue = 2800,
                        .maxQuantity = 12},
                       {.name = "Cadeira giratória",
                        .manufacturer = 5,
                        .model = 1,
                        .minValue = 350,
                        .maxValue = 1600,
                        .maxQuantity = 20},
                       {.name = "Armário de aço",
                        .manufacturer = 5,
                        .model = 1,
                        .minValue = 700,
                        .maxValue = 2400,
                        .maxQuantity = 6},
                       {.name = "Estação de trabalho",
                        .manufacturer = 5,
                        .model = 0,
                        .minValue = 1800,
                        .maxValue = 6500,
                        .maxQuantity = 8},
                       {.name = "Arquivo deslizante",
                        .manufacturer = 5,
                        .model = 1,
                        .minValue = 4000,
                        .maxValue = 15000,
                        .maxQuantity = 2}},
         .characteristics = {},
         .expenseAccount = 0,
         .usedAllowed = true},
        {.code = "000005",
         .name = "Computadores e Periféricos",
         .lifeAccounting = 60,
         .lifeFiscal = 60,
         .depAccounting = "S",
         .depFiscal = "S",
         .pisIdentifier = "05",
         .unit = "UN",
         .weight = 25,
         .templates = {{.name = "Notebook",
                        .manufacturer = 3,
                        .model = 0,
                        .minValue = 3500,
                        .maxValue = 12000,
                        .characteristic = "serie"},
                       {.name = "Computador desktop",
                        .manufacturer = 3,
                        .model = 1,
                        .minValue = 2800,
                        .maxValue = 8500,
                        .characteristic = "serie"},
                       {.name = "Servidor de rede",
                        .manufacturer = 3,
                        .model = 2,
                        .minValue = 25000,
                        .maxValue = 90000,
                        .characteristic = "serie"},
                       {.name = "Monitor",
                        .manufacturer = 4,
                        .model = 0,
                        .minValue = 900,
                        .maxValue = 3800,
                        .characteristic = "serie"},
                       {.name = "Impressora multifuncional",
                        .manufacturer = 4,
                        .model = 1,
                        .minValue = 1800,
                        .maxValue = 14000,
                        .characteristic = "serie"},
                       {.name = "Switch de rede",
                        .manufacturer = 4,
                        .model = 2,
                        .minValue = 2500,
                        .maxValue = 22000,
                        .characteristic = "serie"}},
         .characteristics = {"000001", "000002", "000008"},
         .expenseAccount = 0,
         .usedAllowed = true},
        {.code = "000006",
         .name = "Veículos de Passageiros",
         .lifeAccounting = 60,
         .lifeFiscal = 60,
         .depAccounting = "S",
         .depFiscal = "S",
         .pisIdentifier = "06",
         .unit = "UN",
         .weight = 6,
         .templates = {{.name = "Automóvel sedã",
                        .manufacturer = 6,
                        .model = 0,
                        .minValue = 95000,
                        .maxValue = 180000,
                        .characteristic = "placa"},
                       {.name = "Automóvel hatch",
                        .manufacturer = 6,
                        .model = 1,
                        .minValue = 65000,
                        .maxValue = 110000,
                        .characteristic = "placa"},
                       {.name = "Utilitário esportivo",
                        .manufacturer = 6,
                        .model = 2,
                        .minValue = 140000,
                        .maxValue = 260000,
                        .characteristic = "placa"}},
         .characteristics = {"000005", "000006", "000007"},
         .expenseAccount = 0,
         .usedAllowed = true},
        {.code = "000007",
         .name = "Veículos de Carga e Tratores",
         .lifeAccounting = 48,
         .lifeFiscal = 48,
         .depAccounting = "S",
         .depFiscal = "S",
         .pisIdentifier = "06",
         .unit = "UN",
         .weight = 5,
         .templates = {{.name = "Caminhão toco",
                        .manufacturer = 7,
                        .model = 0,
                        .minValue = 280000,
                        .maxValue = 450000,
                        .characteristic = "placa"},
                       {.name = "Caminhão truck",
                        .manufacturer = 7,
                        .model = 1,
                        .minValue = 420000,
                        .maxValue = 720000,
                        .characteristic = "placa"},
                       {.name = "Trator agrícola",
                        .manufacturer = 7,
                        .model = 2,
                        .minValue = 180000,
                        .maxValue = 390000,
                        .characteristic = "serie"},
                       {.name = "Furgão de carga",
                        .manufacturer = 7,
                        .model = 3,
                        .minValue = 150000,
                        .maxValue = 260000,
                        .characteristic = "placa"}},
         .characteristics = {"000005", "000006", "000007"},
         .expenseAccount = 1,
         .usedAllowed = true},
        {.code = "000008",
         .name = "Terrenos",
         .lifeAccounting = 0,
         .lifeFiscal = 0,
         .depAccounting = "N",
         .depFiscal = "N",
         .pisIdentifier = "99",
         .unit = "M2",
         .weight = 2,
         .templates = {{.name = "Terreno urbano", .minValue = 300000, .maxValue = 2500000},
                       {.name = "Terreno industrial", .minValue = 800000, .maxValue = 4000000}},
         .characteristics = {},
         .expenseAccount = 0,
         .usedAllowed = false},
        {.code = "000009",
         .name = "Benfeitorias em Imóveis de Terceiros",
         .lifeAccounting = 120,
         .lifeFiscal = 0,
         .depAccounting = "S",
         .depFiscal = "N",
         .pisIdentifier = "02",
         .unit = "VB",
         .weight = 4,
         .templates = {{.name = "Reforma de escritório alugado", .minValue = 20000, .maxValue = 260000},
                       {.name = "Mezanino em galpão locado", .minValue = 45000, .maxValue = 380000}},
         .characteristics = {},
         .expenseAccount = -1,
         .usedAllowed = false},
    };
    return list;
}

// Sectors name their responsible person by these codes, so a code used there may not be dropped
// here. The code and the name of the first entry are both matched literally by ensureDemoRights,
// and fillDemo looks for the code to recognise a demo database; changing either text means
// changing those statements too.
const QVector<Operator> &operators()
{
    static const QVector<Operator> list = {
        {"000000000099", "Operador de Demonstração", "A"}, {"000000000001", "Ana Paula Ribeiro", "A"},
        {"000000000002", "Carlos Eduardo Nunes", "A"},     {"000000000003", "Fernanda Souza Lima", "A"},
        {"000000000004", "Roberto Alves Costa", "I"},
    };
    return list;
}

// preferredGroup is a zero-based index into groups(), so 2 means the group with code 000003.
// personType decides in supplierNumber() between a CPF ("F") and a CNPJ ("J"). The position in the
// list seeds the supplier's number, so append new suppliers instead of inserting them.
const QVector<Supplier> &suppliers()
{
    static const QVector<Supplier> list = {
        {.code = "000001",
         .legalName = "Tornomaq Máquinas Operatrizes Ltda",
         .tradeName = "Tornomaq",
         .personType = "J",
         .situation = "A",
         .preferredGroup = 2},
        {.code = "000002",
         .legalName = "InfoTech Comércio de Computadores Ltda",
         .tradeName = "InfoTech",
         .personType = "J",
         .situation = "A",
         .preferredGroup = 4},
        {.code = "000003",
         .legalName = "Móveis Ipê Indústria e Comércio Ltda",
         .tradeName = "Móveis Ipê",
         .personType = "J",
         .situation = "A",
         .preferredGroup = 3},
        {.code = "000004",
         .legalName = "AutoSul Concessionária de Veículos S.A.",
         .tradeName = "AutoSul",
         .personType = "J",
         .situation = "A",
         .preferredGroup = 5},
        {.code = "000005",
         .legalName = "Titan Caminhões Distribuidora Ltda",
         .tradeName = "Titan Distribuidora",
         .personType = "J",
         .situation = "A",
         .preferredGroup = 6},
        {.code = "000006",
         .legalName = "Construtora Alicerce Ltda",
         .tradeName = "Alicerce",
         .personType = "J",
         .situation = "A",
         .preferredGroup = 0},
        {.code = "000007",
         .legalName = "Climatiza Instalações Térmicas Ltda",
         .tradeName = "Climatiza",
         .personType = "J",
         .situation = "A",
         .preferredGroup = 1},
        {.code = "000008",
         .legalName = "Compualfa Distribuidora Ltda",
         .tradeName = "Compualfa",
         .personType = "J",
         .situation = "A",
         .preferredGroup = 4},
        {.code = "000009",
         .legalName = "Movicarga Equipamentos Industriais Ltda",
         .tradeName = "Movicarga",
         .personType = "J",
         .situation = "A",
         .preferredGroup = 2},
        {.code = "000010",
         .legalName = "Eletromotores do Brasil S.A.",
         .tradeName = "EletroBrasil",
         .personType = "J",
         .situation = "A",
         .preferredGroup = 2},
        {.code = "000011",
         .legalName = "Papelaria e Móveis Central Ltda",
         .tradeName = "Central Móveis",
         .personType = "J",
         .situation = "I",
         .preferredGroup = 3},
        {.code = "000012",
         .legalName = "João Carlos Pereira",
         .tradeName = "João Pereira",
         .personType = "F",
         .situation = "A",
         .preferredGroup = 5},
        {.code = "000013",
         .legalName = "Maria Aparecida Santos",
         .tradeName = "Maria Santos",
         .personType = "F",
         .situation = "A",
         .preferredGroup = 3},
        {.code = "000014",
         .legalName = "Antônio Ferreira Lima",
         .tradeName = "Antônio Lima",
         .personType = "F",
         .situation = "I",
         .preferredGroup = 4},
        {.code = "000015",
         .legalName = "Reformas Prisma Engenharia Ltda",
         .tradeName = "Prisma Engenharia",
         .personType = "J",
         .situation = "A",
         .preferredGroup = 8},
    };
    return list;
}

// Computes the tax number of supplier i instead of storing it. The generator is local and seeded
// from the index alone, so repeated calls agree and draws made elsewhere have no influence. The
// index must be valid for suppliers().
QString supplierNumber(int i)
{
    Random rnd(0x5EED0000ull + std::uint64_t(i) * 7919ull);
    QString base;
    const bool person = QLatin1String(suppliers().at(i).personType) == QLatin1String("F");
    const int digits = person ? 9 : 8;
    // The first digit is drawn from 1 to 9 so that the number has no leading zero. A person gets 9
    // digits plus 2 check digits, 11 in all; a company gets 8 digits, the suffix 0001 and 2 check
    // digits, 14 in all.
    for (int k = 0; k < digits; ++k)
        base += QString::number(k == 0 ? rnd.between(1, 9) : rnd.below(10));
    return person ? cpfWithCheckDigits(base) : cnpjWithCheckDigits(base + QLatin1String("0001"));
}

// ensureCompany copies these to TIPODEPREC for the company it sets up. Accounting and fiscal
// values are separate fields: the coefficients are equal in each entry, while the last entry
// differs from the first by an incentive on the fiscal side alone.
const QVector<DepType> &depreciationTypes()
{
    static const QVector<DepType> list = {
        {.code = "000001",
         .name = "Normal - um turno de 8 horas",
         .coefAccounting = 1.0,
         .coefFiscal = 1.0,
         .incentiveAccounting = 0.0,
         .incentiveFiscal = 0.0},
        {.code = "000002",
         .name = "Acelerada - dois turnos (16 horas)",
         .coefAccounting = 1.5,
         .coefFiscal = 1.5,
         .incentiveAccounting = 0.0,
         .incentiveFiscal = 0.0},
        {.code = "000003",
         .name = "Acelerada - três turnos (24 horas)",
         .coefAccounting = 2.0,
         .coefFiscal = 2.0,
         .incentiveAccounting = 0.0,
         .incentiveFiscal = 0.0},
        {.code = "000004",
         .name = "Incentivada - um turno com incentivo fiscal",
         .coefAccounting = 1.0,
         .coefFiscal = 1.0,
         .incentiveAccounting = 0.0,
         .incentiveFiscal = 10.0},
    };
    return list;
}

// Accounting and fiscal depreciation are switched separately: the leasing entry has accounting on
// and fiscal off, and the loan entry has both off.
const QVector<Regime> &regimes()
{
    static const QVector<Regime> list = {
        {.code = "000001", .name = "Próprio", .depAccounting = "S", .depFiscal = "S"},
        {.code = "000002", .name = "Arrendamento mercantil (leasing)", .depAccounting = "S", .depFiscal = "N"},
        {.code = "000003", .name = "Comodato - bem de terceiros", .depAccounting = "N", .depFiscal = "N"},
    };
    return list;
}

// centreName() holds the matching names in the same order, so a new code needs a new name at the
// same position. sectors() and centresOfBranch() repeat these codes literally and must stay within
// this list.
QStringList costCentres()
{
    return {QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003"), QStringLiteral("0004"),
            QStringLiteral("0005"), QStringLiteral("0006"), QStringLiteral("0007")};
}

// The index is the position in costCentres(), 0 to 6, and is not checked. The returned pointer
// refers to static text and stays valid.
static const char *centreName(int i)
{
    static const char *names[] = {
        "Administração", "Produção", "Manutenção", "Comercial", "Logística", "Tecnologia da Informação", "Diretoria"};
    return names[i];
}

// A sector is identified by cost centre and code together: the codes start again at 0001 under
// each centre, so a code alone is ambiguous. The centre must appear in costCentres() and the
// responsible person in operators(), because ensureShared writes those two registers before this
// one.
const QVector<Sector> &sectors()
{
    static const QVector<Sector> list = {
        {.centre = "0001",
         .code = "0001",
         .name = "Contabilidade",
         .abbreviation = "CONT",
         .responsible = "000000000001"},
        {.centre = "0001",
         .code = "0002",
         .name = "Recursos Humanos",
         .abbreviation = "RH",
         .responsible = "000000000002"},
        {.centre = "0001", .code = "0003", .name = "Financeiro", .abbreviation = "FIN", .responsible = "000000000001"},
        {.centre = "0002", .code = "0001", .name = "Usinagem", .abbreviation = "USI", .responsible = "000000000003"},
        {.centre = "0002", .code = "0002", .name = "Montagem", .abbreviation = "MON", .responsible = "000000000003"},
        {.centre = "0002", .code = "0003", .name = "Pintura", .abbreviation = "PIN", .responsible = "000000000004"},
        {.centre = "0003",
         .code = "0001",
         .name = "Manutenção Elétrica",
         .abbreviation = "MELE",
         .responsible = "000000000002"},
        {.centre = "0003",
         .code = "0002",
         .name = "Manutenção Mecânica",
         .abbreviation = "MMEC",
         .responsible = "000000000003"},
        {.centre = "0004",
         .code = "0001",
         .name = "Vendas Internas",
         .abbreviation = "VEND",
         .responsible = "000000000001"},
        {.centre = "0004", .code = "0002", .name = "Marketing", .abbreviation = "MKT", .responsible = "000000000099"},
        {.centre = "0005", .code = "0001", .name = "Expedição", .abbreviation = "EXP", .responsible = "000000000002"},
        {.centre = "0005",
         .code = "0002",
         .name = "Almoxarifado",
         .abbreviation = "ALM",
         .responsible = "000000000002"},
        {.centre = "0006",
         .code = "0001",
         .name = "Infraestrutura",
         .abbreviation = "INFRA",
         .responsible = "000000000099"},
        {.centre = "0006",
         .code = "0002",
         .name = "Suporte ao Usuário",
         .abbreviation = "SUP",
         .responsible = "000000000099"},
    };
    return list;
}

// Builds four-character codes from the company and a one-digit number: "01" gives 0101, 0102 and
// 0103, while "02" gives 0201 and 0202. Companies without a case of their own get three branches.
// More than nine would lengthen the code.
QStringList branchesOf(const QString &company)
{
    const int n = company == QLatin1String("02") ? 2 : 3;
    QStringList list;
    for (int i = 1; i <= n; ++i)
        list << company + QLatin1Char('0') + QString::number(i);
    return list;
}

// Here n counts from 0, whereas the branch code counts from 1. The fixed name lists have as many
// entries as branchesOf() returns for companies 01 and 02, and the index is not checked, so both
// must grow together. For other companies n = 1 gives "Filial 2".
static QString branchName(const QString &company, int n)
{
    if (company == QLatin1String("01")) {
        static const char *names[] = {"Matriz - São Paulo", "Filial Campinas", "Filial Curitiba"};
        return QString::fromUtf8(names[n]);
    }
    if (company == QLatin1String("02")) {
        static const char *names[] = {"Matriz - Belo Horizonte", "Filial Uberlândia"};
        return QString::fromUtf8(names[n]);
    }
    return n == 0 ? QStringLiteral("Matriz") : QStringLiteral("Filial %1").arg(n + 1);
}

// Takes the zero-based branch position. The head office, position 0, has all the cost centres; the
// others have four each. Positions 2 and above share the default list, so a further branch would
// work without a new case.
QStringList centresOfBranch(int n)
{
    switch (n) {
    case 0:
        return costCentres();
    case 1:
        return {QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003"), QStringLiteral("0005")};
    default:
        return {QStringLiteral("0002"), QStringLiteral("0003"), QStringLiteral("0004"), QStringLiteral("0005")};
    }
}

// Appends the group number, counted from 1 and padded to five digits, to the heading 12301: group
// index 2 gives 1230100003. ensureShared creates the heading and one such account per group.
QString costAccount(int group)
{
    return QStringLiteral("12301%1").arg(group + 1, 5, 10, QLatin1Char('0'));
}
// Same numbering as costAccount() under the heading 12302, so the two accounts of a group share
// their last five digits: index 2 gives 1230200003.
QString accumulatedAccount(int group)
{
    return QStringLiteral("12302%1").arg(group + 1, 5, 10, QLatin1Char('0'));
}
// The index selects an expense account, not a group, and several groups share one. ensureShared
// creates indexes 0 to 2; other values form a code that is not in the chart of accounts.
QString expenseAccount(int index)
{
    return QStringLiteral("32101%1").arg(index + 1, 5, 10, QLatin1Char('0'));
}
// One account serves the disposals of all groups that have accounts, so there is no index.
// Returning a reference to a function-local static avoids building the text again on each call.
const QString &disposalAccount()
{
    static const QString code = QStringLiteral("3310100001");
    return code;
}

// Lists the accounts of a group with their account type and history code. Group index 2 yields
// 1230100003, 1230200003, 3210100002 and 3310100001. The types must exist in TIPOCONTABEM and the
// history codes in HISTPADR.
QVector<GroupAccount> groupAccounts(int g)
{
    const auto &grp = groups()[g];
    QVector<GroupAccount> list;
    // This has to come before expenseAccount() is called: an index of -1 would build 3210100000,
    // an account that is never created.
    if (grp.expenseAccount < 0)
        return list;
    list.append({QStringLiteral("000001"), costAccount(g), QStringLiteral("0001")});
    // Groups without accounting depreciation, such as land, get just the cost and disposal
    // accounts. The fiscal flag plays no part here.
    if (QLatin1String(grp.depAccounting) == QLatin1String("S")) {
        list.append({QStringLiteral("000002"), accumulatedAccount(g), QStringLiteral("0002")});
        list.append({QStringLiteral("000003"), expenseAccount(grp.expenseAccount), QStringLiteral("0002")});
    }
    list.append({QStringLiteral("000004"), disposalAccount(), QStringLiteral("0003")});
    return list;
}

// Gives each group a block of one hundred codes: group index 2 and template index 0 give
// 0000000301. The round number 0000000300 is the group's own node in ensureCompany, so a group can
// have at most 99 templates before its codes run into the next block.
QString productCode(int group, int templ)
{
    return QStringLiteral("%1").arg((group + 1) * 100 + templ + 1, 10, 10, QLatin1Char('0'));
}

// The tree code is the root 01, two digits for the group and four for the template, so group index
// 2 and template index 0 give 01030001. These widths must match the picture 99.99.9999 that
// ensureShared stores for the product tree.
QString productTree(int group, int templ)
{
    return QStringLiteral("01%1%2").arg(group + 1, 2, 10, QLatin1Char('0')).arg(templ + 1, 4, 10, QLatin1Char('0'));
}

// The picture sets the width of each classification level and is stored with the company's
// parameters. Company 02 has a single digit for level 1, which is just enough for the nine groups;
// a tenth would produce two digits and no longer fit its picture.
QString classificationPicture(const QString &company)
{
    return company == QLatin1String("02") ? QStringLiteral("9.99.999") : QStringLiteral("99.99.999");
}

// Level 1 is the group, level 2 the use (administrative / operational), level 3 the kind of
// asset; the widths follow the company's picture.
static QString classificationLevel1(const QString &company, int group)
{
    // Counts the nines before the first dot of the picture. Group index 2 becomes "03" with
    // 99.99.999 and "3" with 9.99.999.
    const int width = classificationPicture(company).section(QLatin1Char('.'), 0, 0).size();
    return QStringLiteral("%1").arg(group + 1, width, 10, QLatin1Char('0'));
}

// Extends the level 1 code by two digits for the use: 0 gives 01 (administrative) and 1 gives 02
// (operational). A parent's code is thus a prefix of its children's codes.
static QString classificationLevel2(const QString &company, int group, int use)
{
    return classificationLevel1(company, group) + QStringLiteral("%1").arg(use + 1, 2, 10, QLatin1Char('0'));
}

// Templates alternate between the two uses by even and odd index. Group index 2 and template index
// 3 fall under operational use and give 0302004 for company 01 and 302004 for company 02. The last
// three digits count through the whole group, so they do not restart under the second use.
QString classificationTree(const QString &company, int group, int templ)
{
    return classificationLevel2(company, group, templ % 2) +
           QStringLiteral("%1").arg(templ + 1, 3, 10, QLatin1Char('0'));
}

// Codes: group * 100 + 1 (level 1), + 2/3 (level 2), + 10 + template (level 3).
QString classificationCode(int group, int templ)
{
    // The group counts from 1 in this formula, so group index 2 and template index 3 give 000313.
    // The offset of 10 keeps clear of the codes for levels 1 and 2, and template indexes up to 89
    // stay inside the group's hundred. Unlike the tree code, this one is the same in all
    // companies.
    return QStringLiteral("%1").arg((group + 1) * 100 + 10 + templ, 6, 10, QLatin1Char('0'));
}

// A negative use selects the level 1 entry. Group index 2 gives 000301 for -1, 000302 for use 0
// and 000303 for use 1.
static QString classificationCodeOfLevel(int group, int level2Use)
{
    return QStringLiteral("%1").arg((group + 1) * 100 + (level2Use < 0 ? 1 : 2 + level2Use), 6, 10, QLatin1Char('0'));
}

// Writes a date as ISO text at midnight, for example 2025-03-31T00:00:00, a form in which text
// order equals date order. An invalid date gives a null QString instead of a malformed text.
QString dateText(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1String("T00:00:00") : QString();
}

// ---------------------------------------------------------------- writing

namespace {

// Decodes the text as UTF-8, so that accented letters arrive as characters, and returns it as a
// QVariant ready for a row.
QVariant s(const char *text)
{
    return QString::fromUtf8(text);
}

// Writes whole tables for the two ensure functions and passes the first error on. It keeps a
// reference to the database and the caller's error pointer, so it may not outlive either. It
// neither begins nor commits a transaction; that is left to the caller.
class Writer {
public:
    Writer(QSqlDatabase &db, QString *error) : m_db(db), m_error(error) {}
    // Writes rows into table, keeping rows whose key exists.
    bool put(const QString &table, const QStringList &columns, const QVector<QVariantList> &rows)
    {
        // The last argument makes existing keys a silent skip. A repeated run therefore adds
        // missing rows but does not carry changed texts or values from the tables in this source
        // into rows already stored.
        BulkInsert ins(m_db, table, columns, true);
        for (const auto &r : rows)
            if (!ins.add(r))
                return fail(ins.error());
        // finish() writes the rows still buffered; without it the last partial batch would be
        // lost. It also completes this table before the next put() starts, so later rows can refer
        // to these.
        return ins.finish() || fail(ins.error());
    }

private:
    bool fail(const QString &e)
    {
        if (m_error)
            *m_error = e;
        return false;
    }
    QSqlDatabase &m_db;
    QString *m_error;
};

// Splits at commas without trimming, so the list must not contain spaces. The order of the names
// must match the order of the values in the rows, which are bound by position.
QStringList cols(const char *list)
{
    return QString::fromLatin1(list).split(QLatin1Char(','));
}

} // namespace

// Writes the registers that do not belong to a company. Referenced rows go before the rows that
// name them: operators and cost centres before sectors, manufacturers before models. The first
// failed table ends the function, and undoing the earlier ones is up to the caller's transaction.
bool ensureShared(QSqlDatabase &db, Dialect, QString *error)
{
    Writer w(db, error);
    QVector<QVariantList> rows;

    // The fourth value is a null of type string, so new operators start without a password hash.
    // An operator who already exists is skipped and keeps the stored hash.
    for (const auto &op : operators())
        rows.append({s(op.code), s(op.name), s(op.active), QVariant(QMetaType::fromType<QString>())});
    if (!w.put(QStringLiteral("OPERADOR"), cols("CDOPERADOR,NMOPERADOR,IDOPERATIVO,HASHSENHA"), rows))
        return false;

    if (!w.put(QStringLiteral("PARAMPICT"), cols("IDTPPICT,NMTPPICT,DSPICT"),
               {{0, s("Árvore de produtos"), s("99.99.9999")}, {2, s("Plano de contas"), s("9.9.9.99.9999")}}))
        return false;

    // These codes must cover the units used in groups(), which ensureCompany writes into the
    // products.
    if (!w.put(QStringLiteral("UNIDMEDIDA"), cols("SGUNIDADE,DSUNIDADE"),
               {{s("UN"), s("Unidade")},
                {s("PC"), s("Peça")},
                {s("CJ"), s("Conjunto")},
                {s("M2"), s("Metro quadrado")},
                {s("M"), s("Metro")},
                {s("KG"), s("Quilograma")},
                {s("LT"), s("Litro")},
                {s("VB"), s("Verba")}}))
        return false;

    // The same buffer serves one table after another. Without clearing it, the operator rows would
    // be sent to CENTCUST as well.
    rows.clear();
    const QStringList centres = costCentres();
    for (int i = 0; i < centres.size(); ++i)
        rows.append({centres[i], s(centreName(i))});
    if (!w.put(QStringLiteral("CENTCUST"), cols("CDCENTCUST,NMCENTCUST"), rows))
        return false;

    rows.clear();
    for (const auto &sec : sectors())
        rows.append({s(sec.centre), s(sec.code), s(sec.name), s(sec.abbreviation), s(sec.responsible)});
    if (!w.put(QStringLiteral("SETOR"), cols("CDCENTCUST,CDSETOR,NMSETOR,SGSETOR,CDOPERESPBEM"), rows))
        return false;

    rows.clear();
    // Loops by index because supplierNumber() derives the number from the supplier's position.
    for (int i = 0; i < suppliers().size(); ++i) {
        const auto &sp = suppliers()[i];
        rows.append(
            {s(sp.code), supplierNumber(i), s(sp.personType), s(sp.legalName), s(sp.tradeName), s(sp.situation)});
    }
    if (!w.put(QStringLiteral("FORNECEDOR"),
               cols("CDFORNECED,NRINSJURFORN,IDTPIJURFORN,NMRAZSOCFORN,NMFANTFORN,IDSITUCADA"), rows))
        return false;

    rows.clear();
    QVector<QVariantList> models;
    for (const auto &m : manufacturers()) {
        rows.append({s(m.code), s(m.name)});
        // Model codes restart at 1 for each manufacturer, so a model is identified by both codes
        // together. The template index counts from 0: model 1 of a template is stored as
        // 0000000002.
        for (int k = 0; k < m.models.size(); ++k)
            models.append({s(m.code), QStringLiteral("%1").arg(k + 1, 10, 10, QLatin1Char('0')), m.models[k]});
    }
    if (!w.put(QStringLiteral("FABRICANTE"), cols("CDFABRIC,NMFABRIC"), rows) ||
        !w.put(QStringLiteral("MODELO"), cols("CDFABRIC,CDMODELO,NMMODELO"), models))
        return false;

    // groupAccounts() refers to codes 0001 to 0003 from this list, so those must keep their
    // meaning.
    if (!w.put(QStringLiteral("HISTPADR"), cols("CDHISTPADR,DSHISTPADR"),
               {{s("0001"), s("Aquisição de bem do ativo imobilizado")},
                {s("0002"), s("Depreciação do período")},
                {s("0003"), s("Baixa de bem do ativo imobilizado")},
                {s("0004"), s("Transferência entre centros de custo")},
                {s("0005"), s("Apropriação de crédito de ICMS - CIAP")},
                {s("0006"), s("Apropriação de crédito de PIS/COFINS")}}))
        return false;

    // Chart of accounts: headings, then one cost and one accumulated-depreciation account per
    // group, the depreciation expense accounts and the disposal result.
    rows = {{s("1"), QVariant(), s("Ativo"), s("S")},
            {s("12"), QVariant(), s("Ativo Não Circulante"), s("S")},
            {s("123"), QVariant(), s("Imobilizado"), s("S")},
            {s("12301"), QVariant(), s("Imobilizado - Custo"), s("S")},
            {s("12302"), QVariant(), s("(-) Depreciação Acumulada"), s("S")},
            {s("3"), QVariant(), s("Custos e Despesas"), s("S")},
            {s("32"), QVariant(), s("Despesas Operacionais"), s("S")},
            {s("321"), QVariant(), s("Despesas com Depreciação"), s("S")},
            {s("32101"), QVariant(), s("Depreciação e Amortização"), s("S")},
            {s("33"), QVariant(), s("Outros Resultados Operacionais"), s("S")},
            {s("331"), QVariant(), s("Resultado na Alienação de Ativos"), s("S")},
            {s("33101"), QVariant(), s("Alienação de Imobilizado"), s("S")}};
    // Reduced codes are handed out in sequence to the accounts that take postings ("A"), while the
    // headings ("S") have none. Nine groups use 1001 to 1018, the expense accounts 1019 to 1021
    // and the disposal account 1022. The numbers depend on the order of the rows, so a new group
    // would move the later ones by two.
    int reduced = 1001;
    // Both accounts are created for each group, even where groupAccounts() leaves one out. Names
    // are cut to 40 characters: the prefix takes 14, so of the 36 characters in the name of the
    // ninth group 26 remain.
    for (int g = 0; g < groups().size(); ++g) {
        const QString name = QString::fromUtf8(groups()[g].name);
        rows.append({costAccount(g), QString::number(reduced++), name.left(40), s("A")});
        rows.append({accumulatedAccount(g), QString::number(reduced++),
                     (QStringLiteral("Deprec. Acum. ") + name).left(40), s("A")});
    }
    // The indexes 0 to 2 are the ones expenseAccount() can be asked for. A new expense kind needs
    // its row here before a group can point to it.
    rows.append({expenseAccount(0), QString::number(reduced++), s("Depreciação - Administrativo"), s("A")});
    rows.append({expenseAccount(1), QString::number(reduced++), s("Depreciação - Produção"), s("A")});
    rows.append({expenseAccount(2), QString::number(reduced++), s("Amortização de Benfeitorias"), s("A")});
    rows.append({disposalAccount(), QString::number(reduced++), s("Resultado na Baixa de Imobilizado"), s("A")});
    if (!w.put(QStringLiteral("CONTCTBL"), cols("CDCONTCTBL,CDCONTREDU,NMCONTCTBL,IDTIPOCONTA"), rows))
        return false;

    // Taxes have two separate code sets, and the third table links them: PIS is 50 in IMPOSTO but
    // 03 in IMPOSTONFE, and COFINS is 60 against 04. Both code lists are written before the links.
    if (!w.put(QStringLiteral("IMPOSTONFE"), cols("CDIMPOSTONFE,NMIMPOSTONFE"),
               {{s("01"), s("ICMS")}, {s("02"), s("IPI")}, {s("03"), s("PIS")}, {s("04"), s("COFINS")}}) ||
        !w.put(QStringLiteral("IMPOSTO"), cols("CDIMPOSTO,NMIMPOSTO"),
               {{s("01"), s("ICMS")}, {s("02"), s("IPI")}, {s("50"), s("PIS")}, {s("60"), s("COFINS")}}) ||
        !w.put(QStringLiteral("RELIMPOSTO"), cols("CDIMPOSTO,CDIMPOSTONFE"),
               {{s("01"), s("01")}, {s("02"), s("X")}, {s("50"), s("03")}, {s("60"), s("04")}}))
        return false;
    return true;
}

// Demo CNPJs with valid check digits.
static QString companyCnpj(const QString &company)
{
    return company == QLatin1String("01") ? QStringLiteral("11222333000181") : QStringLiteral("45997418000153");
}

static QString companyName(const QString &company)
{
    if (company == QLatin1String("01"))
        return QStringLiteral("Metalúrgica Horizonte Ltda");
    if (company == QLatin1String("02"))
        return QStringLiteral("Comercial Serra Azul S.A.");
    return QStringLiteral("Empresa %1").arg(company);
}

// Writes the registers of one company; ensureShared must have run, since the rows name its units,
// cost centres, accounts and history codes. An existing company keeps its rows and gains those
// that are missing. Nearly all rows carry the company code, so the same codes can be used again in
// another company.
bool ensureCompany(QSqlDatabase &db, Dialect, const QString &company, QString *error)
{
    Writer w(db, error);
    const QVariant c = company;
    // Company 01 differs in three things below: the IDUSAPTRBAIX flag, the fiscal closing date and
    // the monthly ICMS coefficients.
    const bool first = company == QLatin1String("01");
    if (!w.put(QStringLiteral("EMPRESA"), cols("CDEMPRESA,NMEMPRESA,NRCNPJEMPRESA"),
               {{c, companyName(company), companyCnpj(company)}}))
        return false;
    // Company 01 closes its tax books monthly (last closed: March 2025); 02 closed up to 2024.
    const QDate closed = first ? QDate(2025, 3, 31) : QDate(2024, 12, 31);
    // The stored picture comes from the same function that sets the level 1 width in the
    // classification codes, so the two cannot drift apart.
    if (!w.put(QStringLiteral("PARAMEMPRESA"), cols("CDEMPRESA,IDUSAPTRBAIX,CDPICTBEM,DTFECHAFISCAL"),
               {{c, first ? s("S") : s("N"), classificationPicture(company), dateText(closed)}}))
        return false;
    // The last number starts at 0 for a new company. For an existing one the insert is skipped,
    // which matters: resetting the counter would hand out asset numbers again.
    if (!w.put(QStringLiteral("NUMERACAO"), cols("CDEMPRESA,IDNUMERACAO,CDCHAVE,NRULTIMO"),
               {{c, s("BEMATIVO"), QStringLiteral(""), 0}}))
        return false;

    // One pass collects the branches and their cost centre links, but the branches are written
    // first because the links name them. The loop index is the zero-based position that
    // branchName() and centresOfBranch() expect.
    QVector<QVariantList> rows, links;
    const QStringList branches = branchesOf(company);
    for (int b = 0; b < branches.size(); ++b) {
        rows.append({branches[b], c, branchName(company, b)});
        for (const QString &cc : centresOfBranch(b))
            links.append({branches[b], cc});
    }
    if (!w.put(QStringLiteral("FILIAL"), cols("CDFILIAL,CDEMPRESA,NMFILIAL"), rows) ||
        !w.put(QStringLiteral("CENTCUSTFIL"), cols("CDFILIAL,CDCENTCUST"), links))
        return false;

    // Product tree: level 1 the fixed assets, level 2 one node per group, level 3 the products.
    rows = {{c, s("0000000001"), s("01"), s("Bens do Ativo Imobilizado"), s("1"), QVariant()}};
    for (int g = 0; g < groups().size(); ++g) {
        const auto &grp = groups()[g];
        // The group node uses the round hundred and a four-digit tree code, for example 0000000300
        // with 0103. productTree() extends that same prefix, so its products, such as 01030001,
        // fall below it. Only the products carry a unit.
        rows.append({c, QStringLiteral("%1").arg((g + 1) * 100, 10, 10, QLatin1Char('0')),
                     QStringLiteral("01%1").arg(g + 1, 2, 10, QLatin1Char('0')), s(grp.name), s("2"), QVariant()});
        for (int t = 0; t < grp.templates.size(); ++t)
            rows.append({c, productCode(g, t), productTree(g, t), s(grp.templates[t].name), s("3"), s(grp.unit)});
    }
    if (!w.put(QStringLiteral("PRODUTO"), cols("CDEMPRESA,CDPRODUTO,CDARVPROD,NMPRODUTO,CDNVPRODUTO,SGUNIDADE"), rows))
        return false;

    rows.clear();
    // One pass over the groups fills four row sets. Those for characteristics and accounts wait
    // until ESPECIFICABEM and TIPOCONTABEM have been written further down.
    QVector<QVariantList> classes, groupCharacteristics, groupAccounts;
    for (int g = 0; g < groups().size(); ++g) {
        const auto &grp = groups()[g];
        rows.append({c, s(grp.code), s(grp.name), double(grp.lifeAccounting), double(grp.lifeFiscal),
                     s(grp.depAccounting), s(grp.depFiscal), s(grp.pisIdentifier)});
        // Level 1 and the two uses of level 2 are created for each group, even if no template
        // falls under one of them. The trailing "1", "2" or "3" is the level and must agree with
        // the length of the tree code.
        classes.append(
            {c, classificationCodeOfLevel(g, -1), s(grp.code), classificationLevel1(company, g), s(grp.name), s("1")});
        // Names are cut to 50 characters after the suffix is added. The longest group name has 36
        // and this suffix 21, so 57 characters lose the last seven.
        classes.append({c, classificationCodeOfLevel(g, 0), s(grp.code), classificationLevel2(company, g, 0),
                        (QString::fromUtf8(grp.name) + QStringLiteral(" - uso administrativo")).left(50), s("2")});
        classes.append({c, classificationCodeOfLevel(g, 1), s(grp.code), classificationLevel2(company, g, 1),
                        (QString::fromUtf8(grp.name) + QStringLiteral(" - uso operacional")).left(50), s("2")});
        for (int t = 0; t < grp.templates.size(); ++t)
            classes.append({c, classificationCode(g, t), s(grp.code), classificationTree(company, g, t),
                            s(grp.templates[t].name), s("3")});
        for (const QString &characteristic : grp.characteristics)
            groupCharacteristics.append({c, s(grp.code), characteristic});
        // The qualifier is needed because the local vector of the same name hides the function. A
        // group with expenseAccount -1 adds no rows here.
        for (const auto &a : reg::groupAccounts(g))
            groupAccounts.append({c, s(grp.code), a.type, a.account, a.history});
    }
    if (!w.put(
            QStringLiteral("GRUPOBEM"),
            cols(
                "CDEMPRESA,CDGRUPOBEM,NMGRUPOBEM,QTMESDEPREGRBEM,QTMESDEPREFISC,IDDEPRECIAGRBEM,IDDEPRECIAFISC,IDIDENTIFBEM"),
            rows) ||
        !w.put(QStringLiteral("CLASSIFICABEM"),
               cols("CDEMPRESA,CDCLASSIFICABEM,CDGRUPOBEM,CDARVCLASSIFBEM,NMCLASSIFICABEM,CDNVCLASSIFIBEM"), classes))
        return false;

    rows.clear();
    for (const auto &t : depreciationTypes())
        rows.append(
            {c, s(t.code), s(t.name), t.coefAccounting, t.coefFiscal, t.incentiveAccounting, t.incentiveFiscal});
    if (!w.put(QStringLiteral("TIPODEPREC"),
               cols("CDEMPRESA,CDTIPODEPREC,NMTIPODEPREC,NRCOETIPODEP,NRCOETIPODEPFIS,VRTXINCFISTPDEP,VRTXINCFISTPFIS"),
               rows))
        return false;
    rows.clear();
    for (const auto &r : regimes())
        rows.append({c, s(r.code), s(r.name), s(r.depAccounting), s(r.depFiscal)});
    if (!w.put(QStringLiteral("REGIMEBEM"), cols("CDEMPRESA,CDREGIMEBEM,NMREGIMEBEM,IDDEPREGBEM,IDDEPREGBEMFIS"), rows))
        return false;

    if (!w.put(QStringLiteral("ESTADOCONSERVA"), cols("CDEMPRESA,CDESTCONSERVA,NMESTCONSERVA"),
               {{c, s("000001"), s("Novo")},
                {c, s("000002"), s("Ótimo")},
                {c, s("000003"), s("Bom")},
                {c, s("000004"), s("Regular")},
                {c, s("000005"), s("Ruim")},
                {c, s("000006"), s("Inservível")}}))
        return false;

    // The last value is the kind of content: "01" stands with the dates, "02" with the quantities
    // and "03" with free text such as serial numbers. The codes are those listed as
    // characteristics in groups(), so they must be written before the links in ESPECGRUPOBEM.
    if (!w.put(QStringLiteral("ESPECIFICABEM"), cols("CDEMPRESA,CDESPECIFICABEM,NMESPECIFICABEM,IDESPECIFICABEM"),
               {{c, s("000001"), s("Número de série"), s("03")},
                {c, s("000002"), s("Data de término da garantia"), s("01")},
                {c, s("000003"), s("Potência (kW)"), s("02")},
                {c, s("000004"), s("Capacidade (kg)"), s("02")},
                {c, s("000005"), s("Placa do veículo"), s("03")},
                {c, s("000006"), s("Chassi"), s("03")},
                {c, s("000007"), s("Data do último licenciamento"), s("01")},
                {c, s("000008"), s("Memória RAM (GB)"), s("02")},
                {c, s("000009"), s("Área construída (m²)"), s("02")},
                {c, s("000010"), s("Data da última revisão"), s("01")}}) ||
        !w.put(QStringLiteral("ESPECGRUPOBEM"), cols("CDEMPRESA,CDGRUPOBEM,CDESPECIFICABEM"), groupCharacteristics))
        return false;

    // The four types are the ones groupAccounts() assigns, and the last column gives each a
    // distinct role letter. They go in before CTBLGRUPOBEM, which refers to them.
    if (!w.put(QStringLiteral("TIPOCONTABEM"), cols("CDEMPRESA,CDTIPOCONTABEM,NMTIPOCONTABEM,IDPAPELCONTA"),
               {{c, s("000001"), s("Custo de aquisição"), s("C")},
                {c, s("000002"), s("Depreciação acumulada"), s("A")},
                {c, s("000003"), s("Despesa de depreciação"), s("D")},
                {c, s("000004"), s("Resultado na baixa"), s("O")}}) ||
        !w.put(QStringLiteral("CTBLGRUPOBEM"), cols("CDEMPRESA,CDGRUPOBEM,CDTIPOCONTABEM,CDCONTCTBLGRBEM,CDHISTPADR"),
               groupAccounts))
        return false;

    // ICMS coefficients: company 01 keeps them from 2023 on; other companies count 1.00.
    if (first) {
        rows.clear();
        // The fixed seed makes the monthly figures the same on each run. Each month takes two
        // draws, first the total and then the coefficient; changing that order or the range of
        // months changes the figures that follow.
        Random rnd(0xC1A9ull);
        // Covers 2023 and 2024 in full and 2025 up to March, 27 rows in all. The end agrees with
        // the closing date set above for company 01, so the two should be moved together.
        for (int y = 2023; y <= 2025; ++y)
            for (int m = 1; m <= 12 && !(y == 2025 && m > 3); ++m) {
                // Multiplying by 100, rounding and dividing by 100 leaves whole cents.
                const double total = std::round(rnd.real(1.8e6, 3.2e6) * 100) / 100;
                const double coef = std::round(rnd.real(0.82, 0.99) * 10000) / 10000;
                // The taxed sales are computed from the coefficient already rounded to four
                // decimals, so the three stored values agree with one another. A total of
                // 2,000,000.00 with 0.9000 gives 1,800,000.00.
                const double taxed = std::round(total * coef * 100) / 100;
                // The period is text with the month first, such as 03/2025, so sorting the column
                // as text does not give date order.
                rows.append({c, QStringLiteral("%1/%2").arg(m, 2, 10, QLatin1Char('0')).arg(y), taxed, total, coef});
            }
        if (!w.put(QStringLiteral("COEFCIAP"), cols("CDEMPRESA,COMPETENCIA,VRSAIDATRIB,VRSAIDATOTAL,VRCOEFICIAP"),
                   rows))
            return false;
    }
    return true;
}

} // namespace qpx::schema::reg
