#pragma once
// Lets the user hear the MP3 page's settings: a WAV or MP3 file is encoded in
// real time by the encoder library, the frames it produces are found by their
// headers, decoded again by the decoder library and played. One timer pumps
// the three stages (encode, decode, play) for at most one tick at a time.

#include "foundation/core/config/KlsCfgRecord.h"
#include "platform/lame/LameEnc.h"
#include "platform/mpg123/Mp3Dec.h"

#include <QDialog>

#include <memory>
#include <vector>

class QFileDialog;
class QLabel;
class QScrollBar;
class QTimer;
class TTxtRscAdapter;
class TVclxButton;
class TWavLoad;
class TWavOut;

class TKlsSetupMP3TestForm : public QDialog {
    Q_OBJECT
public:
    explicit TKlsSetupMP3TestForm(QWidget *Owner = nullptr);
    ~TKlsSetupMP3TestForm() override;

    // The playback device number within the configured driver model.
    int DeviceNr = 0;
    // Keeps the file and a copy of the settings; the start-up timer opens
    // the file and starts playing.
    void SetupTest(const QString &FileName, const TCfgMP3Encoder &Settings);

    // The encoder configuration for a source of Rate and Stereo, for the
    // bound library type (1 the encoder with its own settings, 2 the classic one).
    static BE_CONFIG EncoderConfig(int LibraryType, int Rate, bool Stereo, const TCfgMP3Encoder &Settings);
    // "CBR", or the VBR quality and its percentage.
    static QString ModeText(const TCfgMP3Encoder &Settings);

    // Opens FileName (".mp3" by its extension, anything else as RIFF PCM);
    // the result enables the play button.
    bool OpenFile(const QString &FileName);
    void BtnLoadClick();
    // Starts (button down) or stops (up) playing.
    void BtnPlayClick();
    void StartupTimerTimer();
    // One tick of the pump.
    void PlayTimerTimer();
    void ScrollBarChange(int Value);
    void SeekTimerTimer();
    bool Playing() const { return FStream != 0; }
    int FramesFound() const { return FFrames; }
    TWavLoad *Loader() const { return FLoader; }
    TWavOut *Device() const { return FDevice; }

    TVclxButton *BtnLoad, *BtnPlay;
    QScrollBar *ScrollBar;
    QLabel *kbpsLabel, *ProgressLabel, *FramesLabel, *FrequencyLabel, *ModeLabel, *InfoLabel;
    QTimer *StartupTimer, *PlayTimer, *SeekTimer;

protected:
    void closeEvent(QCloseEvent *Event) override;

private:
    static constexpr int RingSize = 32768;

    void StartPlaying();
    void StopPlaying();
    void CloseLoader();
    // Appends encoded bytes to the ring; opens the device at the first frame.
    void TakeEncoded(const uint8_t *Bytes, uint32_t Count);
    void FrameFound(uint32_t Header);
    // False when the ring holds no whole frame yet.
    bool DecodeFrame();
    void UpdateDisplay();
    // Where in the file the device has got to, in the file's frames.
    int64_t PlayedPosition();
    int RingFill() const { return FRingCount; }
    void RingRead(uint8_t *Dest, int Count);

    TTxtRscAdapter *FTexts;
    TWavOut *FDevice;
    TWavLoad *FLoader = nullptr;
    QString FFileName;
    TCfgMP3Encoder FSettings;
    BE_CONFIG FConfig;
    std::shared_ptr<TLameEncLibrary> FEncoder;
    uint32_t FSamplesPerChunk = 0, FOutputBufferSize = 0;
    HBE_STREAM FStream = 0;
    int FEncoderChannels = 2;
    std::vector<uint8_t> FOutput;
    std::vector<uint8_t> FRing;
    int FRingWrite = 0, FRingRead = 0, FRingCount = 0;
    uint32_t FShiftReg = 0;
    int FFrames = 0;
    std::shared_ptr<TMp3DecLibrary> FDecoderLibrary;
    TMp3DecHandle FDecoder = 0;
    std::vector<uint8_t> FPcm;
    int FPcmBytes = 0;
    int FState = 0;
    bool FResumeAfterSeek = false;
    bool FPumpMovesScrollBar = false;
    int64_t FPlayOffset = 0;
    int64_t FSeekTarget = 0;
};
