/*
 * Converts between Unicode and Windows-1251 through iconv, writing '?' for what cannot be
 * converted. It also picks a file's encoding: a UTF-8 BOM or valid UTF-8 with non-ASCII bytes is
 * read as UTF-8, pure ASCII as Latin-1, and anything else as Windows-1251. convert does the work
 * in both directions.
 */
#include "core/textcodec.h"

#include <QStringDecoder>
#include <iconv.h>

namespace {
QByteArray convert(const char *to, const char *from, const QByteArray &in, bool *lossless)
{
    if (lossless)
        *lossless = true;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (lossless)
            *lossless = false;
        return {};
    }
    QByteArray out;
    // The output is sized once at 4 bytes per input byte plus 16; the loop never grows it.
    out.resize(in.size() * 4 + 16);
    char *inBuf = const_cast<char *>(in.constData());
    size_t inLeft = static_cast<size_t>(in.size());
    char *outBuf = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &inBuf, &inLeft, &outBuf, &outLeft) != static_cast<size_t>(-1))
            break;
        // EILSEQ means a byte sequence that is invalid or cannot be converted, and EINVAL means
        // one cut off at the end of the input; both are skipped. Any other error stops the
        // conversion with what was written so far.
        if (errno == EILSEQ || errno == EINVAL) {
            // Skip one unconvertible input character (a whole UTF-8 sequence) and write '?'.
            if (lossless)
                *lossless = false;
            int len = 1;
            const unsigned char c = static_cast<unsigned char>(*inBuf);
            // The sequence length is read from the lead byte only when the source is UTF-8. For
            // example, 0xE2 skips 3 bytes and writes one '?'. Windows-1251 input always skips 1
            // byte.
            if (qstrcmp(from, "UTF-8") == 0) {
                if (c >= 0xF0) len = 4;
                else if (c >= 0xE0) len = 3;
                else if (c >= 0xC0) len = 2;
            }
            len = std::min<int>(len, static_cast<int>(inLeft));
            inBuf += len;
            inLeft -= static_cast<size_t>(len);
            if (outLeft > 0) {
                *outBuf++ = '?';
                --outLeft;
            }
        } else {
            break;
        }
    }
    // Shrinks the output to the bytes actually written.
    out.resize(out.size() - static_cast<int>(outLeft));
    iconv_close(cd);
    return out;
}
} // namespace

namespace textcodec {

QByteArray toCp1251(const QString &text, bool *ok)
{
    return convert("CP1251", "UTF-8", text.toUtf8(), ok);
}

QString fromCp1251(const QByteArray &bytes)
{
    return QString::fromUtf8(convert("UTF-8", "CP1251", bytes, nullptr));
}

QString decodeTolerant(const QByteArray &bytes)
{
    QByteArray b = bytes;
    // After a BOM, the rest is decoded as UTF-8 without a validity check.
    if (b.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(b.mid(3));
    bool nonAscii = false;
    for (char c : b)
        if (static_cast<unsigned char>(c) >= 0x80) {
            nonAscii = true;
            break;
        }
    if (!nonAscii)
        return QString::fromLatin1(b);
    // The decoder flags any invalid sequence, such as a byte 0xC0 followed by ASCII, and such
    // input falls back to Windows-1251.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = dec.decode(b);
    if (!dec.hasError())
        return s;
    return fromCp1251(b);
}

} // namespace textcodec
