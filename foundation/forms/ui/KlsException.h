#pragma once
// The window that reports an exception which escaped an event handler and
// lets the user end the program or continue.

#include <QApplication>
#include <QDialog>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class TVclxButton;

// What the window tells about one exception. Code and Address are given for
// faults the processor or the system raised.
struct TExceptionInfo {
    QString ClassName;
    QString Message;
    std::optional<quint32> Code;
    std::optional<quint64> Address;
};

TExceptionInfo ExceptionInfoOf(const std::exception &E);

class TExceptionForm : public QDialog {
    Q_OBJECT
public:
    TExceptionForm(QObject *Sender, const TExceptionInfo &E, QWidget *parent = nullptr);

    QLabel *Label2;
    QLabel *SenderLabel;
    QPlainTextEdit *ExceptionMemo;
    TVclxButton *Button1; // end the program
    TVclxButton *Button2; // try to continue

    // The memo's text and the sender line for an exception.
    static QString MemoText(const TExceptionInfo &E, const QString &codeText, const QString &addressText);
    static QString SenderText(QObject *Sender);

    // Ends the process (Button1); tests replace it.
    static std::function<void(int exitCode)> TerminateProcess;

private:
    void Button1Click();
};

// Shows the window modally; a call while it is open does nothing.
void ShowExceptionForm(QObject *Sender, const TExceptionInfo &E);
void ShowExceptionForm(QObject *Sender, const std::exception &E);

// Delivers an event and reports what escapes it; the application's notify
// runs every event through it.
template <class Deliver> bool DeliverGuarded(QObject *Receiver, Deliver &&deliver)
{
    try {
        return deliver();
    } catch (const std::exception &e) {
        ShowExceptionForm(Receiver, e);
    } catch (...) {
        ShowExceptionForm(Receiver, TExceptionInfo{"unknown exception", QString(), {}, {}});
    }
    return false;
}

// The application object of the suite's programs.
class TKlsApplication : public QApplication {
    Q_OBJECT
public:
    // Stored window rectangles are fitted to the primary screen's work area
    // from now on.
    TKlsApplication(int &argc, char **argv);
    bool notify(QObject *Receiver, QEvent *Event) override;
};
