// The track page's preview: the selected row's file played through the
// suite's playback device, the position shown and sought on a track bar,
// and the next row played when a row ends.
#include "cdburnfront/forms/KlsCdbMain.h"

#include "cdburnfront/core/KlsCdbCmdLine.h"
#include "devices/core/WavIOFactory.h"
#include "devices/core/WavOut.h"
#include "devices/core/WavType.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/store/WavTmp.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <array>
#include <cmath>

namespace {

// At 44100 Hz a block of 1024 frames lasts about 23 ms, so one timer tick can hand over several of
// them.
constexpr int PlayBlockFrames = 1024;
constexpr int PlayBufferBytes = 400000;

} // namespace

// The preview's state between timer ticks. Device is set up once and reused for each file, while
// Loader exists only while a file is loaded. Pending holds the block read last, and a PendingCount
// above 0 means the device has not taken it yet.
struct TFrontPlayback {
    TWavOut *Device = nullptr; // owned by the window
    std::unique_ptr<TWavLoad> Loader;
    int64_t StartOffsetMs = 0;
    int64_t Frames = 0;
    int Rate = 44100;
    std::array<TStereoFrame, PlayBlockFrames> Pending{};
    int PendingCount = 0;

    void FreeLoader()
    {
        // The pending frames go with their loader; otherwise the next file would begin with a
        // leftover of this one.
        Loader.reset();
        PendingCount = 0;
    }
};

// Only stops and closes the device and leaves its deletion to the window. The window's members are
// destroyed before QObject deletes its children, so Device still exists when this runs.
void TFrontPlaybackDeleter::operator()(TFrontPlayback *Playback) const
{
    if (Playback && Playback->Device) {
        Playback->Device->SetStart(false);
        Playback->Device->SetOpen(false);
    }
    delete Playback;
}

