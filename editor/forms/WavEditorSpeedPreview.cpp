// The speed page's live preview: the document from the cursor on, converted
// as the visible sub-page says, played through an output device while the
// preview button is down. A parameter change restarts the conversion at the
// current read position; the end of the document starts it again from the
// beginning. The conversion itself is the engine's (editor/core).
#include "editor/forms/WavEditor.h"

#include "devices/core/WavIOFactory.h"
#include "devices/core/WavOut.h"
#include "editor/forms/EditorRadioGroup.h"
#include "editor/core/SpeedConvert.h"
#include "editor/core/SpeedPreviewStream.h"
#include "editor/core/WavFormatConvert.h"
#include "filters/core/tools/WavTransposeBase.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/KlsStrLib.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "platform/core/Clock.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

namespace {

// The preview's control word.
enum : int {
    PreviewRunning = 0,
    PreviewRestart = 1, // new parameters: convert again from the read position
    PreviewEnd = 11,    // stopped, or the end of the document was reached
};

} // namespace

// One preview session, kept across rounds until DeleteSpeedPreview. The button and parameter
// handlers steer the loop through Tag: they run inside its processEvents calls, so they change the
// value between two of its steps.
struct TWavEditor::TSpeedPreview {
    TSpeedPreviewStream Stream;
    std::unique_ptr<TWavOut> Device;
    std::vector<TStereoFrame> Buffer;
    int Tag = PreviewRunning;
    int32_t Start = 0;
};

bool TWavEditor::SpeedPreviewRunning() const
{
    // The session pointer doubles as the running flag, so this is also true in the gap between two
    // queued rounds.
    return FSpeedPreview != nullptr;
}

void TWavEditor::RestartSpeedPreview()
{
    // A pending PreviewEnd is left alone; overwriting it with a restart would undo a stop the loop
    // has not seen yet.
    if (FSpeedPreview && FSpeedPreview->Tag == PreviewRunning)
        FSpeedPreview->Tag = PreviewRestart;
}

void TWavEditor::BtnFmtSpeedPreviewClick()
{
    if (BtnFmtSpeedPreview->Down()) {
        // Queued, so that the click handler returns before the long loop with its own event
        // processing begins.
        QMetaObject::invokeMethod(this, [this] { RunSpeedPreview(false); }, Qt::QueuedConnection);
        return;
    }
    if (FSpeedPreview) {
        // The session is not deleted here, because SpeedPreviewLoop may be further up the stack
        // with a reference to it. The loop sees the tag and frees the session itself; between two
        // rounds the queued RunSpeedPreview(true) does it.
        FSpeedPreview->Tag = PreviewEnd;
        if (FSpeedPreview->Device)
            FSpeedPreview->Device->SetStart(false);
    }
}

void TWavEditor::StopPreviews()
{
    if (BtnFmtSpeedPreview->Down()) {
        // Lifted first, because the handler tells start from stop by the button's state.
        BtnFmtSpeedPreview->SetDown(false);
        BtnFmtSpeedPreviewClick();
    }
    FPreviewStop = true; // the insert/overlay preview
}

void TWavEditor::RunSpeedPreview(bool Continue)
{
    if (Continue && (!FSpeedPreview || !BtnFmtSpeedPreview->Down())) {
        // Released while the next round was on its way.
        BtnFmtSpeedPreview->SetDown(false);
        FreeSpeedPreview();
        return;
    }
    if (!Continue) {
        // Covers a second queued start while a session exists, and a button released before the
        // queued call arrived.
        if (FSpeedPreview || !BtnFmtSpeedPreview->Down())
            return;
        if (!Wav || !Wav->Tmp || !Cfg || Wav->Frequency <= 0) {
            BtnFmtSpeedPreview->SetDown(false);
            return;
        }
        FSpeedPreview = new TSpeedPreview;
        TSpeedPreview &p = *FSpeedPreview;
        // Keeps the start inside the document; with no samples the upper bound is max(0, -1) = 0.
        p.Start = p.Stream.Position = std::clamp(GetPosition(), 0, std::max(0, Wav->NumSamples - 1));
        const int bits = Cfg->PlayBits > 0 ? Cfg->PlayBits : 16;
        p.Device.reset(CreateWavOut(nullptr, Cfg->DriverMode));
        p.Device->SetWindow(this);
        p.Device->SetDevNr(Cfg->PlaybackDevice);
        p.Device->SetFrequency(Wav->Frequency);
        p.Device->SetBitsPerSample(bits);
        p.Device->SetChannels(2);
        p.Device->SetBufferSize(bits / 8 * Wav->Frequency);
        p.Device->SetPreProcessLimit(bits / 8 * Wav->Frequency);
        p.Device->SetOpen(true);
        p.Device->SetStart(true);
        if (!p.Device->Open() || !p.Device->Start()) {
            BtnFmtSpeedPreview->SetDown(false);
            FreeSpeedPreview();
            return;
        }
        // 44100 Hz gives 5512 frames, an eighth of a second. SetupSpeedPreview enlarges the buffer
        // when the stream's MaxOut is higher.
        p.Buffer.resize(size_t(std::max(1, Wav->Frequency / 8)));
        UpdateControls(false);
    }
    // Each round reads the controls anew, which is how a restart picks up changed parameters.
    SetupSpeedPreview();
    SpeedPreviewLoop();
}

