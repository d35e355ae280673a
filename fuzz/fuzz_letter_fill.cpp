// Feeds a letter template's text and the values of its placeholders to letters::Fill.
#include "admin/letters.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    letters::Values v;
    for (QString *value : {&v.ClientName, &v.SpisTovar, &v.ZakazDeb, &v.MainName, &v.MainAddress, &v.MainTel,
                           &v.MainFax})
        *value = fuzz::text(in, 64);
    const QString text = fuzz::rest(in);
    const QString filled = letters::Fill(text, v);
    // A text without '#' has no placeholder and stays as it is.
    if (!text.contains(QLatin1Char('#')))
        fuzz::expect(filled == text, "a text without placeholders is unchanged");
    for (const QString &item : letters::PlaceholderItems())
        letters::PlaceholderOf(item);
    letters::PlaceholderOf(text);
    return 0;
}
