#pragma once
#include <QString>

class TDM;

// A mark of one connection: a session context variable, which lives exactly as long as the connection. A row that
// names a mark (an open order's lock, a run of reminders) belongs to a live workstation while some connection
// carries that mark, and to one that is gone otherwise. Other connections' marks are seen through the monitoring
// tables, which show them only where TDM::SeesAllAttachments().
namespace connectionmark {

void set(TDM &dm, const QString &name, bool on);
// True when a live connection carries the mark, or when this connection cannot see other connections (then a mark
// it does not carry itself counts as live: a workstation that may still be working is never taken for gone).
bool live(TDM &dm, const QString &name);

} // namespace connectionmark
