#pragma once
// What the fuzz targets share: a scratch folder for the files a target writes, and texts taken from the input.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz {

// A folder of this process for the files a target reads and writes; removed when the process ends.
inline QString scratch(const QString &name)
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/velmora-fuzz-XXXXXX"));
    if (!dir.isValid())
        std::abort();
    return dir.filePath(name);
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A text of up to maxBytes bytes of the input, read as UTF-8 (invalid sequences become U+FFFD as anywhere).
inline QString text(FuzzedDataProvider &in, size_t maxBytes)
{
    return QString::fromStdString(in.ConsumeRandomLengthString(maxBytes));
}

inline QString rest(FuzzedDataProvider &in)
{
    return QString::fromStdString(in.ConsumeRemainingBytesAsString());
}

// A failed expectation: a finding like a crash, with the reason on the error output.
inline void expect(bool ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "expectation failed: %s\n", what);
        std::abort();
    }
}

} // namespace fuzz
