#include "core/net.h"

#include <curl/curl.h>

#include <atomic>

namespace net {
namespace {

enum State { NotDone, Ready, Failed };
std::atomic<int> state{NotDone};

} // namespace

bool initGlobal()
{
    // Called on the main thread before other threads start, so no two calls overlap; the atomic lets the
    // sending threads read the result.
    if (state.load() == NotDone)
        state.store(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK ? Ready : Failed);
    return state.load() == Ready;
}

bool ready()
{
    return state.load() == Ready;
}

} // namespace net
