/*
 * Keeps the main window's displays as a list of records, whose function hooks give different
 * window classes one way of being opened, closed and fed. RegisterDisplays fills the list, the
 * constructor ties buttons and menu items to it, and from then on Open and Closed move a record
 * between having a window and having none. Sound reaches the open windows through ForOpen, either
 * from the current source or as frames pushed in by monitoring, recording or the meters. A
 * record's Window is the shared state these paths go by, so it has to be cleared before a display
 * can be made again.
 */
#include "mainwindow/forms/KlsMainDisplays.h"

#include "devices/core/WavInp.h"
#include "devices/core/WavOut.h"
#include "devices/core/WavType.h"
#include "displays/forms/DisplayFeeds.h"
#include "displays/forms/KlsDisco.h"
#include "displays/forms/KlsFFTDisplay3D.h"
#include "displays/forms/KlsFFTdisplay.h"
#include "displays/forms/KlsLissajousDisplay.h"
#include "displays/forms/KlsMemoryDisplay.h"
#include "displays/forms/KlsOscilloscope.h"
#include "devices/forms/KlsRecorderWizard.h"
#include "displays/core/LissajousPlot.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/ui/MenuStylerXP.h"
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "mainwindow/core/KlsSession.h"
#include "wavedata/core/store/WavTmp.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include <algorithm>
#include <type_traits>

namespace {

// The hooks every display window shares, by its class.
template <class TForm>
void BindClose(TMainDisplay &D)
{
    // The cast is unchecked, so the class bound here must be the one the record's Create makes.
    D.SetOnClose = [](QWidget *W, TNotifyEvent E) { static_cast<TForm *>(W)->OnClose = std::move(E); };
}

template <class TForm>
TDisplayFeed &Feed(QWidget *W)
{
    return *static_cast<TForm *>(W);
}

// Every display that shows a source is fed through the one interface.
template <class TForm>
void BindSourceFeeds(TMainDisplay &D)
{
    static_assert(std::is_base_of_v<TDisplayFeed, TForm>);
    D.FeedDevice = [](QWidget *W, TWavIO *Device) { Feed<TForm>(W).FeedFromDevice(Device); };
    D.FeedStore = [](QWidget *W, TWavTmp *Store, int64_t First, bool Stereo) {
        Feed<TForm>(W).FeedFromStore(Store, First, Stereo);
    };
    D.FeedLoader = [](QWidget *W, TWavLoad *Loader, int64_t Position) {
        Feed<TForm>(W).FeedFromLoader(Loader, Position);
    };
}

QRect toRect(const TCfgWindowPos &P)
{
    return QRect(P.Left, P.Top, P.Width, P.Height);
}

} // namespace

TMainDisplays::TMainDisplays(TMainForm &Form) : QObject(&Form), Form(Form)
{
    ExtraDisplayPopupMenu = new QMenu(&Form);
    ExtraDisplayPopupMenu->setObjectName(QStringLiteral("OptionsExtraDisplayPopupMenu"));
    auto *lissajousEx = ExtraDisplayPopupMenu->addAction(QStringLiteral("#MnuViewLissajous"));
    // These entries have Ex names of their own beside the main menu's, and the Items lists name
    // both, so that both are marked and enabled together.
    lissajousEx->setObjectName(QStringLiteral("MnuViewLissajousEx"));
    auto *discoEx = ExtraDisplayPopupMenu->addAction(QStringLiteral("#MnuViewDisco"));
    discoEx->setObjectName(QStringLiteral("MnuViewDiscoEx"));
    auto *fft3dEx = ExtraDisplayPopupMenu->addAction(QStringLiteral("#MnuViewFFT3D"));
    fft3dEx->setObjectName(QStringLiteral("MnuViewFFT3DEx"));
    RegisterDisplays();

    for (TMainDisplay &d : List) {
        // The handlers keep the name and look the record up at each call instead of holding a
        // pointer into List.
        const QString name = d.Name;
        if (d.Button)
            d.Button->OnClick = [this, name](QObject *) {
                TMainDisplay *e = Find(name);
                if (e->Button->Down())
                    Open(*e);
                else
                    Close(*e);
            };
        for (const QString &item : d.Items)
            if (QAction *a = Form.Item(item)) {
                a->setCheckable(true);
                // The triggered signal does not come from setChecked, so RefreshMarks and Closed
                // can set the marks without toggling the display again.
                connect(a, &QAction::triggered, this, [this, name] {
                    Toggle(*Find(name));
                    this->Form.RequestMenuRefresh();
                });
            }
    }
    if (QAction *memory = Form.Item(QStringLiteral("MnuViewMemoryDisplay"))) {
        memory->setCheckable(true);
        // A click on a checkable item flips its mark, so choosing it again with the display open
        // would clear it. Setting it afterwards keeps the mark until the close callback removes
        // it.
        connect(memory, &QAction::triggered, this, [this, memory] {
            MemoryDisplay = ShowMemoryDisplay(&this->Form, [memory](QObject *) { memory->setChecked(false); });
            StyleMenus(MemoryDisplay);
            memory->setChecked(true);
            this->Form.raise();
            this->Form.activateWindow();
        });
    }
    Form.BtnExtraDisplay->OnClick = [this](QObject *) {
        TVclxButton *b = this->Form.BtnExtraDisplay;
        ExtraDisplayPopupMenu->popup(b->mapToGlobal(QPoint(0, b->height())));
    };
}

