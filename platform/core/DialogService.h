#pragma once
// The one service through which the suite asks the user: message boxes with
// the classic button sets, file, folder, colour and text-input dialogs.
// The program installs the Qt implementation; tests install scripted answers
// (ScriptedDialogService). Engine code asks this service, never a widget.

#include "platform/core/InstalledService.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

namespace kls {

enum class MsgButtons : quint8 { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class MsgIcon : quint8 { None, Error, Question, Warning, Information };
// The values are those of the classic dialog results (IDOK = 1, ...).
enum class MsgResult : int { None = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// The buttons of a set, left to right.
QList<MsgResult> buttonsOf(MsgButtons buttons);
// English name of a result ("Ok", "Cancel", ...), for messages and logs.
QString resultName(MsgResult result);

struct MessageBoxRequest {
    QString Caption;
    QString Text;
    MsgButtons Buttons = MsgButtons::Ok;
    MsgIcon Icon = MsgIcon::None;
    int DefaultButton = 0;           // index into buttonsOf(Buttons)
    QString CheckBoxText;            // empty: no check box
    bool CheckBoxChecked = false;    // its initial state
    QObject *Owner = nullptr;        // the window the box belongs to, if any
};

struct MessageBoxAnswer {
    MsgResult Button = MsgResult::None;
    bool CheckBoxChecked = false;    // the check box's final state
};

// What a file dialog asks for.
enum class FileDialogKind : quint8 { Open, OpenMany, Save };

struct FileDialogAnswer {
    QStringList Files;               // empty: the user cancelled
    int FilterIndex = 0;             // the filter chosen, counted from 1
};

struct FileDialogRequest {
    QString Caption;
    QString Folder;                  // initial folder
    QString FileName;                // initial file name
    QString Filter;                  // "Wave files (*.wav);;All files (*)"
    QObject *Owner = nullptr;
    int FilterIndex = 1;             // the filter shown first, counted from 1
    QString DefaultSuffix;           // a save dialog adds it (no dot) to a name typed without one
    // The suite's own dialog for this request (the open dialog with its
    // preview, the save dialog with its option pages): the real service runs
    // it in place of a standard dialog; scripted and headless services answer
    // without showing anything.
    std::function<FileDialogAnswer()> Run = nullptr;
};

struct ColorDialogRequest {
    QString Caption;
    quint32 Initial = 0;             // 0xRRGGBB
    // Colours offered beside the basic ones, in order (0xRRGGBB).
    QList<quint32> CustomColors;
    QObject *Owner = nullptr;
};

struct InputTextRequest {
    QString Caption;
    QString Label;
    QString Initial;
    QObject *Owner = nullptr;
    // The suite's own dialog for this request: the real service runs it in
    // place of the standard text input; scripted and headless services
    // answer without showing anything. No value when the user cancelled.
    std::function<std::optional<QString>()> Run = nullptr;
};

class DialogService {
public:
    virtual ~DialogService();

    virtual MessageBoxAnswer messageBox(const MessageBoxRequest &request) = 0;
    // The chosen path(s); empty when the user cancelled.
    virtual QString openFileName(const FileDialogRequest &request) = 0;
    virtual QStringList openFileNames(const FileDialogRequest &request) = 0;
    virtual QString saveFileName(const FileDialogRequest &request) = 0;
    // Any file dialog, with the filter chosen. By default the three calls
    // above answer it and the filter stays the one asked for.
    virtual FileDialogAnswer fileDialog(FileDialogKind kind, const FileDialogRequest &request);
    virtual QString folder(const QString &caption, const QString &startFolder, QObject *owner = nullptr) = 0;
    // Colours as 0xRRGGBB; no value when the user cancelled.
    virtual std::optional<quint32> color(const ColorDialogRequest &request) = 0;
    std::optional<quint32> color(const QString &caption, quint32 initial, QObject *owner = nullptr);
    virtual std::optional<QString> inputText(const QString &caption, const QString &label,
                                             const QString &initial, QObject *owner = nullptr) = 0;
    // A text input that may bring its own dialog. By default the call above
    // answers it.
    virtual std::optional<QString> inputText(const InputTextRequest &request);
};

// The service in use. Until one is installed, a headless one answers: it
// writes every box to standard error and answers with the default button or
// a cancel.
DialogService &dialogs();

// Installs a service for the whole process (nullptr: the headless one again)
// and returns the one installed before. The caller keeps ownership.
DialogService *setDialogService(DialogService *service);

// Installs a service for the lifetime of the object, then restores the former.
using ScopedDialogService = ScopedService<DialogService, setDialogService>;

// A message box through the service; returns the button.
MsgResult messageBox(const QString &text, const QString &caption, MsgButtons buttons,
                     MsgIcon icon = MsgIcon::None, int defaultButton = 0, QObject *owner = nullptr);

} // namespace kls
