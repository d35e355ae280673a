#pragma once

// The open-order lock as a window takes it (the order editor, the counter): with the operator's answers.
namespace orderlock {

// Takes the open-order lock, asking when another window holds the order (and, where the program cannot tell a
// live lock from one left behind, offering an administrator to clear them). The lock's key; 0 when the window must
// not open (the operator declined, the order is gone, a database error: each already shown).
int take(int kodZak);

// Releases a lock taken by take(); a failure is shown.
void release(int lockKod);

} // namespace orderlock
