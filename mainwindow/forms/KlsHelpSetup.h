#pragma once
// The program's help: the help folder of the program language beside the
// program, the kit's language and the help window's caption.

class QString;
class THtmlHelp;

// Path "Help" + two-digit language (Help00 German, Help01 English), Language
// and Caption: product name, " - " and the text "Help" of the main window's
// texts ("klsmain.txr") in CaptionLanguage.
void SetupProgramHelp(THtmlHelp *Help, int Language, int CaptionLanguage);
// The same with the text "Help" already read (the main window holds its
// texts loaded, and the file need not be read again at start).
void SetupProgramHelp(THtmlHelp *Help, int Language, const QString &HelpText);
