#pragma once
// Helpers of the wave file tests: writing frames through a saver in chunks,
// reading a loader to its end and reading little-endian header fields.

#include "support/TestSupport.h"
#include "wavedata/core/formats/WavFile.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace klstestutil {

// Opens Saver (already set up) on File, writes Frames in chunks and closes
// it; true when every step succeeded.
inline bool WriteThrough(TWavSave &Saver, const QString &File, const std::vector<TStereoFrame> &Frames, int Chunk)
{
    if (!Saver.Open(File))
        return false;
    for (size_t at = 0; at < Frames.size(); at += Chunk) {
        const int n = static_cast<int>(std::min<size_t>(Chunk, Frames.size() - at));
        if (!Saver.WriteSamples(Frames.data() + at, n))
            return false;
    }
    Saver.Close();
    return Saver.LastError() == TWavError::None;
}

// Opens Saver (already set up) on File and writes Frames in chunks until a
// write fails while the file may not grow past Limit bytes (a disk that
// fills), then closes it; true when a write failed, while writing or (for
// what the write buffer still held) at Close.
inline bool WriteOntoAFullDisk(TWavSave &Saver, const QString &File, const std::vector<TStereoFrame> &Frames,
                               long long Limit, int Chunk = 4096)
{
    if (!Saver.Open(File))
        return false;
    bool failed = false;
    klstest::FileSizeLimit full(Limit);
    for (size_t at = 0; at < Frames.size() && !failed; at += Chunk) {
        const int n = static_cast<int>(std::min<size_t>(Chunk, Frames.size() - at));
        failed = !Saver.WriteSamples(Frames.data() + at, n);
    }
    Saver.Close();
    return failed || Saver.LastError() == TWavError::Write;
}

// Every frame from Position 0 to the end, read in pieces of Piece frames.
inline std::vector<TStereoFrame> readFrames(TWavLoad &Loader, int Piece = 1000)
{
    std::vector<TStereoFrame> all;
    std::vector<TStereoFrame> buf(Piece);
    Loader.SetPosition(0);
    for (;;) {
        const int n = Loader.ReadSamples(buf.data(), Piece);
        if (n <= 0)
            break;
        all.insert(all.end(), buf.begin(), buf.begin() + n);
    }
    return all;
}

inline uint16_t U16(const QByteArray &B, int At)
{
    return uint16_t(uint8_t(B[At]) | uint8_t(B[At + 1]) << 8);
}

inline uint32_t U32(const QByteArray &B, int At)
{
    return uint32_t(U16(B, At)) | uint32_t(U16(B, At + 2)) << 16;
}

} // namespace klstestutil
