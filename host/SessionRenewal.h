#pragma once
#include <QString>

// The host's answer to a session that ended at the server (logout elsewhere, expiry, a server
// restarted without it): the login dialog, for the same server and operator, over whatever
// screen is open, so nothing typed there is lost; the call that found the session ended is
// then sent again. The new token becomes the session's (Quorvel and *sessionToken, which the
// host logs out at the end). In headless mode nothing is asked and the call fails.
void installSessionRenewal(QString *sessionToken, const QString &server, const QString &operatorCode, bool headless);
