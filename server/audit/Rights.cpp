/*
 * Answers what an operator may do in a company by reading the database at the moment of asking,
 * and words the refusal when the answer is no. mayDo() and rightsIn() both go through
 * readRights(), so the single check and the full list follow the same rules. Nothing about an
 * operator is kept between calls; the one lasting value is the string of letters, whose order is
 * also that of the results.
 */
#include "audit/Rights.h"
#include "store/Sql.h"

namespace qpx::audit {

const QString &allRightLetters()
{
    static const QString letters = QStringLiteral("CIAEFRT");
    return letters;
}

QString rightName(Right right)
{
    switch (right) {
    case Right::Consult:
        return QStringLiteral("consulta");
    case Right::Include:
        return QStringLiteral("inclusão");
    case Right::Alter:
        return QStringLiteral("alteração");
    case Right::Delete:
        return QStringLiteral("exclusão");
    case Right::Close:
        return QStringLiteral("cálculo mensal");
    case Right::Reopen:
        return QStringLiteral("estorno do cálculo mensal");
    case Right::TaxFiles:
        return QStringLiteral("geração de arquivos fiscais");
    }
    return {};
}

// Lower case is accepted: 'e' becomes 'E' and gives Right::Delete. The cast works because the
// enumerators are the letters themselves. On false, *right is left untouched.
bool rightOf(QChar letter, Right *right)
{
    const QChar up = letter.toUpper();
    if (!allRightLetters().contains(up))
        return false;
    *right = Right(up.toLatin1());
    return true;
}

namespace {

// The operator's administrator flag and rights in the company, in one statement.
QString readRights(QSqlDatabase &db, const QString &operatorCode, const QString &company)
{
    QString letters;
    bool admin = false, found = false;
    {
        QSqlQuery q =
            store::exec(db,
                        QStringLiteral("SELECT O.IDADMINISTRADOR, D.IDDIREITO FROM OPERADOR O"
                                       " LEFT JOIN DIREITOOPERADOR D ON D.CDOPERADOR = O.CDOPERADOR"
                                       " AND D.CDEMPRESA = :P_CDEMPRESA"
                                       " WHERE O.CDOPERADOR = :P_CDOPERADOR AND O.IDOPERATIVO = 'A'"),
                        {{QStringLiteral(":P_CDEMPRESA"), company}, {QStringLiteral(":P_CDOPERADOR"), operatorCode}});
        // The LEFT JOIN gives an active operator without rights one row with a null letter, so an
        // administrator needs no rows in DIREITOOPERADOR. An unknown or inactive operator gives no
        // row at all.
        while (q.next()) {
            found = true;
            admin = admin || q.value(0).toString() == QLatin1String("S");
            const QString letter = q.value(1).toString().trimmed();
            if (!letter.isEmpty() && !letters.contains(letter))
                letters += letter;
        }
    }
    if (!found)
        return {};
    if (admin)
        return allRightLetters();
    // The query sets no order, so the letters are put in that of allRightLetters(): rows A, C give
    // "CA".
    QString ordered;
    for (QChar c : allRightLetters())
        if (letters.contains(c))
            ordered += c;
    return ordered;
}

} // namespace

bool mayDo(QSqlDatabase &db, const QString &operatorCode, const QString &company, Right right)
{
    return readRights(db, operatorCode, company).contains(QChar(char(right)));
}

QString rightsIn(QSqlDatabase &db, const QString &operatorCode, const QString &company)
{
    return readRights(db, operatorCode, company);
}

QString refusal(const QString &operatorCode, const QString &company, Right right)
{
    if (company.isEmpty())
        return QStringLiteral("Informe a empresa.");
    // The three-argument arg() fills the places in one pass, so a "%2" inside a code is not
    // replaced in turn.
    return QStringLiteral("O operador %1 não tem permissão de %2 na empresa %3.")
        .arg(operatorCode, rightName(right), company);
}

} // namespace qpx::audit
