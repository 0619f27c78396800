/*
 * Routes questions to the user through one replaceable service, and answers them without a window
 * when none is installed. The base class turns the richer requests into the simpler virtual calls,
 * so an implementation need only supply those. The headless fallback relies on this: it logs each
 * question to standard error and gives a default or cancelled answer. Callers reach whichever
 * service is current through dialogs().
 */
#include "platform/core/DialogService.h"

#include "platform/core/InstalledService.h"

#include <QTextStream>

#include <cstdio>

namespace kls {

DialogService::~DialogService() = default;

std::optional<quint32> DialogService::color(const QString &caption, quint32 initial, QObject *owner)
{
    return color(ColorDialogRequest{caption, initial, {}, owner});
}

std::optional<QString> DialogService::inputText(const InputTextRequest &request)
{
    // The default passes on only the texts and the owner; the request's Run is not called.
    return inputText(request.Caption, request.Label, request.Initial, request.Owner);
}

FileDialogAnswer DialogService::fileDialog(FileDialogKind kind, const FileDialogRequest &request)
{
    FileDialogAnswer answer;
    switch (kind) {
    case FileDialogKind::Open:
        // A cancelled dialog gives an empty string, so this list may hold one empty entry until
        // the clean-up below.
        answer.Files = QStringList{openFileName(request)};
        break;
    case FileDialogKind::OpenMany:
        answer.Files = openFileNames(request);
        break;
    case FileDialogKind::Save:
        answer.Files = QStringList{saveFileName(request)};
        break;
    }
    // An empty string equals QString(), so a cancel leaves an empty list, which is how the answer
    // reports it.
    answer.Files.removeAll(QString());
    // The single calls return no filter, so the requested index is handed back unchanged.
    answer.FilterIndex = request.FilterIndex;
    return answer;
}

QList<MsgResult> buttonsOf(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return {MsgResult::Ok};
    case MsgButtons::OkCancel: return {MsgResult::Ok, MsgResult::Cancel};
    case MsgButtons::AbortRetryIgnore: return {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore};
    case MsgButtons::YesNoCancel: return {MsgResult::Yes, MsgResult::No, MsgResult::Cancel};
    case MsgButtons::YesNo: return {MsgResult::Yes, MsgResult::No};
    case MsgButtons::RetryCancel: return {MsgResult::Retry, MsgResult::Cancel};
    }
    // Reached only by a value outside the enumeration; the list is thus never empty, and callers
    // may index its first entry.
    return {MsgResult::Ok};
}

QString resultName(MsgResult result)
{
    switch (result) {
    case MsgResult::None: return QStringLiteral("None");
    case MsgResult::Ok: return QStringLiteral("Ok");
    case MsgResult::Cancel: return QStringLiteral("Cancel");
    case MsgResult::Abort: return QStringLiteral("Abort");
    case MsgResult::Retry: return QStringLiteral("Retry");
    case MsgResult::Ignore: return QStringLiteral("Ignore");
    case MsgResult::Yes: return QStringLiteral("Yes");
    case MsgResult::No: return QStringLiteral("No");
    }
    return QStringLiteral("?");
}

namespace {

// Without a window system nobody can answer: say what was asked and take the
// answer a user pressing Enter (or cancelling a dialog) would give.
class HeadlessDialogService : public DialogService {
public:
    MessageBoxAnswer messageBox(const MessageBoxRequest &request) override
    {
        const QList<MsgResult> buttons = buttonsOf(request.Buttons);
        // An index outside the set falls back to the first button: YesNo with DefaultButton 2 has
        // only indexes 0 and 1, so the answer is Yes.
        const int index = request.DefaultButton >= 0 && request.DefaultButton < buttons.size()
                              ? request.DefaultButton : 0;
        report(QStringLiteral("%1: %2 [%3]").arg(request.Caption, request.Text, resultName(buttons[index])));
        // The check box keeps its initial state, as nobody could change it.
        return {buttons[index], request.CheckBoxChecked};
    }
    QString openFileName(const FileDialogRequest &request) override { return cancelled(request.Caption); }
    QStringList openFileNames(const FileDialogRequest &request) override
    {
        // The returned string is dropped; the call is made for its log line.
        cancelled(request.Caption);
        return {};
    }
    QString saveFileName(const FileDialogRequest &request) override { return cancelled(request.Caption); }
    QString folder(const QString &caption, const QString &, QObject *) override { return cancelled(caption); }
    std::optional<quint32> color(const ColorDialogRequest &request) override
    {
        cancelled(request.Caption);
        return std::nullopt;
    }
    std::optional<QString> inputText(const QString &caption, const QString &, const QString &, QObject *) override
    {
        cancelled(caption);
        return std::nullopt;
    }

private:
    static void report(const QString &line)
    {
        QTextStream(stderr) << "klarisonic (no dialogs): " << line << '\n';
    }
    // Logs the cancel and returns a null string, which the path dialogs pass on as their own
    // answer. Colour and text input return no value instead, because an empty text could be a real
    // answer.
    static QString cancelled(const QString &caption)
    {
        report(caption + QStringLiteral(": cancelled"));
        return {};
    }
};

HeadlessDialogService headless;
// Refers to the headless object above, which answers until another service is installed and again
// after nullptr is.
constinit InstalledService<DialogService> currentDialogs{headless};

} // namespace

DialogService &dialogs()
{
    return currentDialogs.get();
}

DialogService *setDialogService(DialogService *service)
{
    return currentDialogs.install(service);
}

// Builds a request without a check box, so the button is all the answer holds of interest. The
// call goes to the service current at that moment.
MsgResult messageBox(const QString &text, const QString &caption, MsgButtons buttons, MsgIcon icon,
                     int defaultButton, QObject *owner)
{
    MessageBoxRequest request;
    request.Caption = caption;
    request.Text = text;
    request.Buttons = buttons;
    request.Icon = icon;
    request.DefaultButton = defaultButton;
    request.Owner = owner;
    return dialogs().messageBox(request).Button;
}

} // namespace kls
