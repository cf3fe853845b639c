#pragma once
#include <QByteArray>
#include <string_view>

namespace qpx::rpc {

// The count's page for phones: a few files compiled into the server (":/mobile"), served under
// /m/. A request's path never reaches the file system: it is only looked up in this fixed
// table, so "/m/../x" or "/m/%2e%2e/x" is simply not one of its names.
struct StaticPage {
    QByteArray body;
    const char *contentType = nullptr;
    QByteArray etag; // quoted, from the content: a phone asks again cheaply
};

// Whether a request target ("/m/app.js?v=2") is under the pages' root "/m".
bool isPageTarget(std::string_view target);
// The page of a target under the root ("/m/" is its index.html; a query is ignored), nullptr
// for any other name.
const StaticPage *findPage(std::string_view target);

// The headers every answer under /m carries, found or not: the page's scripts and styles come
// from this server only, it is never framed, never sniffed as another type, and revalidated
// on each load (so a server update reaches the phones at once).
struct PageHeader {
    const char *name;
    const char *value;
};
inline constexpr PageHeader PageHeaders[] = {
    {.name = "Content-Security-Policy",
     .value = "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
              "connect-src 'self'; media-src 'self' blob: mediastream:; base-uri 'none'; form-action 'none'; "
              "frame-ancestors 'none'"},
    {.name = "X-Content-Type-Options", .value = "nosniff"},
    {.name = "Cache-Control", .value = "no-cache"},
    {.name = "Referrer-Policy", .value = "no-referrer"},
    {.name = "X-Frame-Options", .value = "DENY"},
    {.name = "Permissions-Policy", .value = "camera=(self), microphone=(), geolocation=()"},
};

} // namespace qpx::rpc
