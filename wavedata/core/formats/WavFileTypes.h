#pragma once
// Which loader opens a file and which saver writes one. A file is opened by
// the loader its extension names (one table in WavFileTypes.cpp, where new
// formats join); a saver is made for a target file type and format and set
// up from the document, the settings and the save dialog's choices.
//
// File types (TWavFileType): Riff, Kls, MP3 through the encoder library,
// MP3Extern through the outside encoder (written as RIFF PCM first), AVI
// soundtrack (loading only), FirstPlugin and above a codec plug-in.

#include "foundation/core/config/WavFileKind.h"

#include <QString>

#include <cstdint>

class QObject;
class TWavLoad;
class TWavSave;
class TMP3ID3v1;
class TMP3ID3v2;
struct TCfg;
struct TWav;
struct TWaveSaveOptions;

// Results of OpenAudioFileByExtension.
enum TOpenAudioResult : int {
    oaOpened = 0,
    oaNotFound = -1,       // nothing is there: Wav and Loader are untouched
    oaCannotRead = -2,     // no loader could open it
    oaUnsupportedWav = -3, // a RIFF file with the extensible header whose sub-format no loader reads
};

// Opens FileName with the loader of its type and fills Wav's format, length,
// name, size and tags from it. An existing Loader is freed first; on success
// Loader is the opened loader (owned by Owner until the caller hands it on),
// on any failure but oaNotFound it is nullptr and Wav is reset. Tag objects
// Wav lacks are made, owned by Owner.
int OpenAudioFileByExtension(QObject *Owner, const QString &FileName, TWav &Wav, TWavLoad *&Loader);

// Reads the ID3v1 and ID3v2 tags of FileName without opening it as audio;
// each tag's Enabled says whether the file carries it. True when either does.
bool ReadFileTags(QObject *Owner, const QString &FileName, TMP3ID3v1 &ID3v1, TMP3ID3v2 &ID3v2);

// A new saver (owned by Owner, not opened) for FileType and FileFormat with
// format, tags and write cache set; nullptr when the type and format have no
// saver. Wav and Options may be nullptr; Options' outputs are filled.
TWavSave *CreateWaveSaver(QObject *Owner,
        TWavFileType FileType, TWavFileFormat FileFormat, bool Force16Bits, const TCfg &Cfg,
                          const TWav *Wav, TWaveSaveOptions *Options);
