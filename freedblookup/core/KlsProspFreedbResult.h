#pragma once
// The lookup tool's side of its hand-over to the main program: the folder
// it keeps its files in, the result file it writes for the disc the user
// applies, its one command-line switch and the texts of its result tree.

#include "freedblookup/link/LookupResultFile.h"

#include <QString>
#include <QStringList>

struct TFreeDBDiscRecord;
struct TFreeDBTrack;

// "Klarisonic/" and klslookup::ResultFolder in the per-user data folder (the home folder
// when that is not known); ends in "/". Not created here.
QString FreeDBDataFolder();

// Replaces the sections [info], [track] and [track.length] of the result
// file FileName by Record's disc, keeping whatever else the file holds.
// The file is replaced whole, so a reader polling it never sees it half
// written. A record without tracks leaves the file as it is; false then
// and when the file cannot be written.
bool WriteFreeDBResult(const QString &FileName, const TFreeDBDiscRecord &Record);

// The language the switch "-lang=N" or "/lang=N" (any letter case) asks
// for: 0 or 1; Default without the switch.
int FreeDBLanguageSwitch(const QStringList &Arguments, int Default = 0);

// A track's line in the result tree: "07  03:45  Title".
QString FreeDBTrackText(int Number, const TFreeDBTrack &Track);
