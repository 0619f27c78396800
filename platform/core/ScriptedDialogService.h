#pragma once
// Dialog service for tests: answers come from a queue the test fills, and
// every question asked is recorded so the test can check caption, text and
// buttons. A question without a fitting answer is reported through the
// failure handler (a test failure), never left waiting for a user.

#include "platform/core/DialogService.h"

#include <QList>

#include <functional>
#include <mutex>

namespace kls {

class ScriptedDialogService : public DialogService {
public:
    enum class Kind : quint8 { MessageBox, OpenFile, OpenFiles, SaveFile, Folder, Color, InputText };

    // One question as it was asked.
    struct Asked {
        Kind kind = Kind::MessageBox;
        QString Caption;
        QString Text;                 // message text, or the label of a text input
        MsgButtons Buttons = MsgButtons::Ok;
        MsgIcon Icon = MsgIcon::None;
        int DefaultButton = 0;
        QString CheckBoxText;
        bool CheckBoxChecked = false;
        QString Folder;               // initial folder of a file or folder dialog
        QString FileName;             // initial file name, or initial text of an input
        QString Filter;
        int FilterIndex = 0;          // the filter a file dialog showed first
        QList<quint32> CustomColors;  // those a colour dialog offered
        QString DefaultSuffix;        // what a save dialog adds to a name without an extension
    };

    using FailureHandler = std::function<void(const QString &message)>;
    // Without a handler a failure ends the process with the message.
    explicit ScriptedDialogService(FailureHandler onFailure = {});

    // The next message box is answered with this button (and check-box state;
    // without one the box's initial state is kept).
    void answer(MsgResult button);
    void answer(MsgResult button, bool checkBoxChecked);
    // The next open or save dialog returns this path (empty: cancelled).
    void answerFile(const QString &path);
    void answerFiles(const QStringList &paths);
    // The same, with the filter the user chose (counted from 1) for the
    // dialogs that report it (fileDialog); others keep the filter asked for.
    void answerFile(const QString &path, int filterIndex);
    void answerFolder(const QString &path);
    void answerColor(std::optional<quint32> rgb);
    void answerText(std::optional<QString> text);

    QList<Asked> asked() const;
    // Answers not used yet.
    int pending() const;

    MessageBoxAnswer messageBox(const MessageBoxRequest &request) override;
    QString openFileName(const FileDialogRequest &request) override;
    QStringList openFileNames(const FileDialogRequest &request) override;
    QString saveFileName(const FileDialogRequest &request) override;
    FileDialogAnswer fileDialog(FileDialogKind kind, const FileDialogRequest &request) override;
    QString folder(const QString &caption, const QString &startFolder, QObject *owner) override;
    using DialogService::color;
    std::optional<quint32> color(const ColorDialogRequest &request) override;
    using DialogService::inputText;
    std::optional<QString> inputText(const QString &caption, const QString &label, const QString &initial,
                                     QObject *owner) override;

private:
    enum class AnswerKind : quint8 { Button, Paths, Folder, Color, Text };
    struct Answer {
        AnswerKind kind = AnswerKind::Button;
        MsgResult button = MsgResult::None;
        std::optional<bool> checkBox;
        QStringList paths;
        std::optional<quint32> color;
        std::optional<QString> text;
        int filterIndex = 0;
    };

    void push(Answer answer);
    // Records the question and takes the next answer when it is of the
    // expected kind; otherwise reports the failure and returns nothing.
    std::optional<Answer> take(const Asked &question, AnswerKind expected);
    QString describe(const Asked &question) const;
    // The question of a file dialog as the test sees it.
    static Asked fileQuestion(Kind kind, const FileDialogRequest &request);

    mutable std::mutex m_mutex;
    FailureHandler m_onFailure;
    QList<Answer> m_answers;
    QList<Asked> m_asked;
};

} // namespace kls
