#include "mainwindow/forms/KlsStart.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCmdLine.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/KlsStrLib.h"
#include "foundation/forms/help/HtmlHelp.h"
#include "foundation/core/text/Txtrsc.h"
#include "mainwindow/forms/KlsHelpSetup.h"
#include "mainwindow/forms/KlsMainWindowLink.h"
#include "platform/core/DialogService.h"
#include "platform/core/PendingFiles.h"
#include "platform/ipc/IpcClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cfenv>
#include <cstdlib>

namespace {

// The floating-point environment in force before the start changed it; put
// back when the process ends normally.
struct TStartFpuEnvironment {
    fenv_t Env {};
    TStartFpuEnvironment() { fegetenv(&Env); }
    ~TStartFpuEnvironment() { fesetenv(&Env); }
};

const QString SkipSwitches[] = {QStringLiteral("-I"), QStringLiteral("-U"), QStringLiteral("-H"),
                                QStringLiteral("-K"), QStringLiteral("-NOCHECKMULTI")};

void HaltOnTimeout()
{
    TKlsStart::HaltProcess(1);
}

} // namespace

std::function<void(int)> TKlsStart::HaltProcess = [](int ExitCode) { std::_Exit(ExitCode); };
int TKlsStart::HaltTimeoutMs = 10000;
int TKlsStart::InstanceReplyTimeoutMs = 3000;

TKlsStart::TKlsStart(TMainFormFactory CreateMainForm, const QStringList &Arguments, QObject *Owner) : QObject(Owner)
{
    SetRunFpuEnvironment();
    ParseCommandLine(Arguments);
    const bool skipCheck = std::any_of(std::begin(SkipSwitches), std::end(SkipSwitches),
                                       [](const QString &s) { return CmdLineSwitchPresent(s); });
    if (ReadWarnMultipleInstance() && !skipCheck)
        CheckSingleInstance();
    if (CmdLineSwitchPresent(QStringLiteral("-H"))) {
        RunHelpOnly();
        return;
    }
    // What saves cut short by a crash or a kill left under a name goes now.
    kls::removeStalePendingFiles();
    m_mainForm = CreateMainForm();
    // The run lasts as long as the main window, not as long as some window
    // shows: while the main window is still hidden (the start warning, the
    // settings of a first start, any question before it shows) or sits in
    // the tray, closing the one visible box must not end the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    if (m_mainForm)
        m_mainForm->installEventFilter(this);
}

bool TKlsStart::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched != m_mainForm || Event->type() != QEvent::Close)
        return QObject::eventFilter(Watched, Event);
    // The window answers first; once it agreed to close, the run ends, even
    // when it was never shown (a refused first start) and whatever other
    // window still shows.
    m_mainForm->removeEventFilter(this);
    QCoreApplication::sendEvent(m_mainForm, Event);
    if (m_mainForm)
        m_mainForm->installEventFilter(this);
    if (Event->isAccepted())
        QCoreApplication::exit(0);
    return true;
}

TKlsStart::~TKlsStart()
{
    delete m_mainForm;
}

QWidget *TKlsStart::MainForm() const
{
    return m_mainForm;
}

void TKlsStart::SetRunFpuEnvironment()
{
    static TStartFpuEnvironment startEnvironment;
    fesetenv(FE_DFL_ENV);
    fedisableexcept(FE_ALL_EXCEPT);
    fesetround(FE_TONEAREST);
}

void TKlsStart::CheckSingleInstance()
{
    kls::MsgResult answer = kls::MsgResult::Ignore;
    do {
        // This process has no main window yet: every one found is another
        // instance's.
        const QStringList windows = kls::FindIpcWindows(TKlsMainWindowLink::WindowClass);
        const QString folder = QDir::currentPath();
        const qint64 ownId = TextHash(folder.toLower());
        answer = kls::MsgResult::Ignore;
        for (const QString &window : windows) {
            // One that does not answer in time (hung, or just gone) does not
            // hold up the start.
            const auto id = kls::IpcSendMessage(window, TKlsMainWindowLink::WM_INSTANCEHASH, 0, 0,
                                                InstanceReplyTimeoutMs);
            if (!id || *id != ownId)
                continue;
            TTxtRsc texts;
            texts.SetLanguage(GetProgramLanguage());
            texts.SetFileName(ProgramFolder() + QStringLiteral("klsgeneral.txr"));
            QTimer haltTimer;
            haltTimer.setSingleShot(true);
            QObject::connect(&haltTimer, &QTimer::timeout, &HaltOnTimeout);
            haltTimer.start(HaltTimeoutMs);
            answer = kls::messageBox(folder + QStringLiteral("\n\n") + texts.GetText(QStringLiteral("ErrDoubleInstance")),
                                     texts.GetText(QStringLiteral("Error")), kls::MsgButtons::AbortRetryIgnore,
                                     kls::MsgIcon::Warning);
            if (answer == kls::MsgResult::Abort) {
                HaltProcess(1);
                return;
            }
        }
    } while (answer == kls::MsgResult::Retry);
}

void TKlsStart::RunHelpOnly()
{
    // Nothing of a help-only run is written to the ini file.
    KlsCfgFlags.CfgWritesBlocked = true;
    // The language is the configured one: nothing has read the settings yet.
    TCfg cfg;
    ReadCfg(cfg);
    // The switches choose the pages; the caption stays in the configured language.
    const int configured = cfg.Language;
    int language = configured;
    if (CmdLineSwitchPresent(QStringLiteral("-L0")))
        language = 0;
    else if (CmdLineSwitchPresent(QStringLiteral("-L1")))
        language = 1;
    m_help = new THtmlHelp(this);
    SetupProgramHelp(m_help, language, configured);
    THtmlHelpHandler *h = m_help->Handler();
    h->CanActiveX = !CmdLineSwitchPresent(QStringLiteral("-X"));
    h->StayOnTop = false;
    m_help->Modal = false;
    // The run ends with the help window (at once when the system's browser
    // shows the pages).
    auto quit = [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    };
    h->OnBrowserClosed = quit;
    // The component sees the keys, so Escape in the help window ends the run.
    m_help->HookApplication();
    m_help->ShowContent();
    if (!h->Browser())
        quit();
}
