#pragma once
// The program's help: the help folder of the program language beside the
// program, the kit's language and the help window's caption.

class THtmlHelp;

// Path "Help" + two-digit language (Help00 German, Help01 English), Language
// and Caption: product name, " - " and the text "Help" of the main window's
// texts ("klsmain.txr") in CaptionLanguage.
void SetupProgramHelp(THtmlHelp *Help, int Language, int CaptionLanguage);
