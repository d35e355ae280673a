#pragma once
#include <QString>

// Limits of one request. The answer of an update check is a word; a larger body is refused, not collected.
struct DownloadLimits {
    QString caFile;              // an extra CA bundle to trust (empty: the system's)
    long connectTimeoutMs = 5000;
    long timeoutMs = 10000;      // the whole request
    qsizetype maxBytes = 64 * 1024;
};

// One HTTP POST with an empty form body; the answer is the response body decoded as UTF-8.
// With https true the URL's scheme "http" becomes "https". Any failure (no network, time-out, TLS error,
// an HTTP error status, an answer over the size limit) gives an empty answer and false; it never throws and shows
// nothing. It blocks for up to the time-out: call it off the window's thread. libcurl must have been set up at
// start-up (net::initGlobal); otherwise it fails at once (with a line in the log).
// caFile: an extra CA bundle to trust (empty: the system's).
bool DownloadString(const QString &url, bool https, QString &answer, const QString &caFile = QString());
bool DownloadString(const QString &url, bool https, QString &answer, const DownloadLimits &limits);

// The URL actually requested: percent-encoded, with the scheme switched for https.
QString DownloadUrl(const QString &url, bool https);
