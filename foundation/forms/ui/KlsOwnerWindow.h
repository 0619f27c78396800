#pragma once
// A window disabled while a window it owns is in use (a modal settings
// dialog, a running job's progress): Qt disables every window below a
// widget along with it, which would leave the owned window dead. Here only
// the owner's own controls go grey; the windows below it keep their state.

class QWidget;

// Disables or enables Owner; its child windows that were usable stay usable.
void SetOwnerEnabled(QWidget *Owner, bool Enabled);
