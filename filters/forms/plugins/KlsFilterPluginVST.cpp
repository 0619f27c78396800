/*
 * Hosts a VST plug-in in a filter form. The audio calls go to FEngine, and the form shows the
 * plug-in's own X11 editor inside InfoPanel or, failing that, a label and a button for the generic
 * parameter editor. ShowEditor opens these, adds a tool window for programs and saving, and starts
 * the idle timer; closing or hiding the form undoes it. EditEngine can switch the form to another
 * engine, so the handle is asked from FEngine when needed. RegisterVstPluginKind lists the
 * plug-ins after trying each in a child process.
 */
#include "filters/forms/plugins/KlsFilterPluginVST.h"

#include "filters/forms/framework/KlsFilter.h"
#include "filters/core/plugins/FilterPluginList.h"
#include "filters/core/plugins/VstHost.h"
#include "filters/core/plugins/VstPluginDescriptor.h"
#include "filters/forms/plugins/KlsVSTParamsEditor.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsStrLib.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int ProgramComboWidth = 210;
constexpr int ToolButtonHeight = 23;
// A child is given this long to open and describe a configured plug-in.
constexpr int ProbeTimeoutMs = 5000;

// Plug-in editors are X11 windows: without an X display (offscreen, a
// Wayland session) only the generic editor can show the parameters.
bool OnX11Display()
{
    // "xcb" is the name of Qt's X11 platform.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

TVstPluginFilterForm::TVstPluginFilterForm(QWidget *Owner)
    : TPluginFilterForm(Owner)
{
    setObjectName(QStringLiteral("VstPluginFilterForm"));
    ObserverTimer = new QTimer(this);
    ObserverTimer->setInterval(200);
    connect(ObserverTimer, &QTimer::timeout, this, &TVstPluginFilterForm::ObserverTimerTimer);
    VstEditorIdleTimer = new QTimer(this);
    VstEditorIdleTimer->setInterval(20);
    // FEngine is read at each tick, so the timer follows a change made by EditEngine. ShowEditor
    // starts it, after checking that a plug-in is loaded.
    connect(VstEditorIdleTimer, &QTimer::timeout, this, [this] { vstplugEditorIdle(FEngine->Handle()); });
    FProgressBarSize = QSize(ProgressBarPanel->width(), TFilterForm::ProgressBarHeight);
    // Taken before an editor can resize the form; RestoreClientSize goes back to it.
    FClientSize = size();
    FCurrentFolder = QDir::currentPath();
    ReadTexts();
}

TVstPluginFilterForm::~TVstPluginFilterForm()
{
    // FEngine must still point at a live engine here: with the plug-in's editor open, CloseEditor
    // asks it for the handle.
    VstEditorIdleTimer->stop();
    delete FParamsEditor.data();
    CloseEditor();
}

void TVstPluginFilterForm::EditEngine(TVstPluginFilter &Engine, std::recursive_mutex *Lock)
{
    // Both editors belong to the old engine's plug-in, so they go before FEngine changes.
    // Afterwards CloseEditor would pass the new engine's handle, and the old editor would stay
    // open.
    delete FParamsEditor.data();
    CloseEditor();
    FEngine = &Engine;
    FEngineLock = Lock;
}

std::unique_lock<std::recursive_mutex> TVstPluginFilterForm::HoldEngine()
{
    // Without a lock the result owns no mutex, so callers can hold it in the same way in both
    // cases.
    return FEngineLock ? std::unique_lock(*FEngineLock) : std::unique_lock<std::recursive_mutex>();
}

TKlsVSTParamsEditorForm *TVstPluginFilterForm::ParamsEditor() const
{
    return FParamsEditor.data();
}

void TVstPluginFilterForm::ReadTexts()
{
    TTxtRscAdapter *texts = NewTexts(QStringLiteral("klsfilterpluginvst.txr"));
    DefaultText = texts->GetText(QStringLiteral("Default"));
    HintBtnDefaultText = texts->GetText(QStringLiteral("HintBtnDefault"));
    SaveText = texts->GetText(QStringLiteral("Save"));
    HintBtnSaveText = texts->GetText(QStringLiteral("HintBtnSave"));
    ParamsText = texts->GetText(QStringLiteral("Params"));
    HintBtnParamsText = texts->GetText(QStringLiteral("HintBtnParams"));
    NoEditorText = texts->GetText(QStringLiteral("NoEditor"));
    EditParamsText = texts->GetText(QStringLiteral("EditParams"));
    delete texts;
}

bool TVstPluginFilterForm::LoadPlugin(const QString &Path)
{
    // A handle above 0 means that a plug-in is loaded; a second call returns true without looking
    // at Path.
    if (FEngine->Handle() > 0)
        return true;
    // Given before loading, so the engine already has the rate when it opens the plug-in.
    FEngine->SetFrequency(Frequency);
    if (!FEngine->LoadPlugin(Path))
        return false;
    QString name;
    GetName(name);
    setWindowTitle(name);
    return true;
}

void TVstPluginFilterForm::GetName(QString &Text)
{
    Text = FEngine->Handle() > 0 ? FEngine->GetName() : QString();
}

void TVstPluginFilterForm::GetShortName(QString &Text)
{
    Text = FEngine->Handle() > 0 ? FEngine->GetShortName() : QString();
}

void TVstPluginFilterForm::SetFrequency(int Hz)
{
    TPluginFilterForm::SetFrequency(Hz);
    FEngine->SetFrequency(Hz);
}

void TVstPluginFilterForm::SetStereo(bool Value)
{
    TPluginFilterForm::SetStereo(Value);
    FEngine->SetStereo(Value);
}

int TVstPluginFilterForm::GetSampleDelay()
{
    return FEngine->GetSampleDelay();
}

void TVstPluginFilterForm::BeginProcess()
{
    FEngine->BeginProcess();
}

void TVstPluginFilterForm::EndProcess()
{
    FEngine->EndProcess();
}

void TVstPluginFilterForm::ProcessBlock(TStereoFrame *Frames, int Count)
{
    // Handed over with each block, so the engine follows the field even if it was changed without
    // SetStereo.
    FEngine->SetStereo(Stereo);
    FEngine->ProcessBlock(Frames, Count);
}

void TVstPluginFilterForm::ProcessMono(float *Samples, int Count)
{
    FEngine->ProcessMono(Samples, Count);
}

// The DSP plug-ins' parameter calls mean nothing to a VST plug-in.
void TVstPluginFilterForm::SetParameter(int, int) {}

int TVstPluginFilterForm::GetParameter(int)
{
    return 0;
}

bool TVstPluginFilterForm::Configure()
{
    return ShowEditor(true);
}

void TVstPluginFilterForm::Config()
{
    // Changing a window flag hides a visible window, and hideEvent closes the editors. The flag is
    // therefore set before ShowEditor opens them.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    ShowEditor(false);
}

bool TVstPluginFilterForm::Process()
{
    FilterProgress(QString(), StartFrame);
    DesktopPanel->show();
    // The set-up may have left the form at the size of an editor, with the label and button
    // showing; a run needs its own size back.
    RestoreClientSize();
    // A handle of 0 or below means there is no plug-in to run.
    if (Cancelled || FEngine->Handle() <= 0 || !WavTmp) {
        Modified = false;
        return false;
    }
    return ShowJob(NewRunJob());
}

std::unique_ptr<TFilterJob> TVstPluginFilterForm::NewRunJob()
{
    // The instance the form edits, with what is not saved yet.
    return std::make_unique<TVstPluginJob>(*FEngine);
}

bool TVstPluginFilterForm::OpenOwnEditor()
{
    const int handle = FEngine->Handle();
    if (!OnX11Display() || vstplugHasEditor(handle) < 1)
        return false;
    // The plug-in puts its window inside InfoPanel; winId() creates the native window it needs.
    if (vstplugOpenEditor(handle, uintptr_t(InfoPanel->winId()), 0, 0) < 1)
        return false;
    // From here on CloseEditor has an editor to close.
    FOwnEditorOpen = true;
    // The folder as it stands once the editor is open is the one that ObserverTimerTimer keeps
    // restoring.
    FEditorFolder = QDir::currentPath();
    ProgressBarPanel->hide();
    const int w = vstplugGetEditorWidth(handle), h = vstplugGetEditorHeight(handle);
    // An editor that reports no size leaves the form as it is.
    if (w > 0 && h > 0)
        resize(w, h);
    ObserverTimer->start();
    return true;
}

void TVstPluginFilterForm::ShowNoEditor()
{
    ProgressBarPanel->hide();
    resize(270, 100);
    // Made at the first need and kept; RestoreClientSize only hides it, and the next call shows it
    // again.
    if (!NoEditorLabel) {
        NoEditorLabel = new QLabel(InfoPanel);
        NoEditorLabel->setObjectName(QStringLiteral("NoEditorLabel"));
        NoEditorLabel->setAlignment(Qt::AlignCenter);
        NoEditorLabel->setWordWrap(true);
        NoEditorLabel->setGeometry(8, 8, 254, 52);
    }
    NoEditorLabel->setText(NoEditorText);
    NoEditorLabel->show();
    NoEditorLabel->raise();
    if (vstplugNumParams(FEngine->Handle()) > 0 && !BtnEditParams) {
        // With a height of 23 the button reaches from 67 to 90, below the label, which ends at 60,
        // and inside the form's 100.
        BtnEditParams = NewButton(InfoPanel, "BtnEditParams", EditParamsText, {65, 90 - ToolButtonHeight, 150, ToolButtonHeight});
        BtnEditParams->setCursor(Qt::PointingHandCursor);
        BtnEditParams->OnClick = [this](QObject *) { ToggleParamsEditor(); };
    }
    if (BtnEditParams) {
        BtnEditParams->show();
        BtnEditParams->raise();
    }
}

void TVstPluginFilterForm::CreateToolWindow()
{
    if (ToolWindow)
        return;
    // Qt::Tool makes it a window of its own, while its parent still frees it together with the
    // form.
    ToolWindow = new QWidget(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    ToolWindow->setObjectName(QStringLiteral("ToolWindow"));
    ToolWindow->setAttribute(Qt::WA_ShowWithoutActivating);
    ToolWindow->setAutoFillBackground(true);
    QPalette grey = ToolWindow->palette();
    grey.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    ToolWindow->setPalette(grey);
    ProgramComboBox = new QComboBox(ToolWindow);
    ProgramComboBox->setObjectName(QStringLiteral("ProgramComboBox"));
    ProgramComboBox->setGeometry(0, 0, ProgramComboWidth, ProgramComboBox->sizeHint().height());
    connect(ProgramComboBox, &QComboBox::currentIndexChanged, this, &TVstPluginFilterForm::ProgramComboBoxChange);
    // A third of 210 is 70, so the buttons are 72 wide and start at -1, 69 and 138. Neighbours
    // overlap by 2 or 3 pixels, and the last one ends at 210, level with the box.
    const int third = ProgramComboWidth / 3;
    const int top = ProgramComboBox->height();
    auto button = [&](const char *Name, const QString &Caption, const QString &Hint, int Left) {
        TVclxButton *b = NewButton(ToolWindow, Name, Caption, {Left, top, third + 2, ToolButtonHeight});
        b->SetHint(Hint);
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    BtnDefault = button("BtnDefault", DefaultText, HintBtnDefaultText, -1);
    BtnParams = button("BtnParams", ParamsText, HintBtnParamsText, third - 1);
    BtnSave = button("BtnSave", SaveText, HintBtnSaveText, third * 2 - 2);
    BtnDefault->OnClick = [this](QObject *) { BtnDefaultClick(); };
    BtnParams->OnClick = [this](QObject *) { ToggleParamsEditor(); };
    BtnSave->OnClick = [this](QObject *) { BtnSaveClick(); };
    // One less than the buttons need, so their bottom row of pixels is cut off, as the first
    // button's left column is.
    ToolWindow->resize(ProgramComboWidth, top + ToolButtonHeight - 1);
}

void TVstPluginFilterForm::FillProgramList()
{
    const int handle = FEngine->Handle();
    // The count comes from the plug-in: a negative one becomes 0 and a huge one stops at
    // VstMaxPrograms.
    const int count = std::clamp(vstplugNumPrograms(handle), 0, VstMaxPrograms);
    // Clearing, adding the first item and choosing the current one each emit currentIndexChanged.
    // The flag keeps ProgramComboBoxChange from taking these for the user's choice and setting a
    // program.
    FFilling = true;
    ProgramComboBox->clear();
    QString name;
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        // A name the plug-in cannot give repeats the one before.
        if (vstplugGetProgramName(handle, i, text, sizeof text) >= 0)
            name = QString::fromUtf8(text);
        ProgramComboBox->addItem(ZeroPadInt(i, 3) + QLatin1Char(' ') + name);
    }
    // With 128 programs listed, a current program of 200 selects 127, the last. With none listed
    // the index is at most -1, which selects nothing.
    ProgramComboBox->setCurrentIndex(std::min(vstplugGetProgram(handle), count - 1));
    ProgramComboBox->setMaxVisibleItems(std::clamp(count, 1, 20));
    FFilling = false;
}

bool TVstPluginFilterForm::ShowEditor(bool Modal)
{
    const int handle = FEngine->Handle();
    if (handle <= 0)
        return false;
    if (!OpenOwnEditor())
        ShowNoEditor();
    // Without programs, chunks or parameters there is nothing to choose or save, so no tool window
    // is made.
    if (vstplugNumPrograms(handle) > 0 || vstplugHasChunks(handle) > 0 || vstplugNumParams(handle) > 0) {
        CreateToolWindow();
        FillProgramList();
    }
    // Started before the form shows because exec() below blocks; the ticks then come from its
    // event loop.
    VstEditorIdleTimer->start();
    if (!Modal) {
        show();
        if (ToolWindow) {
            ToolWindow->show();
            PlaceToolWindow();
        }
        // Here false does not mean failure: the window stays open after the return, nothing is
        // confirmed yet, and Config ignores the value.
        return false;
    }
    // The tool window follows once the form shows.
    if (ToolWindow)
        QTimer::singleShot(0, ToolWindow, [this] {
            // Queued because exec() blocks, so this runs in its event loop. With ToolWindow as the
            // context, the call is dropped if that window is destroyed first.
            ToolWindow->show();
            PlaceToolWindow();
        });
    const bool ok = exec() == QDialog::Accepted;
    // Hiding the form has normally closed the editor already, and this then does nothing. The
    // steps after it bring back the progress bar and the size that a run uses.
    CloseEditor();
    ProgressBarPanel->show();
    RestoreClientSize();
    ObserverTimer->stop();
    return ok;
}

void TVstPluginFilterForm::CloseEditor()
{
    // The destructor, EditEngine, ShowEditor and the close and hide events all call this, often
    // one after another. The flag gives the plug-in one close for each editor opened.
    if (FOwnEditorOpen) {
        vstplugCloseEditor(FEngine->Handle());
        FOwnEditorOpen = false;
    }
}

void TVstPluginFilterForm::RestoreClientSize()
{
    if (NoEditorLabel)
        NoEditorLabel->hide();
    if (BtnEditParams)
        BtnEditParams->hide();
    resize(FClientSize);
}

void TVstPluginFilterForm::ProgramComboBoxChange(int Index)
{
    // An index below 0 means that the box has no choice, so there is no program to set.
    if (FFilling || Index < 0)
        return;
    // Keeps the program change from falling into the middle of a block that another thread runs
    // under the same lock.
    const auto hold = HoldEngine();
    FEngine->SetProgram(Index);
}

void TVstPluginFilterForm::BtnDefaultClick()
{
    const auto hold = HoldEngine();
    FEngine->LoadState(false, true);
}

void TVstPluginFilterForm::BtnSaveClick()
{
    FEngine->SaveState(false);
}

void TVstPluginFilterForm::ToggleParamsEditor()
{
    if (FParamsEditor) {
        // Deleting clears the guarded pointer, so the next click makes a new editor.
        delete FParamsEditor.data();
        return;
    }
    // It frees itself when closed; the guarded pointer then forgets it.
    FParamsEditor = new TKlsVSTParamsEditorForm(this);
    FParamsEditor->SetPlugin(FEngine->Handle());
    FParamsEditor->setWindowTitle(windowTitle());
    const QRect frame = frameGeometry();
    // QRect::right() is the last column inside the frame, so one more is the first column beside
    // it.
    QPoint at(frame.right() + 1, frame.top());
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Pushes the editor back onto the screen: in an area from 0 to 1919, one 400 wide starts
        // at 1520 at most. The left edge is applied last, so it wins when the editor is wider than
        // the screen.
        at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - FParamsEditor->width())));
        at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - FParamsEditor->height())));
    }
    FParamsEditor->move(at);
    FParamsEditor->show();
}