void TMainForm::BuildPlayPanel()
{
    // Settings that hold for all files are made here once; channels, rate and sample size follow
    // in BtnPlayClick for each file.
    FPlay.reset(new TFrontPlayback);
    FPlay->Device = CreateWavOut(this, FDriverMode);
    FPlay->Device->SetDevNr(FPlaybackDevice);
    FPlay->Device->SetWindow(this);
    FPlay->Device->SetBufferSize(PlayBufferBytes);

    PlayTimer = new QTimer(this);
    PlayTimer->setInterval(110);
    PlayNextTimer = new QTimer(this);
    PlayNextTimer->setInterval(110);
    PlayNextTimer->setSingleShot(true);
    connect(PlayTimer, &QTimer::timeout, this, [this] { PlayTimerTimer(); });
    connect(PlayNextTimer, &QTimer::timeout, this, [this] { PlayNextTimerTimer(); });

    PlayPanel = new QWidget(tsTracks);
    PlayPanel->setObjectName(QStringLiteral("PlayPanel"));
    PlayFileLabel = new QLabel(PlayPanel);
    PlayFileLabel->setObjectName(QStringLiteral("PlayFileLabel"));
    PlayLengthLabel = new QLabel(PlayPanel);
    PlayLengthLabel->setObjectName(QStringLiteral("PlayLengthLabel"));
    PlayPosLabel = new QLabel(PlayPanel);
    PlayPosLabel->setObjectName(QStringLiteral("PlayPosLabel"));
    PlayPosTrackBar = new TVclxHTrackBar(PlayPanel);
    PlayPosTrackBar->setObjectName(QStringLiteral("PlayPosTrackBar"));
    PlayPosTrackBar->setMinimumWidth(160);
    PlayPosTrackBar->installEventFilter(this);
    BtnPlayClose = new QPushButton(QStringLiteral("X"), PlayPanel);
    BtnPlayClose->setObjectName(QStringLiteral("BtnPlayClose"));
    BtnPlayClose->setFixedWidth(28);
    connect(BtnPlayClose, &QPushButton::clicked, this, [this] { StopPlayback(); });
    auto *row = new QHBoxLayout(PlayPanel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(PlayFileLabel);
    row->addWidget(PlayLengthLabel);
    row->addWidget(PlayPosTrackBar, 1);
    row->addWidget(PlayPosLabel);
    row->addWidget(BtnPlayClose);
    PlayPanel->setVisible(false);
}

// FPlay is tested first because PlayTimer is created together with it in BuildPlayPanel.
bool TMainForm::Playing() const { return FPlay && FPlay->Loader && PlayTimer->isActive(); }

int64_t TMainForm::PlayPositionMs() const
{
    // Relies on the device's time counting from its last start. After a seek to frame 441000 at
    // 44100 Hz the offset is 10000, and 1500 ms later the result is 11500.
    return Playing() ? FPlay->Device->GetTime() + FPlay->StartOffsetMs : 0;
}

// May be called when idle, and is used that way before each start. It also cancels a waiting
// PlayNextTimer, so no row starts after a stop.
void TMainForm::StopPlayback()
{
    if (!FPlay)
        return;
    PlayTimer->stop();
    PlayNextTimer->stop();
    FPlay->FreeLoader();
    FPlay->Device->SetStart(false);
    FPlay->Device->SetOpen(false);
    PlayPanel->setVisible(false);
}

void TMainForm::BtnPlayClick()
{
    // The button toggles. Callers that want a row to start must therefore call StopPlayback first,
    // as both timer handlers do.
    if (Playing()) {
        StopPlayback();
        return;
    }
    StopPlayback();
    const int row = grid->currentRow();
    if (!IsTrackRow(row) || !grid->item(row, 3))
        return;
    const QString file = grid->item(row, 3)->text().trimmed().left(255);
    const QString ext = QFileInfo(file).suffix().toLower();
    if (!QFileInfo(file).isFile() || (ext != QLatin1String("wav") && ext != QLatin1String("mp3")))
        return;
    TWav wav;
    TWavLoad *loader = nullptr;
    if (OpenAudioFileByExtension(nullptr, file, wav, loader) != oaOpened || !loader)
        return;
    // Owned from here on, so the returns below free it through FreeLoader.
    FPlay->Loader.reset(loader);
    // The rate is a divisor below, and a file without frames has nothing to play.
    if (loader->NumSamples() <= 0 || loader->Frequency() <= 0) {
        FPlay->FreeLoader();
        return;
    }
    TWavOut *device = FPlay->Device;
    device->SetChannels(loader->Stereo() ? 2 : 1);
    device->SetFrequency(loader->Frequency());
    device->SetBitsPerSample(16);
    device->SetOpen(true);
    if (device->Open())
        device->SetStart(true);
    // One test covers both a device that did not open and one that did not start.
    if (!device->Start()) {
        device->SetOpen(false);
        FPlay->FreeLoader();
        return;
    }
    FPlay->Frames = loader->NumSamples();
    FPlay->Rate = loader->Frequency();
    FPlay->StartOffsetMs = 0;
    FTrackBarHeld = false;
    PlayPosTrackBar->SetMin(0);
    // The bar counts in frames, not ms, and takes an int, hence the cap for very long files.
    PlayPosTrackBar->SetMax(int(std::min<int64_t>(FPlay->Frames, INT32_MAX)));
    // Five seconds a step: 220500 frames at 44100 Hz.
    PlayPosTrackBar->SetStep(5 * FPlay->Rate);
    PlayPosTrackBar->SetPos(0);
    PlayFileLabel->setText(QFileInfo(file).fileName());
    PlayLengthLabel->setText(MsToTimeText(int(std::llrint(double(FPlay->Frames) * 1000.0 / FPlay->Rate))));
    PlayPosLabel->setText(MsToTimeText(0));
    PlayPanel->setVisible(true);
    PlayTimer->start();
}

// Each tick tops up the device, shows the position and looks for the end. The end is judged by the
// played time, not by the loader running dry, because buffered sound is still to be heard then.
void TMainForm::PlayTimerTimer()
{
    TFrontPlayback &p = *FPlay;
    if (!p.Loader)
        return;
    // Fill the device for at most one timer interval of wall time.
    QElapsedTimer wall;
    wall.start();
    // Ends when the device takes no more, the file is read out or the interval is over, so that
    // filling cannot hold up the window's events for long.
    while (wall.elapsed() < PlayTimer->interval()) {
        if (p.PendingCount == 0) {
            p.PendingCount = std::max(0, p.Loader->ReadSamples(p.Pending.data(), PlayBlockFrames));
            if (p.PendingCount == 0) {
                // The rest plays even when it is below the device's start threshold.
                p.Device->Flush();
                break;
            }
        } else {
            // A refused block stays in Pending with its count and is offered again at the next
            // tick, before anything new is read.
            if (!p.Device->WriteFloat(p.Pending.data(), p.PendingCount))
                break;
            p.PendingCount = 0;
        }
    }
    const int64_t ms = p.Device->GetTime() + p.StartOffsetMs;
    PlayPosLabel->setText(MsToTimeText(int(ms)));
    // Back from ms to the bar's unit: 2500 ms at 44100 Hz is frame 110250.
    const int64_t frame = int64_t(double(ms) / 1000.0 * p.Rate);
    // While the user holds the bar, moving it here would pull it away from the mouse.
    if (!FTrackBarHeld)
        PlayPosTrackBar->SetPos(int(std::min<int64_t>(frame, PlayPosTrackBar->Max())));
    if (frame < p.Frames)
        return;
    // Must come before BtnPlayClick, which would otherwise only stop. If the next row's file
    // cannot be played, BtnPlayClick returns and the run of rows ends there.
    StopPlayback();
    const int row = grid->currentRow();
    if (row >= 0 && IsTrackRow(row + 1)) {
        grid->setCurrentCell(row + 1, std::max(1, grid->currentColumn()));
        BtnPlayClick();
    }
}

void TMainForm::PlayNextTimerTimer()
{
    // Another row was selected while playing: that row plays.
    PlayNextTimer->stop();
    StopPlayback();
    BtnPlayClick();
}

void TMainForm::PlayPosTrackBarMouseDown() { FTrackBarHeld = true; }

void TMainForm::PlayPosTrackBarMouseUp()
{
    // Cleared before the test, as playback may have ended while the bar was held.
    FTrackBarHeld = false;
    if (!Playing())
        return;
    TFrontPlayback &p = *FPlay;
    const int64_t frame = std::clamp<int64_t>(PlayPosTrackBar->Pos(), 0, p.Frames);
    // The device is stopped before the loader moves, and the pending block from the old place is
    // dropped before the restart.
    p.Device->SetStart(false);
    p.Loader->SetPosition(frame);
    p.PendingCount = 0;
    p.Device->SetStart(true);
    // The new base for the shown time: frame 661500 at 44100 Hz gives 15000 ms.
    p.StartOffsetMs = int64_t(std::llrint(double(frame) * 1000.0 / p.Rate));
}
