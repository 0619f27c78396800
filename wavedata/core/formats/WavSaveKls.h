#pragma once
// Writer of the own ".kls" container. TWavSaveKls writes the ID3v2 tag (when
// enabled) and a header with a frame count of 0 at Open, and at Close the
// final header and the ID3v1 tag (when enabled); TWavSaveKlsPcm writes a PCM
// payload.
//
// A payload writer derives from TWavSaveKls: it sets BlockAlign and
// SamplesPerBlock before calling TWavSaveKls::Open, hands its bytes to
// WriteBuffer, implements Flush for what it still holds, counts FNumSamples,
// and may put its own fields into FHeader (as a UAC frame count at
// KlsHeader::UacFrames) in CompleteHeader, which TWavSaveKls::Close calls
// before it writes the header.

#include "wavedata/core/formats/WavLoadKls.h"

#include <vector>

class TWavSaveKls : public TWavSave {
public:
    explicit TWavSaveKls(QObject *AOwner = nullptr);
    ~TWavSaveKls() override { TWavSaveKls::Close(); }

    // Refuses rates the 16-bit rate field cannot hold (LastError RateTooHigh).
    bool Open(const QString &FileName) override;
    void Close() override;
    bool WriteHeadTag() override;
    bool WriteTailTag() override;

    // Written when Enabled.
    TMP3ID3v1 *ID3v1() const { return FID3v1; }
    TMP3ID3v2 *ID3v2() const { return FID3v2; }
    uint32_t Version() const { return FVersion; }
    void SetVersion(uint32_t Value) { FVersion = Value; }

protected:
    // True when the header can describe the format. By default the rate
    // must fit its 16-bit field; a payload that carries its own rate may
    // relax that.
    virtual bool HeaderHoldsFormat() const;
    // Puts the payload's own fields into FHeader and returns the frames the
    // file holds, given the payload bytes it took. After a failed write (a
    // full disk) that is less than FNumSamples; by default the whole blocks.
    virtual int64_t CompleteHeader(int64_t PayloadBytes);

    TMP3ID3v1 *FID3v1;
    TMP3ID3v2 *FID3v2;
    uint8_t FHeader[KlsHeader::Size] = {};
    uint32_t FVersion = KlsHeader::CurrentVersion;
    int64_t FID3v2Size = 0;

private:
    // Writes the tag when it is enabled; its size into Size when given.
    template <class TTag> bool WriteTag(TTag &Tag, int64_t *Size);
};

class TWavSaveKlsPcm : public TWavSaveKls {
public:
    static constexpr int BufferFrames = 32768;

    using TWavSaveKls::TWavSaveKls;
    ~TWavSaveKlsPcm() override { TWavSaveKlsPcm::Close(); }

    bool Open(const QString &FileName) override;
    bool Flush() override;
    bool WriteSamples(const TStereoFrame *Frames, int Count) override;
    bool WriteSample(const TStereoFrame &Frame) override;

private:
    bool WritePcm(const TStereoFrame *Frames, int Count);

    std::vector<TStereoFrame> FFrames;
    std::vector<uint8_t> FBytes;
};
