/*
 * Builds one fixed report for the docx fuzzers, so that any template they feed is filled against
 * the same values and data sets. The values include line breaks, tabs, markup characters, tag-like
 * text and an empty value. The data sets include one with full, short and odd records, one with no
 * records and one with a single column.
 */
#pragma once
// A report with values and data sets as the order documents have them, some values with line breaks and tabs.
#include "documents/wordreport.h"

namespace fuzz {

inline WordReport orderReport()
{
    WordReport r;
    r.setValue(QStringLiteral("NumZak"), QStringLiteral("125"));
    r.setValue(QStringLiteral("ClientName"), QStringLiteral("Иванов\nИван\tИванович"));
    r.setValue(QStringLiteral("MainName"), QStringLiteral("Прокат <#MainName> & «Вельмора»\r\n"));
    r.setValue(QStringLiteral("Empty"), QString());
    r.addDataSet(QStringLiteral("RENTAL"), {QStringLiteral("num"), QStringLiteral("name"), QStringLiteral("sum")});
    r.addRecord(QStringLiteral("RENTAL"), QStringList{QStringLiteral("1"), QStringLiteral("Палатка\n4 места"),
                                                      QStringLiteral("100")});
    // Two fields for three columns, and a field whose text is itself a tag.
    r.addRecord(QStringLiteral("RENTAL"), QStringList{QStringLiteral("2"), QStringLiteral("<#RENTAL.name>")});
    // An empty field and control characters.
    r.addRecord(QStringLiteral("RENTAL"), QStringList{QStringLiteral("3"), QString(), QStringLiteral("\x01\x02")});
    // A data set with columns but no records.
    r.addDataSet(QStringLiteral("USLUGI"), {QStringLiteral("name"), QStringLiteral("sum")});
    r.addDataSet(QStringLiteral("FEES"), {QStringLiteral("name")});
    r.addRecord(QStringLiteral("FEES"), QStringList{QStringLiteral("Просрочка")});
    return r;
}

} // namespace fuzz
