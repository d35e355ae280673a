// Feeds the bytes as word/document.xml of a sound package to WordReport::fill (the XML, the tags, the rows).
#include "docxreport.h"
#include "fuzzsupport.h"

#include <zip.h>

namespace {

void writePackage(const QString &path, const uint8_t *data, size_t size)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        std::abort();
    static const char types[] = "<?xml version=\"1.0\"?><Types "
                                "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
    zip_source_t *t = zip_source_buffer(z, types, sizeof types - 1, 0);
    zip_source_t *d = zip_source_buffer(z, data, size, 0);
    if (!t || !d || zip_file_add(z, "[Content_Types].xml", t, 0) < 0 || zip_file_add(z, "word/document.xml", d, 0) < 0)
        std::abort();
    zip_set_file_compression(z, 0, ZIP_CM_STORE, 0);
    zip_set_file_compression(z, 1, ZIP_CM_STORE, 0);
    if (zip_close(z) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString in = fuzz::scratch(QStringLiteral("template.docx"));
    static const QString out = fuzz::scratch(QStringLiteral("filled.docx"));
    writePackage(in, data, size);
    WordReport report = fuzz::orderReport();
    try {
        report.fill(in, out);
    } catch (const DocError &) {
        // refused with a message: what bad input should give
    }
    return 0;
}
