/*
 * Estimates the size of a file from its length and format, and checks it against the free space of
 * the target folder's file system.
 */
#include "wavedata/core/formats/DiskSpace.h"

#include "wavedata/core/formats/KlsAdPcm.h"

#include <QStorageInfo>

#include <cmath>

int64_t EstimatedFileBytes(int64_t Frames, int32_t Frequency, int32_t BitsPerSample, bool Stereo,
                           TWavFileType FileType, TWavFileFormat FileFormat)
{
    // Without a rate there is no duration: nothing coded at a bit rate.
    const double seconds = Frequency > 0 ? double(Frames) / Frequency : 0.0;
    // The 256 bytes are added on top of the whole ADPCM blocks.
    if (FileType == TWavFileType::Kls && FileFormat == TWavFileFormat::ADPCM)
        return AdPcmDataSize(Frames, Stereo) + 256;
    // 320000 / 8 is 40,000 bytes a second, so 10 seconds take 400,000.
    if (FileType == TWavFileType::Kls && FileFormat == TWavFileFormat::UAC)
        return int64_t(std::nearbyint(seconds * 320000.0 / 8.0));
    if (FileType == TWavFileType::MP3)
        return int64_t(std::nearbyint(seconds * 256000.0 / 8.0));
    // One second of 16-bit stereo at 44,100 Hz gives 44100 * 2 * 2 = 176,400 bytes.
    return Frames * (Stereo ? 2 : 1) * (BitsPerSample / 8);
}

bool CheckFreeDiskSpace(const QString &Folder, int64_t Frames, int32_t Frequency, int32_t BitsPerSample, bool Stereo,
                        TWavFileType FileType, TWavFileFormat FileFormat)
{
    if (Folder.isEmpty())
        return true;
    const QStorageInfo storage(Folder);
    if (!storage.isValid() || !storage.isReady())
        return true;
    // The extra 4,096 bytes are required even when the estimate is 0.
    const int64_t need = EstimatedFileBytes(Frames, Frequency, BitsPerSample, Stereo, FileType, FileFormat) + 4096;
    return storage.bytesAvailable() > need;
}
