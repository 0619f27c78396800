#pragma once
// A message box with an added check box ("do not show again"), optionally
// remembered in an ini file. It goes through the dialog service, so tests
// answer it with a script.

#include <QString>

class QObject;

// Type of a box as the classic flags give it: a button set, an icon and the
// default button. Results are the classic ones (IDOK = 1 … IDNO = 7).
constexpr unsigned BoxOk = 0x0;
constexpr unsigned BoxOkCancel = 0x1;
constexpr unsigned BoxAbortRetryIgnore = 0x2;
constexpr unsigned BoxYesNoCancel = 0x3;
constexpr unsigned BoxYesNo = 0x4;
constexpr unsigned BoxRetryCancel = 0x5;
constexpr unsigned BoxIconError = 0x10;
constexpr unsigned BoxIconQuestion = 0x20;
constexpr unsigned BoxIconWarning = 0x30;
constexpr unsigned BoxIconInformation = 0x40;
constexpr unsigned BoxDefaultButton2 = 0x100;
constexpr unsigned BoxDefaultButton3 = 0x200;

// Shows the box with a check box labelled CheckText, initially Checked;
// returns the button and leaves the check box's final state in Checked.
int MessageBoxWithCheck(QObject *Wnd, const QString &Text, const QString &Caption, unsigned Type,
                        const QString &CheckText, bool &Checked);

// Reads [Section] Key of IniFile (default: Checked) into Checked; when it
// equals SkipWhen, returns SkipResult without asking. Otherwise asks, and
// writes a changed check-box state back at once.
int MessageBoxWithCheckIni(QObject *Wnd, const QString &Text, const QString &Caption, unsigned Type,
                           const QString &CheckText, const QString &IniFile, const QString &Section,
                           const QString &Key, int SkipResult, bool SkipWhen, bool &Checked);
// The same, starting from an unchecked box.
int MessageBoxWithCheckIni(QObject *Wnd, const QString &Text, const QString &Caption, unsigned Type,
                           const QString &CheckText, const QString &IniFile, const QString &Section,
                           const QString &Key, int SkipResult, bool SkipWhen);
