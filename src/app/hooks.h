#pragma once

namespace app {

// Connects the windows of the lower libraries to the ones above them that they open (a booking's order from the
// goods item's calendar). The program calls it once at start-up, before the first window.
void installWindowHooks();

} // namespace app
