#pragma once

// libcurl's process-wide set-up. curl_global_init is not safe while another thread uses libcurl, so it runs once,
// on the main thread, before any thread that sends or downloads starts: main() calls initGlobal() first thing, and
// so does every test that sends mail or downloads. The senders (core/smtp, core/download) never initialise libcurl
// themselves; without initGlobal() they fail with a clear error.
namespace net {

// Initialises libcurl on the first call; later calls do nothing and return the first call's result.
// Call on the main thread before any other thread starts.
bool initGlobal();

// True once initGlobal() has succeeded.
bool ready();

} // namespace net
