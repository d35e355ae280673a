// Feeds cell texts (read as typed: numbers, dates, text), range addresses and range operations to a sheet, then
// writes the .xlsx: held whole and saved, or written as its rows come.
#include "fuzzsupport.h"
#include "reports/sheet.h"

#include <QLocale>

namespace {

// A small area near the top left, where an export writes; its address as the export spells it.
QString area(FuzzedDataProvider &in)
{
    const int top = in.ConsumeIntegralInRange(1, 40), left = in.ConsumeIntegralInRange(1, 12);
    const int bottom = in.ConsumeIntegralInRange(1, 40), right = in.ConsumeIntegralInRange(1, 12);
    return reports::ColumnLetter(left) + QString::number(top) + QLatin1Char(':') + reports::ColumnLetter(right) +
           QString::number(bottom);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    static const QString out = fuzz::scratch(QStringLiteral("sheet.xlsx"));
    FuzzedDataProvider in(data, size);
    QLocale::setDefault(in.ConsumeBool() ? russian : QLocale::c());
    reports::Sheet sheet;
    const bool streamed = in.ConsumeBool();
    if (streamed && !sheet.Open(out))
        return 0;
    for (int op = 0; op < 64 && in.remaining_bytes() > 0; ++op) {
        switch (in.ConsumeIntegralInRange(0, 9)) {
        case 0:
            reports::ParseArea(fuzz::text(in, 24));
            break;
        case 1:
            sheet.Range(area(in)).Merge();
            break;
        case 2:
            sheet.Range(area(in)).Bold().FontSize(in.ConsumeIntegralInRange(-2, 80)).Center();
            break;
        case 3:
            sheet.Range(area(in)).Borders(in.ConsumeIntegralInRange(-1, 5));
            break;
        case 4:
            sheet.Range(area(in)).NumberFormat(in.ConsumeBool() ? QStringLiteral("@") : fuzz::text(in, 16));
            break;
        case 5:
            sheet.Range(area(in)).AutoFit();
            break;
        case 6:
            sheet.RepeatRows(in.ConsumeIntegralInRange(-1, 41), in.ConsumeIntegralInRange(-1, 41));
            break;
        case 7:
            sheet.Range(area(in)).Widen();
            break;
        case 8:
            if (streamed)
                sheet.WriteRows(in.ConsumeIntegralInRange(0, 41));
            else
                sheet.Cells(in.ConsumeIntegralInRange(0, 41), in.ConsumeIntegralInRange(0, 13), fuzz::text(in, 80));
            break;
        default:
            sheet.Cells(in.ConsumeIntegralInRange(0, 41), in.ConsumeIntegralInRange(0, 13), fuzz::text(in, 80));
            break;
        }
    }
    sheet.landscape();
    QString error;
    const bool saved = streamed ? sheet.Close(&error) : sheet.Save(out, &error);
    fuzz::expect(saved == sheet.error().isEmpty(), "a sheet without an invalid operation is saved");
    return 0;
}
