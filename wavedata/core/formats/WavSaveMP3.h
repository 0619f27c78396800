#pragma once
// Writer of MP3 files through the encoder library: the ID3v2 tag, the frames
// the library makes of 16-bit samples fed a chunk at a time, the ID3v1 tag.
// The first frame is the encoder's info frame (where the encoder has one),
// which tells readers the frames, the encoder's delay and its padding, so
// that the file reads back at the length it was given.
// The encoder library is bound once for the process (LoadMp3EncoderDll);
// without it no MP3 file can be opened for writing.

#include "platform/lame/LameEnc.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavSaveMP3Quality.h"

#include <cstdint>
#include <vector>

class TMP3ID3v1;
class TMP3ID3v2;
struct TCfgMP3Encoder;

// Binds the encoder library: Type 0 LAME_ENC.DLL, else BLADEENC.DLL; 1
// LAME_ENC.DLL only; 2 BLADEENC.DLL only. A request of the same type as the
// last one answers as that one did. True when a library is bound. Runs with
// type 0 on first use when nobody asked before.
bool LoadMp3EncoderDll(int Type);
// 0 none, 1 LAME_ENC.DLL, 2 BLADEENC.DLL.
int GetMp3EncoderDllType();

class TWavSaveMP3 : public TWavSave {
public:
    explicit TWavSaveMP3(QObject *AOwner = nullptr);
    ~TWavSaveMP3() override;

    // False without an encoder library, when it refuses the settings (no
    // file is made then) or when the file cannot be created.
    bool Open(const QString &FileName) override;
    // Encodes the samples waiting, writes what the encoder still holds and
    // its info frame, then the ID3v1 tag.
    void Close() override;
    bool WriteHeadTag() override;
    bool WriteTailTag() override;
    // Encodes the samples waiting; false when the encoder or a write fails
    // (the samples are dropped then).
    bool Flush() override;
    bool WriteSamples(const TStereoFrame *Frames, int Count) override;
    bool WriteSample(const TStereoFrame &Frame) override;

    // Written when Enabled.
    TMP3ID3v1 *ID3v1() const { return FID3v1; }
    TMP3ID3v2 *ID3v2() const { return FID3v2; }

    int32_t Bitrate() const { return FBitrate; } // kbit/s
    void SetBitrate(int32_t Value) { FBitrate = Value; }
    bool CRC() const { return FCRC; }
    void SetCRC(bool Value) { FCRC = Value; }
    bool VBR() const { return FVBR; }
    void SetVBR(bool Value) { FVBR = Value; }
    int32_t VBRQuality() const { return FVBRQuality; }
    void SetVBRQuality(int32_t Value) { FVBRQuality = Value; }
    int32_t VBRMaxBitrate() const { return FVBRMaxBitrate; }
    void SetVBRMaxBitrate(int32_t Value) { FVBRMaxBitrate = Value; }
    bool JointStereo() const { return FJointStereo; }
    void SetJointStereo(bool Value) { FJointStereo = Value; }
    bool AutoFrequency() const { return FAutoFrequency; }
    void SetAutoFrequency(bool Value) { FAutoFrequency = Value; }
    int32_t ResampleFrequency() const { return FResampleFrequency; }
    void SetResampleFrequency(int32_t Value) { FResampleFrequency = Value; }
    TWavSaveMP3Quality Quality() const { return FQuality; }
    void SetQuality(TWavSaveMP3Quality Value) { FQuality = Value; }

    // Takes the MP3 settings of the configuration, kbps as the bit rate.
    void ApplySettings(const TCfgMP3Encoder &Settings);
    // The configuration record Open gives the library bound as Type (1 or 2).
    BE_CONFIG Configuration(int Type) const;

private:
    // Writes the encoder's bytes; true when all were taken.
    bool WriteEncoded(uint32_t Bytes);
    // Writes the finished stream's info frame over its first frame; true
    // also when the encoder has none.
    bool WriteInfoFrame();
    void ReleaseStream();

    TMP3ID3v1 *FID3v1;
    TMP3ID3v2 *FID3v2;
    std::shared_ptr<TLameEncLibrary> FLibrary;
    HBE_STREAM FStream = 0;
    uint32_t FChunkSamples = 0;
    int32_t FBitrate = 192;
    bool FCRC = false;
    bool FVBR = false;
    int32_t FVBRQuality = 4;
    int32_t FVBRMaxBitrate = 320;
    bool FJointStereo = false;
    bool FAutoFrequency = false;
    int32_t FResampleFrequency = 0;
    TWavSaveMP3Quality FQuality = TWavSaveMP3Quality::mp3NormalQuality;
    // The output room is the encoder's worst case for a chunk, as it reports.
    std::vector<uint8_t> FOutput;
    std::vector<int16_t> FInput;
    uint32_t FWaiting = 0;
    int64_t FAudioStart = 0;      // the first frame's offset in the file
    int64_t FFirstFrameLength = 0; // 0 before it is written, -1 when no frame
};