void TVstPluginFilterForm::ObserverTimerTimer()
{
    // Plug-in editors may change the working folder.
    if (QDir::currentPath() != FEditorFolder)
        QDir::setCurrent(FEditorFolder);
    // PlaceToolWindow gives up while the program is inactive, so a later tick puts the tool window
    // back in place once it is active again.
    PlaceToolWindow();
}

void TVstPluginFilterForm::PlaceToolWindow()
{
    if (!ToolWindow || !ToolWindow->isVisible() || !isVisible())
        return;
    // Not over another program's windows (other platforms have no such
    // state to ask).
    if (OnX11Display() && QGuiApplication::applicationState() != Qt::ApplicationActive)
        return;
    const QRect frame = frameGeometry();
    // Top plus height is the first row below the frame, so the tool window hangs directly under
    // it.
    ToolWindow->move(frame.left(), frame.top() + frame.height());
    ToolWindow->setEnabled(true);
    ToolWindow->raise();
}

void TVstPluginFilterForm::closeEvent(QCloseEvent *e)
{
    VstEditorIdleTimer->stop();
    delete FParamsEditor.data();
    if (BtnEditParams)
        BtnEditParams->hide();
    // The plug-in's window lies inside InfoPanel, so it is closed before the base class deals with
    // the event.
    CloseEditor();
    TPluginFilterForm::closeEvent(e);
}

