#pragma once
// The dialog service while no user is present to answer (a command sent by
// another program is at work): a box that only informs, with an OK button
// alone, is written to standard error and answered OK without being shown,
// since its news reaches the sender as a result code; a failing disk's
// Abort/Retry/Ignore box likewise, answered Abort, so the work stops and
// says it failed instead of waiting. Other questions and file, folder,
// colour and text dialogs go on to the service it wraps: their callers
// decide the answer for an absent user before asking.

#include "platform/core/DialogService.h"

#include <QStringList>

namespace kls {

class UnattendedDialogService : public DialogService {
public:
    explicit UnattendedDialogService(DialogService &wrapped) : m_wrapped(wrapped) {}

    // The boxes answered unseen, as "caption: text".
    const QStringList &skipped() const { return m_skipped; }

    MessageBoxAnswer messageBox(const MessageBoxRequest &request) override;
    QString openFileName(const FileDialogRequest &request) override { return m_wrapped.openFileName(request); }
    QStringList openFileNames(const FileDialogRequest &request) override { return m_wrapped.openFileNames(request); }
    QString saveFileName(const FileDialogRequest &request) override { return m_wrapped.saveFileName(request); }
    FileDialogAnswer fileDialog(FileDialogKind kind, const FileDialogRequest &request) override
    {
        return m_wrapped.fileDialog(kind, request);
    }
    QString folder(const QString &caption, const QString &startFolder, QObject *owner) override
    {
        return m_wrapped.folder(caption, startFolder, owner);
    }
    using DialogService::color;
    std::optional<quint32> color(const ColorDialogRequest &request) override { return m_wrapped.color(request); }
    std::optional<QString> inputText(const QString &caption, const QString &label, const QString &initial,
                                     QObject *owner) override
    {
        return m_wrapped.inputText(caption, label, initial, owner);
    }

private:
    DialogService &m_wrapped;
    QStringList m_skipped;
};

} // namespace kls
