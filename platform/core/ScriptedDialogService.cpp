/*
 * Answers dialog requests from a queue instead of showing anything. The answer functions append
 * entries; each dialog function builds an Asked record and hands it to take, which logs it,
 * compares the front entry with the expected kind and removes it when it fits. The dialog function
 * then turns the entry, or its absence after a failure, into its own return type. Entries are used
 * strictly in the order they were queued, so a script has to follow the order in which the
 * questions come. One mutex guards both the queue and the log.
 */
#include "platform/core/ScriptedDialogService.h"

#include <QtGlobal>

namespace kls {

namespace {

QString kindName(ScriptedDialogService::Kind kind)
{
    switch (kind) {
    case ScriptedDialogService::Kind::MessageBox: return QStringLiteral("message box");
    case ScriptedDialogService::Kind::OpenFile: return QStringLiteral("open dialog");
    case ScriptedDialogService::Kind::OpenFiles: return QStringLiteral("multiple-file open dialog");
    case ScriptedDialogService::Kind::SaveFile: return QStringLiteral("save dialog");
    case ScriptedDialogService::Kind::Folder: return QStringLiteral("folder dialog");
    case ScriptedDialogService::Kind::Color: return QStringLiteral("colour dialog");
    case ScriptedDialogService::Kind::InputText: return QStringLiteral("text input");
    }
    return QStringLiteral("dialog");
}

} // namespace

ScriptedDialogService::ScriptedDialogService(FailureHandler onFailure)
    : m_onFailure(std::move(onFailure))
{
}

void ScriptedDialogService::push(Answer answer)
{
    std::lock_guard lock(m_mutex);
    m_answers.append(std::move(answer));
}

void ScriptedDialogService::answer(MsgResult button)
{
    // The empty check-box state makes messageBox return the state the request came with.
    push(Answer{AnswerKind::Button, button, std::nullopt, {}, std::nullopt, std::nullopt});
}

void ScriptedDialogService::answer(MsgResult button, bool checkBoxChecked)
{
    push(Answer{AnswerKind::Button, button, checkBoxChecked, {}, std::nullopt, std::nullopt});
}

void ScriptedDialogService::answerFile(const QString &path)
{
    answerFile(path, 0);
}

void ScriptedDialogService::answerFile(const QString &path, int filterIndex)
{
    // An empty path becomes an empty list, not a list holding one empty string, because an empty
    // list is what stands for a cancelled dialog.
    Answer a{AnswerKind::Paths, MsgResult::None, std::nullopt,
             path.isEmpty() ? QStringList() : QStringList{path}, std::nullopt, std::nullopt};
    // 0 means that no filter was chosen; fileDialog then reports the index from the request.
    a.filterIndex = filterIndex;
    push(std::move(a));
}

void ScriptedDialogService::answerFiles(const QStringList &paths)
{
    // The list is kept whole here; a dialog that returns a single file uses the first path and
    // drops the rest.
    push(Answer{AnswerKind::Paths, MsgResult::None, std::nullopt, paths, std::nullopt, std::nullopt});
}

void ScriptedDialogService::answerFolder(const QString &path)
{
    // Shares the paths field with the file answers but has its own kind, so a path meant for a
    // file dialog cannot satisfy a folder question.
    push(Answer{AnswerKind::Folder, MsgResult::None, std::nullopt,
                path.isEmpty() ? QStringList() : QStringList{path}, std::nullopt, std::nullopt});
}

void ScriptedDialogService::answerColor(std::optional<quint32> rgb)
{
    // An empty optional still queues an entry. It stands for a cancelled dialog, which is not the
    // same as having no answer left: that is a failure.
    push(Answer{AnswerKind::Color, MsgResult::None, std::nullopt, {}, rgb, std::nullopt});
}

void ScriptedDialogService::answerText(std::optional<QString> text)
{
    // No value means cancelled, while an empty string is a text the user confirmed.
    push(Answer{AnswerKind::Text, MsgResult::None, std::nullopt, {}, std::nullopt, std::move(text)});
}

QList<ScriptedDialogService::Asked> ScriptedDialogService::asked() const
{
    std::lock_guard lock(m_mutex);
    return m_asked;
}

int ScriptedDialogService::pending() const
{
    std::lock_guard lock(m_mutex);
    return int(m_answers.size());
}

QString ScriptedDialogService::describe(const Asked &q) const
{
    QString text = kindName(q.kind) + QStringLiteral(" \"") + q.Caption + QStringLiteral("\"");
    if (!q.Text.isEmpty())
        text += QStringLiteral(": \"") + q.Text + QStringLiteral("\"");
    // The other kinds carry a filler value in Buttons, so listing it for them would mislead.
    if (q.kind == Kind::MessageBox) {
        QStringList names;
        for (MsgResult b : buttonsOf(q.Buttons))
            names.append(resultName(b));
        text += QStringLiteral(" [") + names.join(QLatin1Char('/')) + QStringLiteral("]");
    }
    return text;
}

std::optional<ScriptedDialogService::Answer> ScriptedDialogService::take(const Asked &question,
                                                                         AnswerKind expected)
{
    QString failure;
    std::optional<Answer> answer;
    {
        std::lock_guard lock(m_mutex);
        // Recorded before any check, so a question that fails still shows up in asked().
        m_asked.append(question);
        if (m_answers.isEmpty()) {
            failure = QStringLiteral("no scripted answer left for the ") + describe(question);
        } else if (m_answers.first().kind != expected) {
            // The unfitting answer stays at the front. With a button answer queued, an open dialog
            // fails and pending() stays 1; a message box asked next can still take that answer.
            failure = QStringLiteral("the next scripted answer does not fit the ") + describe(question);
        } else {
            // Unlike an answer of the wrong kind, a button the box does not offer is used up, so
            // the next question meets the entry after it.
            answer = m_answers.takeFirst();
            if (expected == AnswerKind::Button && !buttonsOf(question.Buttons).contains(answer->button))
                failure = QStringLiteral("scripted answer %1 is not a button of the ").arg(resultName(answer->button))
                          + describe(question);
        }
    }
    // Reported after the lock is released: the mutex is not recursive, so a handler that called
    // asked() or pending() under it would deadlock.
    if (!failure.isEmpty()) {
        if (m_onFailure)
            m_onFailure(failure);
        else
            qFatal("ScriptedDialogService: %s", qPrintable(failure));
        // Reached only when a handler was set and returned; qFatal ends the process.
        return std::nullopt;
    }
    return answer;
}

MessageBoxAnswer ScriptedDialogService::messageBox(const MessageBoxRequest &request)
{
    Asked q;
    q.kind = Kind::MessageBox;
    q.Caption = request.Caption;
    q.Text = request.Text;
    q.Buttons = request.Buttons;
    q.Icon = request.Icon;
    q.DefaultButton = request.DefaultButton;
    q.CheckBoxText = request.CheckBoxText;
    q.CheckBoxChecked = request.CheckBoxChecked;
    const std::optional<Answer> a = take(q, AnswerKind::Button);
    if (!a) {
        // After a reported failure: the answer closing the box would give.
        const QList<MsgResult> buttons = buttonsOf(request.Buttons);
        return {buttons.contains(MsgResult::Cancel) ? MsgResult::Cancel : buttons.last(), request.CheckBoxChecked};
    }
    return {a->button, a->checkBox.value_or(request.CheckBoxChecked)};
}

ScriptedDialogService::Asked ScriptedDialogService::fileQuestion(Kind kind, const FileDialogRequest &request)
{
    Asked q;
    q.kind = kind;
    q.Caption = request.Caption;
    q.Folder = request.Folder;
    q.FileName = request.FileName;
    q.Filter = request.Filter;
    q.FilterIndex = request.FilterIndex;
    q.DefaultSuffix = request.DefaultSuffix;
    return q;
}

QString ScriptedDialogService::openFileName(const FileDialogRequest &request)
{
    const std::optional<Answer> a = take(fileQuestion(Kind::OpenFile, request), AnswerKind::Paths);
    // A cancelled dialog and a reported failure look the same to the caller: an empty string.
    return a && !a->paths.isEmpty() ? a->paths.first() : QString();
}

QStringList ScriptedDialogService::openFileNames(const FileDialogRequest &request)
{
    const std::optional<Answer> a = take(fileQuestion(Kind::OpenFiles, request), AnswerKind::Paths);
    return a ? a->paths : QStringList();
}

QString ScriptedDialogService::saveFileName(const FileDialogRequest &request)
{
    const std::optional<Answer> a = take(fileQuestion(Kind::SaveFile, request), AnswerKind::Paths);
    return a && !a->paths.isEmpty() ? a->paths.first() : QString();
}

FileDialogAnswer ScriptedDialogService::fileDialog(FileDialogKind kind, const FileDialogRequest &request)
{
    // The log has no kind of its own for fileDialog, so its questions are recorded like those of
    // the single-purpose functions.
    const Kind asked = kind == FileDialogKind::Save       ? Kind::SaveFile
                       : kind == FileDialogKind::OpenMany ? Kind::OpenFiles
                                                          : Kind::OpenFile;
    const std::optional<Answer> a = take(fileQuestion(asked, request), AnswerKind::Paths);
    FileDialogAnswer answer;
    // Set before the failure check, so even a failed question returns the filter index that was
    // asked for.
    answer.FilterIndex = request.FilterIndex;
    if (!a)
        return answer;
    // mid(0, 1) keeps at most one path and yields an empty list for a cancelled dialog, where
    // first() would need a check.
    answer.Files = kind == FileDialogKind::OpenMany ? a->paths : a->paths.mid(0, 1);
    if (a->filterIndex > 0)
        answer.FilterIndex = a->filterIndex;
    return answer;
}

QString ScriptedDialogService::folder(const QString &caption, const QString &startFolder, QObject *)
{
    // The values are matched to the fields of Asked by position, so a field added or moved there
    // shifts them here and in color and inputText.
    const std::optional<Answer> a = take(Asked{Kind::Folder, caption, {}, MsgButtons::Ok, MsgIcon::None, 0, {}, false,
                                               startFolder, {}, {}, 0, {}},
                                         AnswerKind::Folder);
    return a && !a->paths.isEmpty() ? a->paths.first() : QString();
}

std::optional<quint32> ScriptedDialogService::color(const ColorDialogRequest &request)
{
    // The initial colour is logged in Text as hexadecimal digits without leading zeros: 0x00ff00
    // is recorded as "ff00".
    const std::optional<Answer> a = take(Asked{Kind::Color, request.Caption, QString::number(request.Initial, 16),
                                               MsgButtons::Ok, MsgIcon::None, 0, {}, false, {}, {}, {}, 0,
                                               request.CustomColors},
                                         AnswerKind::Color);
    return a ? a->color : std::nullopt;
}

std::optional<QString> ScriptedDialogService::inputText(const QString &caption, const QString &label,
                                                        const QString &initial, QObject *)
{
    // The label goes into Text and the initial text into FileName, which is where a test has to
    // look for them.
    const std::optional<Answer> a = take(Asked{Kind::InputText, caption, label, MsgButtons::Ok, MsgIcon::None, 0, {},
                                               false, {}, initial, {}, 0, {}},
                                         AnswerKind::Text);
    return a ? a->text : std::nullopt;
}

} // namespace kls