void TMainDisplays::RegisterDisplays()
{
    const auto stereo = [this] { return Form.Documents->ActiveWav().Stereo; };
    {
        TMainDisplay d;
        d.Name = QStringLiteral("FFT");
        d.Items = {QStringLiteral("MnuViewFFT")};
        d.Button = Form.BtnFFTdisplay;
        d.PlaceSpectrum = true;
        d.Create = [](const QRect &Placed) { return TFFTDisplayForm::CreatePlaced(nullptr, Placed); };
        BindClose<TFFTDisplayForm>(d);
        BindSourceFeeds<TFFTDisplayForm>(d);
        d.SetRate = [](QWidget *W, int Rate) { static_cast<TFFTDisplayForm *>(W)->SetSampleRate(Rate); };
        d.Reset = [](QWidget *W) { static_cast<TFFTDisplayForm *>(W)->ResetAnalysis(true); };
        // FeedFrames gets one less than the count, 511 for a block of 512, whereas Draw and Feed
        // of other displays get the full number.
        d.FeedBlock = [stereo](QWidget *W, const TStereoFrame *Frames, int Count) {
            static_cast<TFFTDisplayForm *>(W)->FeedFrames(Frames, Count - 1, stereo());
        };
        d.BlockFrames = [](QWidget *W) { return static_cast<TFFTDisplayForm *>(W)->Picture().Size(); };
        List.push_back(std::move(d));
    }
    {
        TMainDisplay d;
        d.Name = QStringLiteral("FFT3D");
        d.Items = {QStringLiteral("MnuViewFFT3D"), QStringLiteral("MnuViewFFT3DEx")};
        d.PlaceSpectrum = true;
        d.Create = [](const QRect &Placed) { return TFFTDisplay3DForm::CreatePlaced(nullptr, Placed); };
        BindClose<TFFTDisplay3DForm>(d);
        // It keeps one spectrum per interval of its own.
        BindSourceFeeds<TFFTDisplay3DForm>(d);
        d.SetRate = [](QWidget *W, int Rate) { static_cast<TFFTDisplay3DForm *>(W)->SetSampleRate(Rate); };
        d.Reset = [](QWidget *W) { static_cast<TFFTDisplay3DForm *>(W)->Clear(); };
        d.FeedBlock = [stereo](QWidget *W, const TStereoFrame *Frames, int Count) {
            static_cast<TFFTDisplay3DForm *>(W)->FeedFrames(Frames, Count - 1, true, stereo());
        };
        d.BlockFrames = [](QWidget *W) { return static_cast<TFFTDisplay3DForm *>(W)->GetSize(); };
        d.IntervalMs = [](QWidget *W) { return static_cast<TFFTDisplay3DForm *>(W)->GetInterval(); };
        List.push_back(std::move(d));
    }
    {
        TMainDisplay d;
        d.Name = QStringLiteral("Oscilloscope");
        d.Items = {QStringLiteral("MnuViewOsci")};
        d.Button = Form.BtnOscilloscopeDisplay;
        d.Create = [](const QRect &Placed) { return TOscilloscopeDisplayForm::CreatePlaced(nullptr, Placed); };
        BindClose<TOscilloscopeDisplayForm>(d);
        BindSourceFeeds<TOscilloscopeDisplayForm>(d);
        d.SetRate = [](QWidget *W, int Rate) { static_cast<TOscilloscopeDisplayForm *>(W)->SetSampleRate(Rate); };
        d.FeedBlock = [](QWidget *W, const TStereoFrame *Frames, int Count) {
            static_cast<TOscilloscopeDisplayForm *>(W)->FeedFrames(Frames, Count - 1);
        };
        d.BlockFrames = [](QWidget *W) { return static_cast<TOscilloscopeDisplayForm *>(W)->Trace().BufferFrames(); };
        d.IntervalMs = [](QWidget *W) { return static_cast<TOscilloscopeDisplayForm *>(W)->Trace().SpanMs(); };
        // A new span is fed again at once.
        d.Bind = [this](QWidget *W) {
            static_cast<TOscilloscopeDisplayForm *>(W)->OnSpanChanged = [this](QObject *) {
                if (TMainDisplay *e = Find(QStringLiteral("Oscilloscope")))
                    FeedFromSource(*e);
            };
        };
        List.push_back(std::move(d));
    }
    {
        TMainDisplay d;
        d.Name = QStringLiteral("Lissajous");
        d.Items = {QStringLiteral("MnuViewLissajous"), QStringLiteral("MnuViewLissajousEx")};
        d.Create = [](const QRect &Placed) {
            return TLissajousDisplay::CreatePlaced(nullptr, Placed.left(), Placed.top(), Placed.width(),
                                                   Placed.height());
        };
        BindClose<TLissajousDisplay>(d);
        BindSourceFeeds<TLissajousDisplay>(d);
        d.SetRate = [](QWidget *W, int Rate) { static_cast<TLissajousDisplay *>(W)->SetFrequency(Rate); };
        d.FeedBlock = [](QWidget *W, const TStereoFrame *Frames, int Count) {
            // The newest block of its length.
            const int n = std::min(Count, LissajousBlockFrames);
            // Counted back from the end: with 100 frames more than the block length, drawing
            // starts at frame 100, while a shorter block is drawn whole.
            static_cast<TLissajousDisplay *>(W)->Draw(Frames + (Count - n), n);
        };
        d.BlockFrames = [](QWidget *) { return int(LissajousBlockFrames); };
        List.push_back(std::move(d));
    }
    {
        TMainDisplay d;
        d.Name = QStringLiteral("Disco");
        d.Items = {QStringLiteral("MnuViewDisco"), QStringLiteral("MnuViewDiscoEx")};
        d.AnalysisRule = false;
        d.RaiseMainWindow = true;
        d.Create = [](const QRect &Placed) { return TDiscoForm::CreatePlaced(nullptr, Placed); };
        BindClose<TDiscoForm>(d);
        // It reads the rate from the current document and gets the meters' frames.
        d.Bind = [this](QWidget *W) { static_cast<TDiscoForm *>(W)->SetWav(&Form.Documents->ActiveWav()); };
        // The rate passed in is ignored. The call ties the window to the document now active,
        // which is how BindToCurrent moves it along, and does so before the bands are made for
        // that document.
        d.SetRate = [this](QWidget *W, int) {
            auto *disco = static_cast<TDiscoForm *>(W);
            disco->SetWav(&Form.Documents->ActiveWav());
            disco->InitBands();
        };
        // Without a FeedBlock hook, FeedMonitor and FeedRecorded pass this display over, and this
        // is its way to get frames.
        d.FeedMeterFrames = [](QWidget *W, const TStereoFrame *Frames, int Count) {
            static_cast<TDiscoForm *>(W)->Feed(Frames, Count);
        };
        List.push_back(std::move(d));
    }
}

