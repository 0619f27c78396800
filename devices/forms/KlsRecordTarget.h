#pragma once
// What a recording is written as, shared by the recorder window, the
// recorder start dialog and the settings: the record types of the file
// format list with their [Default] FileType and FileFormat codes, the name
// of the file a recording goes to, and the check of the base name a user
// types. No widgets: the forms show what these rules decide.

#include "foundation/core/config/WavFileKind.h"

#include <QString>

#include <vector>

struct TCfg;
class TKlsPluginManager;

// One entry of the file format list.
struct TRecordType {
    QString Text;        // the list's text (the plug-in's file description)
    TWavFileType FileType = TWavFileType::Riff;     // Riff, Kls, MP3 or a codec plug-in's
    TWavFileFormat FileFormat = TWavFileFormat::PCM; // .kls: PCM, ADPCM, UAC; MP3 for MP3
    bool BitsEnabled = true; // whether the bit depth can be chosen
    int PluginIndex = -1;    // the codec plug-in's index, -1 for the fixed types
    QString PluginExtension; // its file extension, at most 7 characters
};

// The codes of a recording into memory (target #Buffer).
constexpr TWavFileType RecordTypeMemory = TWavFileType::None;

// The five fixed types, then one entry per enabled codec plug-in whose
// descriptor names an encoder, in plug-in order. Plugins may be null.
std::vector<TRecordType> RecordTypeList(const TKlsPluginManager *Plugins);

// The list position of what Cfg records to: the fixed type of FileType and
// FileFormat, or for any other FileType the plug-in whose extension is
// [Default] AudioPluginExtension; -1 for memory or when there is none.
int RecordTypeIndex(const std::vector<TRecordType> &List, const TCfg &Cfg);

// Makes Cfg record to Type; true when FileType, FileFormat or the plug-in
// extension changed.
bool ApplyRecordType(TCfg &Cfg, const TRecordType &Type);

// The extension with its dot of a file type: ".wav", ".kls", ".mp3", or the
// one of the enabled plug-in with that file-type code (empty when none).
QString RecordFileExtension(TWavFileType FileType, const TKlsPluginManager *Plugins);

// The file a recording of Cfg's type goes to: folder [Path] Recorder (the
// save folder when empty), BaseName, with [Default] EnumFiles the first
// number from 001 on whose file does not exist, and the extension.
QString BuildRecordFileName(const TCfg &Cfg, const QString &BaseName, const TKlsPluginManager *Plugins);

enum class TRecordNameCheck { Valid, Empty, Invalid };

// A base name may not begin or end with a blank or control character, and
// holds no control character, DEL nor any of " % ' * / : ; < > ? \ |.
TRecordNameCheck CheckRecordName(const QString &Name);
inline bool IsValidRecordName(const QString &Name) { return CheckRecordName(Name) == TRecordNameCheck::Valid; }

// Name without its trailing digits (the answer to the numbering warning).
QString WithoutTrailingDigits(const QString &Name);
