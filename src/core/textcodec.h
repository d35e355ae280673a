#pragma once
#include <QByteArray>
#include <QString>

// Conversion between Unicode and the Windows-1251 code page used by the configuration files.
namespace textcodec {
// Characters that Windows-1251 cannot hold become '?'; ok (when given) tells whether that happened.
QByteArray toCp1251(const QString &text, bool *ok = nullptr);
QString fromCp1251(const QByteArray &bytes);
// A file written by another editor may be UTF-8: valid UTF-8 with non-ASCII bytes is read as UTF-8,
// everything else as Windows-1251.
QString decodeTolerant(const QByteArray &bytes);
} // namespace textcodec
