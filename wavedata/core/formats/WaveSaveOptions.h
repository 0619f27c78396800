#pragma once
// The save dialog's choices as CreateWaveSaver reads them, and what it tells
// the caller back. The dialog fills the inputs; the save command reads the
// outputs to decide whether the frames must be resampled on the way.

#include "foundation/core/config/KlsCfgRecord.h"
#include "platform/compression/WaveFormat.h"

#include <cstdint>

struct TWaveSaveOptions {
    // Inputs. A PCM or float format for the RIFF writers (plain or extensible).
    bool UsePcmFormat = false;
    WAVEFORMATEXTENSIBLE PcmFormat{};
    // A compressed format for the RIFF writer through the compression layer;
    // tag 0 means none was chosen.
    bool UseCodec = false;
    TWaveFormatRecord AcmFormat;
    // The MP3 encoder's settings for the encoder library (kbit/s for the
    // file's channels as they are).
    bool UseMp3 = false;
    TCfgMP3Encoder Mp3;

    // The dialog was confirmed with a choice these fields hold.
    bool Valid = false;

    // Outputs of CreateWaveSaver: the document's rate, the rate the saver
    // writes, and whether the two differ.
    int32_t SourceRate = 0;
    int32_t TargetRate = 0;
    bool Resample = false;
};
