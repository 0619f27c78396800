#pragma once
// The start of the main program: fixes the floating-point environment for
// the whole run, reads the command line, keeps a second instance from working
// in the same folder as a running one, and creates the hidden main window
// (whose start stages show it), or starts the help viewer alone.

#include <QObject>
#include <QPointer>

class THtmlHelp;
#include <QStringList>

#include <functional>

class QWidget;

class TKlsStart : public QObject {
public:
    // Creates the main window, hidden; the start component owns it.
    using TMainFormFactory = std::function<QWidget *()>;

    // The whole start sequence over the program's arguments (Arguments[0] is
    // the program). Returns once the main window exists, or the help-only
    // start has run; ends the process when the user refuses a second
    // instance.
    TKlsStart(TMainFormFactory CreateMainForm, const QStringList &Arguments, QObject *Owner = nullptr);
    ~TKlsStart() override;

    QWidget *MainForm() const;
    // The help of the help-only start, or none.
    THtmlHelp *HelpViewer() const { return m_help; }

    // All floating-point exceptions masked, round to nearest, for the whole
    // run; the environment found at the first call is restored at process
    // exit.
    static void SetRunFpuEnvironment();

    // Returns when the program may go on. Asks (Abort/Retry/Ignore) for each
    // running main window whose current folder is this process's; Abort, or
    // no answer within HaltTimeoutMs, ends the process.
    static void CheckSingleInstance();

    // The help-only start ("-H").
    void RunHelpOnly();

    // The program ends when the main window agrees to close.
    bool eventFilter(QObject *Watched, QEvent *Event) override;

    // Ends the process at once, without clean-up; tests replace it.
    static std::function<void(int ExitCode)> HaltProcess;
    // How long the double-instance box waits for an answer.
    static int HaltTimeoutMs;
    // How long a running instance may take to say which folder it runs in
    // before it counts as gone.
    static int InstanceReplyTimeoutMs;

private:
    THtmlHelp *m_help = nullptr;
    QPointer<QWidget> m_mainForm; // freed with the start unless it went first
};
