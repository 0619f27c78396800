#pragma once
// Hiding and restoring all of the program's windows at once (the hidden start
// and the remote commands that hide and show the program).

bool IsAppVisible();
// Hiding remembers the windows that were shown; showing restores exactly
// those, so a window hidden before stays hidden. Repeating a state does
// nothing.
void SetAppVisible(bool Visible);
