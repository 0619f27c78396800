/*
 * Turns an exception that escaped event delivery into a modal window. TKlsApplication::notify
 * passes each event through DeliverGuarded, which hands a caught exception to ShowExceptionForm;
 * that builds the text and runs the window until the user ends the process or continues. The
 * window's own event loop delivers through notify as well, so an exception can arrive while it is
 * open, and g_formOpen keeps such a one from opening another window.
 */
#include "foundation/forms/ui/KlsException.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/core/text/Txtrsc.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

// _Exit ends the process at once, without destructors or atexit handlers, so nothing more of the
// program's state is touched after the fault.
std::function<void(int)> TExceptionForm::TerminateProcess = [](int code) { std::_Exit(code); };

static bool g_formOpen = false;

// typeid on the reference gives the thrown object's dynamic type, so a std::runtime_error is
// reported as such and not as std::exception.
TExceptionInfo ExceptionInfoOf(const std::exception &E)
{
    TExceptionInfo info;
    int status = 0;
    const char *raw = typeid(E).name();
    char *demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    // If demangling fails, the raw type name is shown instead.
    info.ClassName = QString::fromLatin1(status == 0 && demangled ? demangled : raw);
    // __cxa_demangle allocates its result with malloc, so it has to be released with free; null is
    // fine here.
    std::free(demangled);
    info.Message = QString::fromUtf8(E.what());
    return info;
}

// The code and address lines appear only when both values are present. Each is padded to eight hex
// digits, a code of 0x1F giving "0x0000001F"; the address is shown by its low 32 bits.
QString TExceptionForm::MemoText(const TExceptionInfo &E, const QString &codeText, const QString &addressText)
{
    QString text = E.ClassName + "\r\n" + E.Message;
    if (E.Code && E.Address) {
        text += "\r\n" + codeText + " = 0x" + QString("%1").arg(*E.Code, 8, 16, QChar('0')).toUpper();
        text += "\r\n" + addressText + " = 0x" +
                QString("%1").arg(quint32(*E.Address), 8, 16, QChar('0')).toUpper();
    }
    return text;
}

// A control is named together with its window, as in "TWinControl = MainForm.BtnOk"; a window
// itself gives only its own name, and an object that is no widget gets the TComponent form.
QString TExceptionForm::SenderText(QObject *Sender)
{
    if (!Sender)
        return "unknown";
    if (auto *w = qobject_cast<QWidget *>(Sender)) {
        const QWidget *form = w->window();
        if (form != w)
            return "TWinControl = " + form->objectName() + "." + w->objectName();
        return "TWinControl = " + w->objectName();
    }
    return "TComponent.name = " + Sender->objectName();
}

TExceptionForm::TExceptionForm(QObject *Sender, const TExceptionInfo &E, QWidget *parent) : QDialog(parent)
{
    setObjectName("ExceptionForm");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // The texts in the language shown now.
    TTxtRsc texts;
    texts.SetLanguage(GetProgramLanguage());
    texts.SetFileName(ProgramFolder() + "klsgeneral.txr");
    setWindowTitle(texts.GetText("Exception"));
    Label2 = new QLabel(texts.GetText("Module"), this);
    Label2->setObjectName("Label2");
    SenderLabel = new QLabel(SenderText(Sender), this);
    SenderLabel->setObjectName("SenderLabel");
    ExceptionMemo = new QPlainTextEdit(this);
    ExceptionMemo->setObjectName("ExceptionMemo");
    ExceptionMemo->setReadOnly(true);
    ExceptionMemo->setPlainText(MemoText(E, texts.GetText("ExceptionCode"), texts.GetText("ExceptionAddress")));
    Button1 = new TVclxButton(this);
    Button1->setObjectName("Button1");
    Button1->SetCaption(texts.GetText("TerminateApp"));
    Button1->resize(150, 25);
    Button1->OnClick = [this](QObject *) { Button1Click(); };
    Button2 = new TVclxButton(this);
    Button2->setObjectName("Button2");
    Button2->SetCaption(texts.GetText("TryToContinue"));
    Button2->resize(150, 25);
    // Continuing needs no handler: the modal result ends exec, and ShowExceptionForm returns to
    // the event loop.
    Button2->SetModalResult(mrOk);
    Button2->SetDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ExceptionMemo);
    layout->addWidget(Label2);
    layout->addWidget(SenderLabel);
    layout->addLayout(buttons);
    resize(460, 240);
}

void TExceptionForm::Button1Click()
{
    TerminateProcess(0);
}

void ShowExceptionForm(QObject *Sender, const TExceptionInfo &E)
{
    // A second exception while the window is open is not shown.
    if (g_formOpen)
        return;
    g_formOpen = true;
    QPointer<QObject> sender(Sender);
    TExceptionForm form(sender, E, QApplication::activeWindow());
    form.exec();
    g_formOpen = false;
}

void ShowExceptionForm(QObject *Sender, const std::exception &E)
{
    ShowExceptionForm(Sender, ExceptionInfoOf(E));
}

// The work area is handed over as its right and bottom edges, both exclusive: an area at 0,40 of
// 1920x1040 gives 1920 and 1080.
TKlsApplication::TKlsApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    if (const QScreen *screen = primaryScreen()) {
        const QRect work = screen->availableGeometry();
        SetDesktopWorkArea(work.x() + work.width(), work.y() + work.height());
    }
}

// An event whose handler threw is reported to Qt as not handled, because DeliverGuarded returns
// false after the window closes.
bool TKlsApplication::notify(QObject *Receiver, QEvent *Event)
{
    return DeliverGuarded(Receiver, [&] { return QApplication::notify(Receiver, Event); });
}
