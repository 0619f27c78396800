#pragma once
// Writer of ".kls" files with a UAC payload (format 3). Frames are collected
// to one UAC frame (15,616 stereo or 31,232 mono frames, 16 steps), the last
// one filled with silence; the header counts the UAC frames at offset 32.
// The file always holds the 64 frames the decoder lags behind, so that it
// decodes to its full length.

#include "wavedata/core/formats/WavSaveKls.h"

#include <memory>
#include <vector>

class TUacFrameEncoder;

class TWavSaveKlsUAC : public TWavSaveKls {
public:
    explicit TWavSaveKlsUAC(QObject *AOwner = nullptr);
    ~TWavSaveKlsUAC() override;

    // Bit rate in kbps for the encoder; also sets the sub-band count (32 above
    // 288 kbps, else kbps div 16 + 14) until Open takes it from LowpassFilter.
    int kBitrate() const { return FkBitrate; }
    void SetkBitrate(int Value);
    // Upper band edge in Hz: Open codes Round(Hz / (rate / 2) · 32) sub-bands.
    int LowpassFilter() const { return FLowpassFilter; }
    void SetLowpassFilter(int Value) { FLowpassFilter = Value; }
    bool VBR() const { return FVBR; }
    void SetVBR(bool Value);
    bool FullRate() const { return FFullRate; }
    void SetFullRate(bool Value);

    bool Open(const QString &FileName) override;
    void Close() override;
    // Encodes the frames held as one UAC frame.
    bool Flush() override;
    bool WriteSamples(const TStereoFrame *Frames, int Count) override;
    bool WriteSample(const TStereoFrame &Frame) override;

    // UAC frames written.
    int64_t UacFrames() const { return FUacFrames; }

protected:
    // The frames carry their own rate code, which includes 96,000 Hz; other
    // rates must fit the header's 16-bit field.
    bool HeaderHoldsFormat() const override;
    // The UAC frames the file holds whole, and the frames they decode to.
    int64_t CompleteHeader(int64_t PayloadBytes) override;

private:
    bool EncodeBuffer();

    std::unique_ptr<TUacFrameEncoder> FEncoder;
    int FkBitrate = 192;
    int FLowpassFilter = 18000;
    bool FVBR = false;
    bool FFullRate = false;
    std::vector<TStereoFrame> FFrames;
    int FCount = 0;
    std::vector<uint8_t> FEncoded;
    int64_t FUacFrames = 0;
    int64_t FEncodedFrames = 0;
    // Where each UAC frame ends in the payload, so that after a failed write
    // the header can count the frames the file took whole.
    std::vector<int64_t> FFrameEnds;
};
