#pragma once
#include <QString>

namespace likepattern {

// A LIKE pattern that every text matches ("%" alone, a search field left empty): a list leaves its condition out,
// which lets the engine walk the sort order's index without a filter.
inline bool matchesAll(const QString &pattern)
{
    for (const QChar c : pattern)
        if (c != QLatin1Char('%'))
            return false;
    return true;
}

} // namespace likepattern
