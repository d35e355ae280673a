// Feeds the bytes as a whole .docx template (the zip, its XML parts, the tags and rows) to WordReport::fill.
#include "docxreport.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString in = fuzz::scratch(QStringLiteral("template.docx"));
    static const QString out = fuzz::scratch(QStringLiteral("filled.docx"));
    fuzz::writeFile(in, fuzz::bytes(data, size));
    WordReport report = fuzz::orderReport();
    try {
        report.fill(in, out);
    } catch (const DocError &) {
        // refused with a message: what bad input should give
    }
    return 0;
}
