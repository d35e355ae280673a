// Feeds a list statement's text with named parameters, and values of every kind for each column type, to the list
// loader's parameter handling.
#include "data/sqlparams.h"
#include "fuzzsupport.h"

#include <QDateTime>

#include <ibase.h>

#include <cstring>
#include <vector>

namespace {

// SQL_ARRAY is included, and room gives it zero bytes.
const unsigned Types[] = {SQL_SHORT, SQL_LONG,      SQL_INT64,     SQL_FLOAT,     SQL_DOUBLE,  SQL_VARYING,
                          SQL_TEXT,  SQL_TIMESTAMP, SQL_TYPE_DATE, SQL_TYPE_TIME, SQL_BOOLEAN, SQL_ARRAY};

// The room the engine's message gives a value of the slot: exactly that, so a write past it is caught.
size_t room(const sqlparams::Slot &s)
{
    // Example: SQL_VARYING with length 10 gives 12 bytes, a two-byte length before the text.
    switch (s.type) {
    case SQL_SHORT: return sizeof(ISC_SHORT);
    case SQL_LONG: return sizeof(ISC_LONG);
    case SQL_INT64: return sizeof(ISC_INT64);
    case SQL_FLOAT: return sizeof(float);
    case SQL_DOUBLE: return sizeof(double);
    case SQL_VARYING: return s.length + sizeof(ISC_USHORT);
    case SQL_TEXT: return s.length;
    case SQL_TIMESTAMP: return sizeof(ISC_TIMESTAMP);
    case SQL_TYPE_DATE: return sizeof(ISC_DATE);
    case SQL_TYPE_TIME: return sizeof(ISC_TIME);
    case SQL_BOOLEAN: return 1;
    // An empty buffer, so any byte written for such a slot lands outside the vector.
    default: return 0;
    }
}

QVariant value(FuzzedDataProvider &in)
{
    // The kind of value is drawn apart from the slot's type, so write also gets values that do not
    // match the column.
    switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: return fuzz::text(in, 80);
    case 1: return in.ConsumeFloatingPoint<double>();
    case 2: return in.ConsumeIntegral<qlonglong>();
    // Any 64-bit day number, so the date can be far outside years 1 to 9999.
    case 3: return QDate::fromJulianDay(in.ConsumeIntegral<qint64>());
    case 4: return QDateTime(QDate::fromJulianDay(in.ConsumeIntegral<qint32>()),
                             QTime::fromMSecsSinceStartOfDay(in.ConsumeIntegralInRange(0, 86399999)));
    default: return QTime::fromMSecsSinceStartOfDay(in.ConsumeIntegralInRange(0, 86399999));
    }
}

// A date the engine was given reads back as the same day.
void checkDate(const QVariant &v, const sqlparams::Slot &slot, const char *p)
{
    // Copied out because the vector's bytes give no alignment for an ISC_DATE.
    ISC_DATE day;
    std::memcpy(&day, p, sizeof day);
    const QDate written = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
    // The stored number counts days from EngineEpochJulianDay; a stored 0 must read back as that
    // epoch day itself.
    fuzz::expect(QDate::fromJulianDay(sqlparams::EngineEpochJulianDay + day) == written, "a bound date reads back");
    fuzz::expect(written.year() >= 1 && written.year() <= 9999, "a bound date is one the engine holds");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // Each slot is preceded by a true bool; when the bytes run out, ConsumeBool gives false and
    // the loop ends.
    while (in.remaining_bytes() > 0 && in.ConsumeBool()) {
        sqlparams::Slot slot;
        slot.type = in.PickValueInArray(Types);
        slot.scale = in.ConsumeIntegralInRange(-8, 0);
        slot.length = in.ConsumeIntegralInRange(1u, 400u);
        slot.charSet = in.PickValueInArray({0u, 4u, 52u});
        const QVariant v = value(in);
        std::vector<char> message(room(slot));
        const QString why = sqlparams::write(v, slot, message.data());
        // Only accepted writes, where why is empty, are checked. For a timestamp, checkDate reads
        // the date field, which comes first in ISC_TIMESTAMP.
        if (why.isEmpty() && (slot.type == SQL_TYPE_DATE || slot.type == SQL_TIMESTAMP))
            checkDate(v, slot, message.data());
    }
    const QString sql = fuzz::rest(in);
    QStringList names;
    // Fills names with the parameters found in the text.
    sqlparams::positionalSql(sql, names);
    for (const QString &name : names)
        fuzz::expect(!name.isEmpty() && name == name.toUpper(), "parameter names are upper case");
    return 0;
}
