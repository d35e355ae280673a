#include "core/download.h"

#include "core/net.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QUrl>

#include <curl/curl.h>

namespace {

struct Body {
    QByteArray data;
    qsizetype maxBytes;
};

size_t collect(char *data, size_t size, size_t count, void *userdata)
{
    // No exception may cross libcurl's C frames: a failed append aborts the transfer instead, and so does an
    // answer larger than the limit.
    try {
        auto *body = static_cast<Body *>(userdata);
        const qsizetype n = static_cast<qsizetype>(size * count);
        if (body->data.size() + n > body->maxBytes)
            return 0;
        body->data.append(data, n);
        return size * count;
    } catch (...) {
        return 0;
    }
}

struct CurlHandle {
    CURL *h = curl_easy_init();
    curl_slist *headers = nullptr;
    ~CurlHandle()
    {
        curl_slist_free_all(headers);
        if (h)
            curl_easy_cleanup(h);
    }
};

bool post(const QByteArray &url, bool https, const DownloadLimits &limits, Body *body)
{
    CurlHandle c;
    if (!c.h)
        return false;
    c.headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    if (!c.headers)
        return false;
    const QByteArray ca = QFile::encodeName(limits.caFile);

    // Every option must take: a request without its time-out or its certificate check is not made at all.
    bool ok = true;
    const auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(c.h, option, value) == CURLE_OK; };
    set(CURLOPT_URL, url.constData());
    // A request meant for TLS never falls back to plain HTTP, not even for a URL without a scheme.
    set(CURLOPT_PROTOCOLS_STR, https ? "https" : "http,https");
    set(CURLOPT_DEFAULT_PROTOCOL, https ? "https" : "http");
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDS, "");
    set(CURLOPT_POSTFIELDSIZE, 0L);
    set(CURLOPT_HTTPHEADER, c.headers);
    set(CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    set(CURLOPT_TIMEOUT_MS, limits.timeoutMs);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    if (!ca.isEmpty())
        set(CURLOPT_CAINFO, ca.constData());
    set(CURLOPT_WRITEFUNCTION, collect);
    set(CURLOPT_WRITEDATA, body);
    if (!ok)
        return false;

    if (curl_easy_perform(c.h) != CURLE_OK)
        return false;
    long status = 0;
    if (curl_easy_getinfo(c.h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status >= 400)
        return false;
    return true;
}

} // namespace

QString DownloadUrl(const QString &url, bool https)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    QString result = parsed.isValid() ? QString::fromLatin1(parsed.toEncoded()) : url;
    // Only an "http:" scheme is switched; anything else is left to libcurl, which then allows https alone.
    if (https && result.startsWith(QLatin1String("http:"), Qt::CaseInsensitive))
        result = QStringLiteral("https") + result.mid(4);
    return result;
}

bool DownloadString(const QString &url, bool https, QString &answer, const QString &caFile)
{
    DownloadLimits limits;
    limits.caFile = caFile;
    return DownloadString(url, https, answer, limits);
}

bool DownloadString(const QString &url, bool https, QString &answer, const DownloadLimits &limits)
{
    answer.clear();
    try {
        if (!net::ready()) { // libcurl is set up once at start-up, never here
            qWarning("DownloadString: libcurl is not initialised (net::initGlobal was not called at start-up)");
            return false;
        }
        Body body{QByteArray(), limits.maxBytes};
        if (!post(DownloadUrl(url, https).toUtf8(), https, limits, &body))
            return false;
        answer = QString::fromUtf8(body.data);
        return true;
    } catch (...) {
        answer.clear();
        return false;
    }
}
