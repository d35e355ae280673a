#pragma once
#include <QString>

// One HTTP POST with an empty form body; the answer is the response body decoded as UTF-8.
// With https true the URL's scheme "http" becomes "https". Any failure (no network, time-out, TLS error,
// an HTTP error status) gives an empty answer and false; it never throws and shows nothing.
// caFile: an extra CA bundle to trust (empty: the system's).
bool DownloadString(const QString &url, bool https, QString &answer, const QString &caFile = QString());

// The URL actually requested: percent-encoded, with the scheme switched for https.
QString DownloadUrl(const QString &url, bool https);
