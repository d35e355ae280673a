/*
 * Sets and tests connection marks kept as session context variables. set() writes the mark with
 * RDB$SET_CONTEXT, and a NULL value clears it. live() counts session-level variables with that
 * name across attachments in MON$CONTEXT_VARIABLES.
 */
#include "data/connectionmark.h"

#include "data/dm.h"

namespace connectionmark {

void set(TDM &dm, const QString &name, bool on)
{
    dm.scalar(QStringLiteral("select RDB$SET_CONTEXT('USER_SESSION', cast(:N as varchar(80)), "
                             "cast(:V as varchar(10))) from RDB$DATABASE"),
              {{QStringLiteral("N"), name},
               {QStringLiteral("V"), on ? QVariant(QStringLiteral("1")) : QVariant(QMetaType(QMetaType::QString))}});
}

bool live(TDM &dm, const QString &name)
{
    const int seen = dm.scalar(QStringLiteral("select count(*) from MON$CONTEXT_VARIABLES "
                                              "where MON$TRANSACTION_ID is null and MON$VARIABLE_NAME=:N"),
                               {{QStringLiteral("N"), name}})
                         .toInt();
    // A count of zero proves that the mark is absent only when every attachment is visible.
    return seen > 0 || !dm.SeesAllAttachments();
}

} // namespace connectionmark
