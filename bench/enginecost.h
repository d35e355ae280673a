#pragma once
#include "data/dm.h"

#include <QSqlQuery>
#include <QSqlRecord>

// The engine's own cost of a list, beside which a benchmark puts the program's: the statements run through the
// driver, every value of every row read.
namespace enginecost {

// Returns the rows the statements gave.
inline long bare(TDM &dm, const QList<ListLoader::Statement> &statements)
{
    long rows = 0;
    for (const ListLoader::Statement &st : statements) {
        QSqlQuery q = dm.prepare(st.sql);
        dm.bindAll(q, st.params);
        dm.execPrepared(q, QStringLiteral("bare"));
        const int n = q.record().count();
        while (q.next()) {
            for (int i = 0; i < n; ++i)
                (void)q.value(i);
            ++rows;
        }
    }
    return rows;
}

} // namespace enginecost
