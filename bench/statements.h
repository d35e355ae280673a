#pragma once
#include <functional>
#include <map>
#include <string>

// Statement counters of a benchmark: statements.cpp, compiled into the executable (with ENABLE_EXPORTS), defines
// the client library's isc_dsql_prepare, isc_dsql_execute, isc_dsql_execute2 and isc_dsql_fetch, which the SQL
// driver then calls instead of the library's; each counts, times and passes the call on.
namespace statements {

struct Count {
    long prepares = 0, executes = 0;
    double prepareMs = 0, executeMs = 0, fetchMs = 0; // time spent inside the client library's calls
};

// The statements `work` prepares and executes.
Count counted(const std::function<void()> &work);

// While recording, the texts of the prepared statements are kept with how often each was prepared and the time
// those prepares took, and how often and how long the statements prepared from them ran.
struct Prepared {
    int times = 0;
    double ms = 0;
    int executions = 0;
    double executeMs = 0;
};
void record(bool on);
const std::map<std::string, Prepared> &texts();
void clearTexts();

} // namespace statements
