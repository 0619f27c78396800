#pragma once
// Track-processor session files (".ktp"): an ini file with the section
// "Session" (sources, output, CD-burn and song-info options), the section
// "Session.Preprocess" and one section "Track" + number per track. Loading
// reads into a fresh record and hands it over only when the whole file was
// good, so a damaged file leaves the session in use as it was.

#include <QString>
#include <QStringList>

#include <cstdint>

struct TTrackProcessorOptions;
struct TTrackProcessorSession;

// Reads FileName. Missing keys take their defaults (the options record's
// values, DefaultTargetDir for the target folder); numbers that cannot be
// read take them too and are named in Warnings, except a track count, without
// which the file means nothing. A track the count names without its section,
// or whose section lacks both its Stop and its file name, fails the load:
// only a file cut short or damaged lacks them. With CheckSources (not for a
// check with audio off) the recordings must exist (a files-mode session's
// files are looked for when the run comes to them), and tracks reaching past
// the end of a single recording are shortened to it and named in Warnings.
// Session is replaced only on success; otherwise Error says why in the
// program's language and Session is as it was.
bool LoadTrackProcessorSession(const QString &FileName, const TTrackProcessorOptions &Options,
                               const QString &DefaultTargetDir, TTrackProcessorSession &Session, QString &Error,
                               QStringList *Warnings = nullptr, bool CheckSources = true);

// Writes Session into FileName in one atomic replacement. Texts of the tags
// are written with "<hex>" codes for what the reader would change (line
// breaks, "<", "=", blanks at the ends); a path, template or filter name
// with a line break is refused (it could not come back as it was).
bool SaveTrackProcessorSession(const QString &FileName, const TTrackProcessorSession &Session, QString &Error);

// The "<hex>" form of Text for an escaped key; DecodeCharCodes reverses it.
QString EncodeCharCodes(const QString &Text);

// The sources a session needs exist: its recordings (an audio CD source is
// not checked) or, in files mode, every track's file. Error names the first
// one missing.
bool CheckTrackProcessorSources(const TTrackProcessorSession &Session, QString &Error);

// Every track ends inside a recording of Length frames: Start at most
// Length - 2, Stop at most Length - 1. Returns the tracks changed (1-based
// numbers) so the caller can say so.
QList<int> ClampTracksToRecording(TTrackProcessorSession &Session, int32_t Length);
