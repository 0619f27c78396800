#pragma once
// The track processor's texts in the program's language, for the engine's
// status lines and messages, and the filters' display names ("klsfilter.txr").

#include <QString>

// The one text file of the track processor window, its pages and its run.
inline constexpr char TrackProcessorTextFile[] = "klstrackprocessor.txr";

// The text of Key; Key itself when the text file lacks it.
QString TrackProcessorText(const QString &Key);
// The display name of a built-in filter id; Id itself when there is none.
QString TrackProcessorFilterName(const QString &Id);