void TWavEditor::SetupSpeedPreview()
{
    TSpeedPreview &p = *FSpeedPreview;
    const int32_t rate = Wav->Frequency;
    const bool stereo = Wav->Stereo && !FmtCbPreviewMono->isChecked();
    const int mode = Cfg ? Cfg->TransposerMode : 1;
    int32_t from = rate, to = rate;
    std::unique_ptr<TWavTransposerBaseStereo> transposer;
    QWidget *page = pgcSpeed->currentWidget();
    if (page == tsFmtSpeed) {
        // With a 44100 Hz document and 48000 entered, the stream converts from 44100 to 48000;
        // holding the pitch adds a transposer with the ratio 48000 / 44100, about 1.088.
        to = std::max(1, sedFmtSpeedSource->Value());
        if (cbHoldPitch->isChecked())
            transposer = CreateTransposer(mode, 0, stereo, rate, double(to) / rate);
    } else if (page == tsFmtVinyl) {
        from = VinylRecordSpeed(rgSrcVinyl->ItemIndex());
        to = VinylRecordSpeed(rgDesVinyl->ItemIndex());
    } else {
        // A coarse step counts 100 cents: 2 coarse and -30 fine give 170. At 0 no transposer is
        // made and from and to stay equal.
        const int cents = FmtPitchTrackBar->Pos() * 100 + FmtFinePitchTrackBar->Pos();
        if (cents != 0)
            transposer = CreateTransposer(mode, 0, stereo, rate, PitchRatio(0, cents));
    }
    p.Stream.SetSource(Wav->Tmp.get(), Wav->NumSamples, Wav->Stereo);
    p.Stream.Setup(from, to, stereo, std::move(transposer));
    if (int(p.Buffer.size()) < p.Stream.MaxOut())
        p.Buffer.resize(size_t(p.Stream.MaxOut()));
}

void TWavEditor::SpeedPreviewLoop()
{
    TSpeedPreview &p = *FSpeedPreview;
    QPointer<TWavEditor> self(this);
    p.Tag = PreviewRunning;
    p.Stream.Prime([&p] { return p.Tag == PreviewRunning; });
    // Everything below runs window messages: the editor may be gone after them.
    while (p.Tag == PreviewRunning) {
        QApplication::processEvents();
        if (!self)
            return;
        if (p.Tag != PreviewRunning)
            break;
        const int n = p.Stream.Next(p.Buffer.data());
        // No output is not yet the end. The tag changes once the read position has reached the
        // last sample; until then the stream is asked again.
        if (n <= 0) {
            if (p.Stream.Position >= Wav->NumSamples)
                p.Tag = PreviewEnd;
            continue;
        }
        BtnFmtSpeedPreview->setEnabled(true);
        // Offers the same n frames every 10 ms until the device takes them, or until a stop, a
        // restart or the device itself ends the round. The next block is not computed before that.
        while (p.Tag == PreviewRunning) {
            if (!p.Device->Start()) {
                // The device stopped by itself: the preview ends.
                BtnFmtSpeedPreview->SetDown(false);
                p.Tag = PreviewEnd;
                break;
            }
            if (p.Device->WriteFloat(p.Buffer.data(), n)) {
                if (p.Stream.Position >= Wav->NumSamples)
                    p.Tag = PreviewEnd;
                break;
            }
            FmtSpeedPreviewInfoLabel->setText(
                FormatMsMinSecMs(std::lrint(double(p.Stream.Position) / Wav->Frequency * 1000.0)));
            kls::clock().sleep(10);
            QApplication::processEvents();
            if (!self)
                return;
        }
    }
    if (p.Tag == PreviewEnd)
        p.Start = p.Stream.Position = 0; // the next round starts from the beginning
    // A button still down means another round, after a restart from the current position and after
    // the end from 0. Queuing it lets this call return instead of nesting one loop in the next.
    if (BtnFmtSpeedPreview->Down()) {
        QMetaObject::invokeMethod(this, [this] { RunSpeedPreview(true); }, Qt::QueuedConnection);
        return;
    }
    FreeSpeedPreview();
}

// Releases the session without touching the label or the controls; FreeSpeedPreview adds those for
// the normal end.
void TWavEditor::DeleteSpeedPreview()
{
    if (!FSpeedPreview)
        return;
    if (FSpeedPreview->Device) {
        FSpeedPreview->Device->SetStart(false);
        FSpeedPreview->Device->SetOpen(false);
    }
    delete FSpeedPreview;
    FSpeedPreview = nullptr;
}

void TWavEditor::FreeSpeedPreview()
{
    if (!FSpeedPreview)
        return;
    DeleteSpeedPreview();
    FmtSpeedPreviewInfoLabel->setText(QStringLiteral("0:00"));
    UpdateControls(true);
}

void TWavEditor::FmtCbPreviewMonoClick()
{
    RestartSpeedPreview();
}
