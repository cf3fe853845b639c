/*
 * Looks up the operator's rights on a company and disables the widgets they don't cover. Apply()
 * gets the letters once through Of(), which answers from a short-lived cache or asks the server,
 * then passes each widget to Restrict(). The cache is static and shared by all callers until
 * Forget() empties it.
 */
#include "rights/CompanyRights.h"
#include "qvl/core/Quorvel.h"
#include "qvl/net/NetConnection.h"
#include "wire/Methods.h"
#include <QDateTime>
#include <QHash>
#include <QVariant>
#include <QWidget>

namespace qpx {

namespace {

struct Known {
    QString letters;
    QDateTime askedAt;
};

// By operator and company: a right given or taken away shows within this time.
constexpr int FreshSeconds = 30;
const char *const OwnToolTip = "qpxOwnToolTip";

QHash<QString, Known> &known()
{
    static QHash<QString, Known> cache;
    return cache;
}

} // namespace

QString CompanyRights::Of(qvl::TNetConnection &net, const QString &company)
{
    const QString code = company.trimmed();
    if (code.isEmpty())
        return {};
    // The operator is part of the key, so another operator on the same company never gets these
    // letters.
    const QString key = qvl::Quorvel::Operador() + QLatin1Char('|') + code;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto it = known().find(key);
    // An entry 29 seconds old is still used; at 30 the server is asked again.
    if (it != known().end() && it->askedAt.secsTo(now) < FreshSeconds)
        return it->letters;
    QString letters;
    // A failed call returns the last known letters, however old, or else all seven rights. Neither
    // is stored, so the next call asks again.
    try {
        letters = net.call(wire::method::GetDireitosEmpresa, code).toString();
    } catch (...) {
        // The commands stay as they are: the server refuses what the operator may not do.
        return it != known().end() ? it->letters : QStringLiteral("CIAEFRT");
    }
    known().insert(key, {letters, now});
    return letters;
}

void CompanyRights::Forget()
{
    known().clear();
}

QString CompanyRights::NameOf(QChar right)
{
    switch (right.toLatin1()) {
    case 'C':
        return QStringLiteral("consulta");
    case 'I':
        return QStringLiteral("inclusão");
    case 'A':
        return QStringLiteral("alteração");
    case 'E':
        return QStringLiteral("exclusão");
    case 'F':
        return QStringLiteral("cálculo mensal");
    case 'R':
        return QStringLiteral("estorno do cálculo mensal");
    case 'T':
        return QStringLiteral("geração de arquivos fiscais");
    }
    return {};
}

void CompanyRights::Restrict(QWidget *widget, QChar right, const QString &rights, const QString &company)
{
    if (!widget)
        return;
    const QVariant own = widget->property(OwnToolTip);
    const bool allowed = company.trimmed().isEmpty() || rights.contains(right);
    // Never enables the widget, only restores its tool tip; setting an invalid QVariant removes
    // the saved property.
    if (allowed) {
        if (own.isValid()) {
            widget->setToolTip(own.toString());
            widget->setProperty(OwnToolTip, QVariant());
        }
        return;
    }
    // Saved only at the first refusal, otherwise a second one would store the refusal text as the
    // widget's own tip.
    if (!own.isValid())
        widget->setProperty(OwnToolTip, widget->toolTip());
    widget->setEnabled(false);
    widget->setToolTip(QStringLiteral("Sem permissão de %1 na empresa %2.").arg(NameOf(right), company.trimmed()));
}

void CompanyRights::Apply(qvl::TNetConnection &net, const QString &company, std::initializer_list<Guard> guarded)
{
    const QString rights = Of(net, company);
    for (const auto &[widget, right] : guarded)
        Restrict(widget, QLatin1Char(right), rights, company);
}

} // namespace qpx
