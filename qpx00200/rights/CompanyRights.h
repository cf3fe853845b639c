#pragma once
#include <QString>
#include <initializer_list>
#include <utility>

class QWidget;

namespace qvl {
class TNetConnection;
}

namespace qpx {

// The session operator's rights on a company ("CIAE…", the letters of the server's
// DIREITOOPERADOR), so that the screens disable what the operator may not use. Asked of the
// server when the company changes and again after a while; the server still decides each call.
class CompanyRights {
public:
    // The letters for company; "" while unknown (no company, or the server could not say).
    static QString Of(qvl::TNetConnection &net, const QString &company);
    // Forgets every company's rights (a new session).
    static void Forget();

    // Leaves widget as it is when the right is there; otherwise disables it, its tool tip
    // saying why. The tool tip it had comes back once the right is there again.
    static void Restrict(QWidget *widget, QChar right, const QString &rights, const QString &company);

    // Every screen's commands by the right each needs: Restrict for each with the operator's
    // rights on company (asked through net). The screen enables them by its own state first.
    using Guard = std::pair<QWidget *, char>;
    static void Apply(qvl::TNetConnection &net, const QString &company, std::initializer_list<Guard> guarded);

    // "inclusão", "alteração", … as the tool tips name a right.
    static QString NameOf(QChar right);
};

} // namespace qpx
