#pragma once
#include <functional>
#include <map>
#include <string>

// Statement counters of a benchmark: statements.cpp, compiled into the executable (with ENABLE_EXPORTS), defines
// the client library's isc_dsql_prepare, isc_dsql_execute and isc_dsql_execute2, which the SQL driver then calls
// instead of the library's; each counts and passes the call on.
namespace statements {

struct Count {
    long prepares = 0, executes = 0;
};

// The statements `work` prepares and executes.
Count counted(const std::function<void()> &work);

// While recording, the texts of the prepared statements are kept with how often each was prepared.
void record(bool on);
const std::map<std::string, int> &texts();
void clearTexts();

} // namespace statements