void TVstPluginFilterForm::hideEvent(QHideEvent *e)
{
    // Covers the ends that bring no close event, such as done() in a modal run. After a close
    // event the repeated steps find nothing left to do. Showing the form again does not reopen the
    // editor; that takes ShowEditor.
    VstEditorIdleTimer->stop();
    delete FParamsEditor.data();
    if (BtnEditParams)
        BtnEditParams->hide();
    CloseEditor();
    if (ToolWindow)
        ToolWindow->hide();
    ObserverTimer->stop();
    TPluginFilterForm::hideEvent(e);
}

void TVstPluginFilterForm::moveEvent(QMoveEvent *e)
{
    TPluginFilterForm::moveEvent(e);
    PlaceToolWindow();
}

void RegisterVstPluginKind()
{
    static bool registered = false;
    // A second call does nothing, so the kind is registered once.
    if (registered)
        return;
    registered = true;
    RegisterFilterPluginKind(
        QStringLiteral("VST:"),
        [](std::vector<TFilterPluginEntry> &Entries) {
            QString folder;
            QStringList names, files;
            ReadVSTPluginList(folder, names, files);
            for (qsizetype i = 0; i < files.size(); ++i) {
                // Opened in a child first: a plug-in that crashes or hangs
                // while it starts must not take the program with it.
                const TVstPluginInfo probe = vsthostProbe(files[i].toStdString(), ProbeTimeoutMs);
                if (!probe.Valid) {
                    // The plug-in is left out of the list and its error recorded, and the scan
                    // goes on with the next file.
                    RefuseFilterPlugin(files[i], QString::fromStdString(probe.Error));
                    continue;
                }
                // value() gives an empty string if there are fewer names than files, where
                // indexing would run past the end.
                const QString name = QStringLiteral("VST:") + names.value(i);
                Entries.push_back({name, files[i], true, name});
            }
        },
        [](QWidget *Owner) -> TPluginFilterForm * { return new TVstPluginFilterForm(Owner); });
}
