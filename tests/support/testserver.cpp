/*
 * Finds the Firebird server that the ctest fixture started: its folder comes from
 * VELMORA_TEST_FB_DIR, and host() turns the port file there into a connection host, or gives an
 * empty string with the reason in why.
 */
#include "testserver.h"

#include <QFile>

namespace testserver {

QString dir()
{
    return qEnvironmentVariable("VELMORA_TEST_FB_DIR");
}

QString host(QString *why)
{
    const QString d = dir();
    if (d.isEmpty()) {
        if (why)
            *why = "VELMORA_TEST_FB_DIR not set: run through ctest, whose fixture starts the server";
        return {};
    }
    QFile portFile(d + "/port");
    if (!QFile::exists(d + "/firebird.pid") || !portFile.open(QIODevice::ReadOnly)) {
        if (why)
            *why = "no test server running in " + d + " (see server.log there)";
        return {};
    }
    const QString port = QString::fromLatin1(portFile.readAll()).trimmed();
    bool ok = false;
    port.toInt(&ok);
    if (!ok) {
        if (why)
            *why = "unreadable port file in " + d;
        return {};
    }
    // This is Firebird's host/port form; callers append ':' and the database path.
    return "127.0.0.1/" + port;
}

} // namespace testserver
