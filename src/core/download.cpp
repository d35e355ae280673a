#include "core/download.h"

#include <QByteArray>
#include <QFile>
#include <QUrl>

#include <curl/curl.h>

namespace {

bool curlReady()
{
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

size_t collect(char *data, size_t size, size_t count, void *userdata)
{
    // No exception may cross libcurl's C frames: a failed append aborts the transfer instead.
    try {
        auto *body = static_cast<QByteArray *>(userdata);
        body->append(data, static_cast<qsizetype>(size * count));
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

bool post(const QByteArray &url, bool https, const QString &caFile, QByteArray *body)
{
    CurlHandle c;
    if (!c.h)
        return false;
    c.headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    if (!c.headers)
        return false;
    const QByteArray ca = QFile::encodeName(caFile);

    curl_easy_setopt(c.h, CURLOPT_URL, url.constData());
    // A request meant for TLS never falls back to plain HTTP, not even for a URL without a scheme.
    curl_easy_setopt(c.h, CURLOPT_PROTOCOLS_STR, https ? "https" : "http,https");
    curl_easy_setopt(c.h, CURLOPT_DEFAULT_PROTOCOL, https ? "https" : "http");
    curl_easy_setopt(c.h, CURLOPT_POST, 1L);
    curl_easy_setopt(c.h, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(c.h, CURLOPT_POSTFIELDSIZE, 0L);
    curl_easy_setopt(c.h, CURLOPT_HTTPHEADER, c.headers);
    curl_easy_setopt(c.h, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(c.h, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(c.h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c.h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c.h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c.h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty())
        curl_easy_setopt(c.h, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(c.h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c.h, CURLOPT_WRITEDATA, body);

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
    answer.clear();
    try {
        if (!curlReady())
            return false;
        QByteArray body;
        if (!post(DownloadUrl(url, https).toUtf8(), https, caFile, &body))
            return false;
        answer = QString::fromUtf8(body);
        return true;
    } catch (...) {
        answer.clear();
        return false;
    }
}
