#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

// The parameters of a list statement: named parameters turned into the engine's positional ones, and a value put
// into its place of the engine's input message as the statement's metadata describes it.
namespace sqlparams {

// Julian day of 1858-11-17, the engine's day 0.
inline constexpr qint64 EngineEpochJulianDay = 2400001;

// Named parameters :NAME (letters, digits, _) turned into ?, their names upper-cased in order. Quoted texts,
// quoted names and comments are left as they are.
QByteArray positionalSql(const QString &sql, QStringList &names);

// One parameter as the input metadata gives it.
struct Slot {
    unsigned type = 0;    // SQL_* without the NULL bit
    int scale = 0;
    unsigned length = 0;  // bytes of room at the value's offset
    unsigned charSet = 0; // of a text
};

// Writes v (neither NULL nor a blob) into the message at p, which has slot.length bytes of room (a varying text
// two more). Returns why it cannot be bound, empty when it was written: a number out of the column's range, a text
// too long or with characters the column's character set lacks, a date or time that is none or outside the
// engine's years 1 to 9999, a type the loader does not bind.
QString write(const QVariant &v, const Slot &slot, char *p);

} // namespace sqlparams
