#pragma once
#include <QString>

// The suite's private Firebird server (scripts/firebird-test-server, started by the ctest fixture).
namespace testserver {

// "127.0.0.1/PORT" of the running server, the host line of a Connection file in server mode; empty, with the
// reason in *why, when no server of the fixture runs.
QString host(QString *why = nullptr);
// The server's folder (VELMORA_TEST_FB_DIR).
QString dir();

} // namespace testserver