// The result points into List and stays good as long as no record is added; an unknown name gives
// null.
TMainDisplay *TMainDisplays::Find(const QString &Name)
{
    for (TMainDisplay &d : List)
        if (d.Name == Name)
            return &d;
    return nullptr;
}

QWidget *TMainDisplays::Window(const QString &Name)
{
    const TMainDisplay *d = Find(Name);
    return d ? d->Window.data() : nullptr;
}

bool TMainDisplays::Serves(const QObject *Control) const
{
    // Displays without a button of their own have a null Button, which a null Control would match.
    if (!Control)
        return false;
    for (const TMainDisplay &d : List)
        if (d.Button == Control || d.Items.contains(Control->objectName()))
            return true;
    return false;
}

void TMainDisplays::StyleMenus(QWidget *Window)
{
    // A display's own popup looks like the main window's menus.
    if (Window && Form.MenuStyler)
        for (QMenu *menu : Window->findChildren<QMenu *>())
            Form.MenuStyler->StylePopupMenu(menu);
}

bool TMainDisplays::NormalState(const QWidget *Frame)
{
    return !(Frame->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

void TMainDisplays::Open(TMainDisplay &D)
{
    if (D.Window) {
        D.Window->show();
        D.Window->raise();
        RefreshMarks();
        return;
    }
    // ToolWindows chooses the window's home: 2 gives a child of the MDI area, 0 a docked window
    // and other values a window of its own.
    const bool mdi = Form.Cfg.ToolWindows == 2;
    TCfgWindowPos stored;
    // The stored place is read only for MDI windows and when positions are kept. Otherwise Create
    // gets an empty rectangle, and the isValid test below leaves the placing to the MDI area.
    const QRect placed = mdi && Form.Cfg.SaveMDIPositions && ReadMDIPosition(D.Name, stored) ? toRect(stored) : QRect();
    QWidget *w = D.Create(placed);
    D.Window = w;
    StyleMenus(w);
    const QString name = D.Name;
    D.SetOnClose(w, [this, name](QObject *) {
        if (TMainDisplay *e = Find(name))
            Closed(*e);
    });
    if (D.Bind)
        D.Bind(w);
    if (D.SetRate)
        D.SetRate(w, SourceRate());
    D.Collected.clear();
    // The value -1 stands for no block so far and lets the first monitored block through whatever
    // the interval.
    D.LastBlockMs = -1;
    if (mdi) {
        QMdiSubWindow *sub = Form.MdiArea->addSubWindow(w);
        if (placed.isValid())
            sub->setGeometry(placed);
        if (Form.ChildWindowState == 2)
            sub->showMaximized();
        else
            sub->show();
    } else if (Form.Cfg.ToolWindows == 0) {
        Form.DockToolWindow(w);
    } else {
        // Owned by the main window, a window of its own.
        w->setParent(&Form, w->windowFlags() | Qt::Window);
    }
    // Needed for a window of its own as well, because setParent hides the widget; the Qt::Window
    // flag keeps it top-level in spite of its parent.
    w->show();
    if (!Form.Documents->ActiveWav().FileName.isEmpty())
        FeedFromSource(D);
    if (D.Button)
        D.Button->SetDown(true);
    Form.BindSpecialsDisplays();
    if (D.PlaceSpectrum)
        Form.PlaceOpenSpectrumBelowRecorder();
    // The keys go on working the recorder while it is open.
    if (Form.RecorderWindow) {
        Form.RecorderWindow->activateWindow();
        Form.RecorderWindow->setFocus();
    } else {
        Form.FocusDummy->setFocus();
    }
    if (D.RaiseMainWindow) {
        Form.raise();
        Form.activateWindow();
    }
    RefreshMarks();
}

// An open window is merely asked to close, and Closed does the rest through the OnClose hook. With
// no window, the button is put up so that it does not stay down for nothing.
void TMainDisplays::Close(TMainDisplay &D)
{
    if (D.Window)
        D.Window->close();
    else if (D.Button)
        D.Button->SetDown(false);
}

void TMainDisplays::CloseAll()
{
    for (TMainDisplay &d : List)
        if (d.Window)
            Close(d);
    if (MemoryDisplay)
        MemoryDisplay->close();
}

void TMainDisplays::Toggle(TMainDisplay &D)
{
    if (D.Window)
        Close(D);
    else
        Open(D);
}

// Undoes Open once the window reports its closing. The place is saved while the frame still
// stands, then frame and dock are released, and Window is cleared before the specials are bound
// again and the menus refreshed.
void TMainDisplays::Closed(TMainDisplay &D)
{
    QWidget *w = D.Window;
    if (D.Button)
        D.Button->SetDown(false);
    if (auto *sub = w ? qobject_cast<QMdiSubWindow *>(w->parentWidget()) : nullptr) {
        // The place of a minimized or maximized frame is not written, so the last normal one stays
        // stored.
        if (Form.Cfg.SaveMDIPositions && NormalState(sub)) {
            const QRect r = sub->geometry();
            WriteMDIPosition(D.Name, TCfgWindowPos{r.left(), r.top(), r.width(), r.height()});
        }
        // Deferred because the display is still inside its own close handler, and deleting the
        // frame at once would delete the display with it.
        sub->deleteLater();
    }
    if (w)
        Form.UndockToolWindow(w);
    D.Window = nullptr;
    D.Collected.clear();
    Form.BindSpecialsDisplays();
    for (const QString &item : D.Items)
        if (QAction *a = Form.Item(item))
            a->setChecked(false);
    Form.RequestMenuRefresh();
}

void TMainDisplays::UpdateControls(bool Analysis, bool RecTools2)
{
    for (TMainDisplay &d : List) {
        // With both arguments false, the displays under the analysis rule are disabled while Disco
        // stays enabled.
        const bool Enabled = d.AnalysisRule ? Analysis : !RecTools2;
        if (d.Button)
            d.Button->setEnabled(Enabled);
        for (const QString &item : d.Items)
            if (QAction *a = Form.Item(item))
                a->setEnabled(Enabled);
    }
    Form.BtnExtraDisplay->setEnabled(Analysis);
}

void TMainDisplays::RefreshMarks()
{
    for (TMainDisplay &d : List) {
        const bool open = d.Window;
        for (const QString &item : d.Items)
            if (QAction *a = Form.Item(item))
                a->setChecked(open);
        if (d.Button)
            d.Button->SetDown(open);
    }
}

void TMainDisplays::AddMarkInputs(std::vector<int> &Inputs) const
{
    // One number for each display, in list order: 1 for an open window plus 2 for a pressed
    // button, so 3 means both. A button that changes without its window therefore alters the
    // number too.
    for (const TMainDisplay &d : List)
        Inputs.push_back((d.Window ? 1 : 0) | (d.Button && d.Button->Down() ? 2 : 0));
}

// The first source that runs decides: the monitored input, then the playing output, then the
// document. A document whose rate is 0 or less counts as 44100, so that the displays still get a
// usable rate.
int TMainDisplays::SourceRate() const
{
    if (Form.LevelMonitoring && Form.RecordingSession->InputStarted())
        return Form.RecordingSession->Input()->Frequency();
    if (Form.Session->Playing())
        return Form.Session->Output()->Frequency();
    const int rate = Form.Documents->ActiveWav().Frequency;
    return rate > 0 ? rate : 44100;
}

void TMainDisplays::SetRates(int Rate)
{
    ForOpen([Rate](TMainDisplay &d) {
        if (d.SetRate)
            d.SetRate(d.Window, Rate);
    });
}

void TMainDisplays::BindToCurrent()
{
    const int rate = SourceRate();
    // The rate goes in before Reset, so that a display starts over with the new one. Those without
    // a Reset hook, such as Oscilloscope, get the rate alone.
    ForOpen([rate](TMainDisplay &d) {
        if (d.SetRate)
            d.SetRate(d.Window, rate);
        if (d.Reset)
            d.Reset(d.Window);
    });
}

// Window is tested right before each call, so a display closed by an earlier one's handler is
// skipped. Do may still find its own window gone after a feed and has to test for that itself.
template <class F>
void TMainDisplays::ForOpen(F Do)
{
    // A display may close while it is fed: walk by index.
    for (size_t i = 0; i < List.size(); ++i)
        if (List[i].Window)
            Do(List[i]);
}

void TMainDisplays::FeedFromSource()
{
    ForOpen([this](TMainDisplay &d) { FeedFromSource(d); });
}

void TMainDisplays::FeedFromSource(TMainDisplay &D)
{
    if (!D.Window)
        return;
    // The sources exclude one another in this order. While playing, a display without a device
    // hook gets nothing and does not fall back to the store or the loader.
    TWav &wav = Form.Documents->ActiveWav();
    if (Form.Session->Playing()) {
        if (D.FeedDevice)
            D.FeedDevice(D.Window, Form.Session->Output());
    } else if (Form.EditMode) {
        if (D.FeedStore && wav.Tmp)
            D.FeedStore(D.Window, wav.Tmp.get(), wav.Position, wav.Stereo);
    } else if (Form.PlayLoader) {
        if (D.FeedLoader)
            D.FeedLoader(D.Window, Form.PlayLoader, wav.Position);
    }
}

// The largest block an open display asks for, kept between 512 and 16384: sizes of 2048 and 4096
// give 4096, a single 40000 gives 16384, and with no display open the result is 512.
int TMainDisplays::MonitorFrames()
{
    int n = 512;
    ForOpen([&n](TMainDisplay &d) {
        if (d.BlockFrames)
            n = std::max(n, d.BlockFrames(d.Window));
    });
    return std::min(n, 16384);
}

void TMainDisplays::FeedMonitor(const TStereoFrame *Frames, int Count, qint64 DeviceMs)
{
    if (!Frames || Count <= 0)
        return;
    const int rate = SourceRate();
    ForOpen([&](TMainDisplay &d) {
        if (!d.FeedBlock)
            return;
        if (d.SetRate)
            d.SetRate(d.Window, rate);
        const int interval = d.IntervalMs ? d.IntervalMs(d.Window) : 0;
        // With an interval of 100 and the last block at 5000, one at 5060 is dropped and one at
        // 5100 is shown. Taking the absolute difference lets blocks through again when the device
        // time starts over at 0; an interval of 0 drops nothing.
        if (d.LastBlockMs >= 0 && std::llabs(DeviceMs - d.LastBlockMs) < interval)
            return;
        d.LastBlockMs = DeviceMs;
        d.FeedBlock(d.Window, Frames, Count);
    });
}

// Cuts the recorded stream into blocks of the length a display wants and keeps the rest in
// Collected for the next call. With 1024 wanted, 1000 collected and 2100 arriving, 24 frames
// complete the first block, two full blocks follow and 28 frames remain.
void TMainDisplays::FeedRecorded(const TStereoFrame *Frames, int Count)
{
    if (!Frames || Count <= 0)
        return;
    ForOpen([&](TMainDisplay &d) {
        if (!d.FeedBlock || !d.BlockFrames)
            return;
        // At least 1, because with a length of 0 nothing would be taken and the loop would not
        // advance.
        const size_t want = size_t(std::max(1, d.BlockFrames(d.Window)));
        for (int i = 0; i < Count;) {
            const size_t take = std::min(want - d.Collected.size(), size_t(Count - i));
            d.Collected.insert(d.Collected.end(), Frames + i, Frames + i + take);
            i += int(take);
            if (d.Collected.size() >= want) {
                d.FeedBlock(d.Window, d.Collected.data(), int(d.Collected.size()));
                d.Collected.clear();
                // Feeding may have closed the display, and the next block would then go to a null
                // window.
                if (!d.Window)
                    return;
            }
        }
    });
}

// Hands over the input device itself instead of frames, so nothing is collected here; displays
// without a device hook are passed over.
void TMainDisplays::FeedRecordedFromInput()
{
    TWavInp *input = Form.RecordingSession->Input();
    if (!input || !input->Start())
        return;
    ForOpen([input](TMainDisplay &d) {
        if (d.FeedDevice)
            d.FeedDevice(d.Window, input);
    });
}

void TMainDisplays::FeedMeterFrames(const TStereoFrame *Frames, int Count)
{
    if (!Frames || Count <= 0)
        return;
    ForOpen([&](TMainDisplay &d) {
        if (d.FeedMeterFrames)
            d.FeedMeterFrames(d.Window, Frames, Count);
    });
}
