// The specials window from the main window: its button and Tools item open
// and close it, and it follows the current document and the open spectrum
// and oscilloscope windows.
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsDocumentTable.h"

#include "displays/forms/KlsFFTdisplay.h"
#include "displays/forms/KlsOscilloscope.h"
#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/forms/KlsMainDisplays.h"
#include "mainwindow/forms/KlsSignalDesk.h"

void TMainForm::BtnSpecialClick()
{
    // The button's new state picks the mode: down gives 0 and opens the window, up gives -1 and
    // closes it.
    ShowSpecials(BtnSpecial->Down() ? 0 : -1);
}

void TMainForm::ShowSpecials(int Mode)
{
    StopAll();
    if (Mode < 0) {
        if (Specials)
            Specials->close();
    } else {
        // One window is kept and reused until SpecialsClosed clears the pointer, so the callbacks
        // are set just once for each window.
        if (!Specials) {
            Specials = new TSpecialsForm(this);
            Specials->SetSoundAllowed(SoundOutputAvailable);
            Specials->OnClosed = [this](QObject *) { SpecialsClosed(); };
            Specials->OnLengthChange = [this](QObject *) { EditorLengthChange(nullptr); };
            Specials->OnEnableTransport = [this](bool Enable) { EditorControlsEnable(Enable); };
        }
        // Displays, record and document are handed over on each showing, also to a window that is
        // already open, which moves it to the current document.
        BindSpecialsDisplays();
        Specials->SetCfg(&Cfg);
        Specials->SetWav(&Documents->ActiveWav());
        Specials->show();
        Specials->raise();
        Specials->activateWindow();
        BtnSpecial->SetDown(true);
    }
    UpdateStatusBar();
}

void TMainForm::BindSpecialsDisplays()
{
    // Window() can yield null, and the cast keeps it null, so SetDisplays has to accept a missing
    // display.
    if (Specials)
        Specials->SetDisplays(static_cast<TFFTDisplayForm *>(Displays->Window(QStringLiteral("FFT"))),
                              static_cast<TOscilloscopeDisplayForm *>(Displays->Window(QStringLiteral("Oscilloscope"))));
}

void TMainForm::SpecialsClosed()
{
    BtnSpecial->SetDown(false);
    // Clearing the pointer makes the next ShowSpecials build a new window.
    Specials = nullptr;
    // A document without a positive frequency falls back to 44100, so the displays are not given a
    // rate of zero.
    const int rate = Documents->ActiveWav().Frequency > 0 ? Documents->ActiveWav().Frequency : 44100;
    if (auto *fft = static_cast<TFFTDisplayForm *>(Displays->Window(QStringLiteral("FFT")))) {
        fft->SetSampleRate(rate);
        fft->ResetAnalysis(true);
    }
    if (auto *scope = static_cast<TOscilloscopeDisplayForm *>(Displays->Window(QStringLiteral("Oscilloscope"))))
        scope->SetSampleRate(rate);
    UpdateStatusBar();
}
