/*
 * Replaces the client library's prepare, execute, execute2 and fetch calls with versions defined
 * in this executable, so that the SQL driver's calls land here first. Each version looks up the
 * library's own function once, counts and times the call, and passes it on. The counts and
 * millisecond totals are shared globals: counted() reads them before and after a piece of work,
 * and record() switches on keeping figures per statement text. While recording, a prepare maps the
 * handle it returns to its text, so that later executes of that handle add to the same text's
 * figures.
 */
#include "statements.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <ibase.h>

namespace {
long g_prepares = 0;
long g_executes = 0;
int g_inExecute = 0;        // the client library's isc_dsql_execute runs isc_dsql_execute2: counted once
bool g_recordTexts = false; // while set, the texts of the prepared statements are kept
std::map<std::string, statements::Prepared> g_texts;
std::map<isc_stmt_handle, std::string> g_handleTexts; // while recording: the text each statement was prepared from
// Running totals that only grow: callers take differences between two readings rather than
// resetting them.
double g_prepareMs = 0, g_executeMs = 0, g_fetchMs = 0;

// Adds the time of the call it lives through to a total.
class Timed {
public:
    explicit Timed(double &total) : m_total(total) {}
    ~Timed() { m_total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_t0).count(); }

private:
    double &m_total;
    // Set when the object is made, so the destructor adds the object's whole lifetime; the
    // wrappers scope it to a block holding only the real call.
    std::chrono::steady_clock::time_point m_t0 = std::chrono::steady_clock::now();
};

// While recording: an execution of a statement whose text is known, added to that text's figures.
void executed(isc_stmt_handle stmt, double ms)
{
    if (!g_recordTexts)
        return;
    // A handle prepared before recording began, or before clearTexts, has no text and its
    // executions are skipped.
    const auto it = g_handleTexts.find(stmt);
    if (it == g_handleTexts.end())
        return;
    statements::Prepared &p = g_texts[it->second];
    ++p.executions;
    p.executeMs += ms;
}

// Fn is the exact pointer type of the library function; each wrapper keeps the result in a
// function-local static, so the lookup runs once per function.
template <typename Fn>
Fn realFunction(const char *name)
{
    // The library the SQL driver loads; this executable does not need it itself, so it is opened here.
    static void *const library = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_GLOBAL);
    // If the library failed to open or lacks the name, there is nothing to forward to, so the
    // process stops.
    void *f = library ? dlsym(library, name) : nullptr;
    if (!f) {
        std::fprintf(stderr, "%s not found in the client library\n", name);
        std::abort();
    }
    return reinterpret_cast<Fn>(f);
}
} // namespace

namespace statements {

// Example: with 10 prepares before the work and 13 after it, the result has prepares 3; nested
// calls each see the inner work.
Count counted(const std::function<void()> &work)
{
    const long p = g_prepares, e = g_executes;
    const double pt = g_prepareMs, et = g_executeMs, ft = g_fetchMs;
    work();
    return {g_prepares - p, g_executes - e, g_prepareMs - pt, g_executeMs - et, g_fetchMs - ft};
}

void record(bool on)
{
    g_recordTexts = on;
}

const std::map<std::string, Prepared> &texts()
{
    return g_texts;
}

void clearTexts()
{
    g_texts.clear();
    g_handleTexts.clear();
}

} // namespace statements

extern "C" {
ISC_STATUS ISC_EXPORT isc_dsql_prepare(ISC_STATUS *status, isc_tr_handle *tr, isc_stmt_handle *stmt,
                                       unsigned short length, const ISC_SCHAR *sql, unsigned short dialect,
                                       XSQLDA *out)
{
    using Fn = ISC_STATUS (*)(ISC_STATUS *, isc_tr_handle *, isc_stmt_handle *, unsigned short, const ISC_SCHAR *,
                              unsigned short, XSQLDA *);
    static const Fn real = realFunction<Fn>("isc_dsql_prepare");
    ++g_prepares;
    // Kept so that this prepare's own time can be taken as the difference once Timed has added it.
    const double before = g_prepareMs;
    ISC_STATUS result;
    {
        const Timed timed(g_prepareMs);
        result = real(status, tr, stmt, length, sql, dialect, out);
    }
    if (g_recordTexts) {
        // A length of zero reads the text up to its terminating null.
        const std::string text = length ? std::string(sql, length) : std::string(sql);
        statements::Prepared &p = g_texts[text];
        ++p.times;
        p.ms += g_prepareMs - before;
        // The handle is read after the real call, which is what fills it in.
        g_handleTexts[*stmt] = text;
    }
    return result;
}

ISC_STATUS ISC_EXPORT isc_dsql_execute(ISC_STATUS *status, isc_tr_handle *tr, isc_stmt_handle *stmt,
                                       unsigned short dialect, const XSQLDA *in)
{
    using Fn = ISC_STATUS (*)(ISC_STATUS *, isc_tr_handle *, isc_stmt_handle *, unsigned short, const XSQLDA *);
    static const Fn real = realFunction<Fn>("isc_dsql_execute");
    ++g_executes;
    // Raised around the real call so that the execute2 the library makes from inside it passes
    // straight through.
    ++g_inExecute;
    const double before = g_executeMs;
    ISC_STATUS result;
    {
        const Timed timed(g_executeMs);
        result = real(status, tr, stmt, dialect, in);
    }
    --g_inExecute;
    // Only the time of this one call is added to the text's figures.
    executed(*stmt, g_executeMs - before);
    return result;
}

ISC_STATUS ISC_EXPORT isc_dsql_execute2(ISC_STATUS *status, isc_tr_handle *tr, isc_stmt_handle *stmt,
                                        unsigned short dialect, const XSQLDA *in, const XSQLDA *out)
{
    using Fn = ISC_STATUS (*)(ISC_STATUS *, isc_tr_handle *, isc_stmt_handle *, unsigned short, const XSQLDA *,
                              const XSQLDA *);
    static const Fn real = realFunction<Fn>("isc_dsql_execute2");
    // Nested inside isc_dsql_execute, which already counts and times it.
    if (g_inExecute)
        return real(status, tr, stmt, dialect, in, out);
    ++g_executes;
    const double before = g_executeMs;
    ISC_STATUS result;
    {
        const Timed timed(g_executeMs);
        result = real(status, tr, stmt, dialect, in, out);
    }
    executed(*stmt, g_executeMs - before);
    return result;
}

ISC_STATUS ISC_EXPORT isc_dsql_fetch(ISC_STATUS *status, isc_stmt_handle *stmt, unsigned short dialect,
                                     const XSQLDA *out)
{
    using Fn = ISC_STATUS (*)(ISC_STATUS *, isc_stmt_handle *, unsigned short, const XSQLDA *);
    static const Fn real = realFunction<Fn>("isc_dsql_fetch");
    // Fetches are timed but not counted; Timed lives until the return, so the real call is
    // included.
    const Timed timed(g_fetchMs);
    return real(status, stmt, dialect, out);
}
}
