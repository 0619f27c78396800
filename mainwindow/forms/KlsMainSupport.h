#pragma once
// Free routines of the main window: the names of new and recorded documents,
// and the small placement and focus tests used by its start, layout and
// keyboard handling.

#include "foundation/core/config/WavFileKind.h"

#include <QString>

#include <cstdint>

class QIcon;
class QWidget;
class TMainForm;
class TWavEditor;
struct TCfg;
struct TCfgRect;

// Copies tags, format and a suffixed name from Source's document to
// Target's, which becomes Length frames long ("side.wav" with "_L_" gives
// "side_L_.wav"), modified, with its cursor at 0.
void CopySongInfo(TWavEditor *Source, TWavEditor *Target, int32_t Length, const QString &Suffix, bool Stereo);

// The name of a new or recorded document. FileType None or no configuration:
// the slot's new-file name ("New_File(01)" for slot 0). Otherwise the
// recorder or save folder (or BaseName's own folder), the base name (or
// [Recorder] FileName), with [Default] EnumFiles the first free number of
// at least three digits, and the extension of the file type.
void MakeOutputFileName(int Slot, bool UseRecorderFolder, TWavFileType FileType, QString &Name, const TCfg *Cfg,
                        const QString &BaseName);

// The outermost window of Widget; nullptr for nullptr.
QWidget *TopLevelParent(QWidget *Widget);
// Whether the window Control lies on is shown modally.
bool IsInModalForm(const QWidget *Control);
// Whether Widget (or its nearest parent that is one) is a line or text
// edit, a list or a combo box, with IncludeButtons also a check box or
// radio button.
bool IsTextInputWindow(const QWidget *Widget, bool IncludeButtons);
// Whether Widget is Control or lies inside it.
bool IsWindowInsideControl(const QWidget *Control, const QWidget *Widget);
// More than 10 pixels wide and high.
bool IsUsableRect(const TCfgRect &Rect);
// The control's rectangle with inclusive right and bottom, when it is visible
// and its window neither minimised nor maximised; otherwise Rect stays.
void GetNormalRect(const QWidget *Control, TCfgRect &Rect);
// Moves (and with WithSize sizes) the control to a usable rectangle.
void ApplyRect(QWidget *Control, const TCfgRect &Rect, bool WithSize);
// A window's place as [Window] Position keeps it: the corner of its frame
// (where move and ApplyRect put it again) and the size of its inside.
TCfgRect StoredPosition(const QWidget &Window);
// The program's icon, drawn: a wave on a dark blue tile, in the sizes title bars, the task bar and the tray ask for.
QIcon ProgramIcon();
// Places the main window where it was last (or on its default rectangle),
// shown or not: the start's boxes are centred over where it will show.
void PlaceMainWindow(TMainForm &Form);
// Places the built main window and shows it, unless the start is hidden
// ("-Q", the tray).
void ShowBuiltMainWindow(TMainForm &Form);
// Whether the main window starts hidden.
bool IsHiddenStart(const TMainForm &Form);
// Grows the control to the rectangle's size when it is narrower or lower.
void EnsureMinimumSize(QWidget *Control, const TCfgRect &Rect);
