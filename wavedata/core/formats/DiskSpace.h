#pragma once
// Whether a file about to be written fits: its size is estimated from the
// frames, the format and the file type, and compared with the free space of
// the file system that holds the target folder.

#include "foundation/core/config/WavFileKind.h"

#include <QString>

#include <cstdint>

// Bytes a file of Frames frames is expected to take, by file type and format:
// a .kls ADPCM payload, a .kls UAC stream at 320 kbit/s, an MP3 at 256 kbit/s,
// else plain samples.
int64_t EstimatedFileBytes(int64_t Frames, int32_t Frequency, int32_t BitsPerSample, bool Stereo,
                           TWavFileType FileType, TWavFileFormat FileFormat);

// True when the file system of Folder has more free space than the estimate
// and 4,096 bytes; also when Folder is empty or its file system cannot be
// asked, so that nothing is refused on a guess.
bool CheckFreeDiskSpace(const QString &Folder, int64_t Frames, int32_t Frequency, int32_t BitsPerSample, bool Stereo,
                        TWavFileType FileType, TWavFileFormat FileFormat);
