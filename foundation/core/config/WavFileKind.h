#pragma once
// The file type and file format of a document. Both are open sets: codec
// plug-ins number their own types from FirstPlugin on, and a RIFF file's
// format may be any ACM format tag. The underlying type is fixed, so every
// number read from a file or an ini survives unchanged; the named values are
// the ones this program tests for.

#include <cstdint>

enum class TWavFileType : int32_t {
    None = 0, // no file yet; as a recording target: the editor buffer
    Riff = 1,
    Kls = 2,
    MP3 = 3,
    MP3Extern = 4, // MP3 through the external encoder
    AVI = 5,       // an AVI soundtrack
    FirstPlugin = 8,
};

// The meaning depends on the file type: 3 is IEEE float in a RIFF file but
// the UAC codec in a .kls file.
enum class TWavFileFormat : int32_t {
    None = 0,
    PCM = 1,
    ADPCM = 2, // .kls
    Float = 3, // RIFF
    UAC = 3,   // .kls
    MP3 = 85,
    Extensible = 0xFFFE, // RIFF
};

// The one conversion each way between the numbers stored in files and the
// ini and the typed values; no number is mapped or refused.
constexpr TWavFileType FileTypeFromNumber(int32_t Number) { return static_cast<TWavFileType>(Number); }
constexpr int32_t FileTypeNumber(TWavFileType Type) { return static_cast<int32_t>(Type); }
constexpr TWavFileFormat FileFormatFromNumber(int32_t Number) { return static_cast<TWavFileFormat>(Number); }
constexpr int32_t FileFormatNumber(TWavFileFormat Format) { return static_cast<int32_t>(Format); }

constexpr bool IsPluginFileType(TWavFileType Type) { return Type >= TWavFileType::FirstPlugin; }
// The file type of the codec plug-in at Index of the plug-in list.
constexpr TWavFileType PluginFileTypeAt(int Index)
{
    return FileTypeFromNumber(FileTypeNumber(TWavFileType::FirstPlugin) + Index);
}
