#include "data/usrlogin.h"

#include "core/passwords.h"
#include "data/dm.h"

#include <QSqlRecord>

namespace usrlogin {

QVector<QVariantMap> candidates(TDM &dm, const QString &login)
{
    QSqlQuery q = dm.prepare(QStringLiteral("select * from USR where LG=:LG order by KOD"));
    TDM::bindAll(q, {{"LG", login}});
    dm.execPrepared(q, QStringLiteral("UsrLogIn"));
    QVector<QVariantMap> users;
    while (q.next()) {
        QVariantMap row;
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            row.insert(rec.fieldName(i).toUpper(), q.value(i));
        users << row;
    }
    q.finish();
    return users;
}

QVariantMap firstMatch(const QVector<QVariantMap> &users, const QString &password)
{
    for (const QVariantMap &row : users)
        if (passwords::verify(row.value(QStringLiteral("PS")).toString(), password))
            return row;
    return {};
}

} // namespace usrlogin
