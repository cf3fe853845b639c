/*
 * Resolves the service behind modal exchanges: an installed one wins, otherwise the registered
 * production function is called on each request, and with neither the request throws
 * std::logic_error.
 */
#include "qvl/core/Interaction.h"
#include <stdexcept>

namespace qvl {

namespace {
IInteraction *g_installed = nullptr; // UI thread only
IInteraction &(*g_production)() = nullptr;
} // namespace

IInteraction &Interaction()
{
    if (g_installed)
        return *g_installed;
    if (!g_production)
        throw std::logic_error("no interaction service registered");
    return g_production();
}

void SetProductionInteraction(IInteraction &(*service)())
{
    g_production = service;
}

IInteraction *SetInteraction(IInteraction *service)
{
    IInteraction *previous = g_installed;
    g_installed = service;
    return previous;
}

bool ConfirmaExclusao(QWidget *parent)
{
    return Interaction().question(parent, QStringLiteral("Confirma a exclusão do registro?"), MsgType::Confirmation,
                                  mbYesNo, mrNo) == mrYes;
}

QString TitleCaption(const QString &title)
{
    // Only the first bar splits: "Caption|a|b" gives "Caption" here, while TitleEmptyText keeps
    // "a|b".
    return title.section(QLatin1Char('|'), 0, 0);
}
QString TitleEmptyText(const QString &title)
{
    return title.section(QLatin1Char('|'), 1);
}

} // namespace qvl
