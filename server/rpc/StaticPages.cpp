/*
 * Answers requests for the phone pages from memory: the first findPage reads the files compiled
 * into the program into a table keyed by name, and later calls only look names up in it.
 * isPageTarget decides by the path alone whether a target belongs here, even when no such page
 * exists. Both cut the target at its first '?', so a query never changes the answer.
 */
#include "rpc/StaticPages.h"
#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QHash>

// Outside any namespace, as Qt's resource initialiser is declared.
static void initMobileResource()
{
    // Resources in a static library may never register themselves without this, so it runs before
    // the first ":/mobile/" file is opened.
    Q_INIT_RESOURCE(mobile);
}

namespace qpx::rpc {

namespace {

struct PageFile {
    const char *name; // under /m/
    const char *contentType;
};

// Every file served, by name. A file the build did not compile in is logged and left out.
constexpr PageFile PageFiles[] = {
    {.name = "index.html", .contentType = "text/html; charset=utf-8"},
    {.name = "style.css", .contentType = "text/css; charset=utf-8"},
    {.name = "app.js", .contentType = "text/javascript; charset=utf-8"},
    {.name = "rpc.js", .contentType = "text/javascript; charset=utf-8"},
    {.name = "outbox.js", .contentType = "text/javascript; charset=utf-8"},
    {.name = "scanner.js", .contentType = "text/javascript; charset=utf-8"},
    {.name = "jsQR.js", .contentType = "text/javascript; charset=utf-8"},
};

QHash<QByteArray, StaticPage> loadPages()
{
    initMobileResource();
    QHash<QByteArray, StaticPage> pages;
    for (const PageFile &f : PageFiles) {
        QFile file(QStringLiteral(":/mobile/") + QLatin1String(f.name));
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << "phone page: file not compiled in:" << f.name;
            continue;
        }
        StaticPage page;
        page.body = file.readAll();
        page.contentType = f.contentType;
        // The first 128 bits of the content's hash, in the quotes an HTTP entity tag needs.
        page.etag = '"' + QCryptographicHash::hash(page.body, QCryptographicHash::Sha256).toHex().left(32) + '"';
        pages.insert(QByteArray(f.name), page);
    }
    return pages;
}

constexpr std::string_view Root = "/m";

} // namespace

bool isPageTarget(std::string_view target)
{
    const std::string_view path = target.substr(0, target.find('?'));
    // "/mobile" is not under the root: its first three characters are "/mo".
    return path == Root || path.substr(0, Root.size() + 1) == "/m/";
}

const StaticPage *findPage(std::string_view target)
{
    // Filled once, even when several threads make the first call together, and not changed after,
    // so the pointers handed out stay valid until the program ends.
    static const QHash<QByteArray, StaticPage> pages = loadPages();
    std::string_view path = target.substr(0, target.find('?'));
    if (path.substr(0, Root.size() + 1) != "/m/")
        return nullptr;
    path.remove_prefix(Root.size() + 1);
    const QByteArray name = path.empty() ? QByteArray("index.html") : QByteArray(path.data(), qsizetype(path.size()));
    const auto it = pages.constFind(name);
    return it == pages.constEnd() ? nullptr : &it.value();
}

} // namespace qpx::rpc
