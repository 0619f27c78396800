#pragma once
// The dialog service of the program: real Qt message boxes and dialogs.

#include "platform/core/DialogService.h"

#include <functional>

namespace kls {

class QtDialogService : public DialogService {
public:
    MessageBoxAnswer messageBox(const MessageBoxRequest &request) override;
    QString openFileName(const FileDialogRequest &request) override;
    QStringList openFileNames(const FileDialogRequest &request) override;
    QString saveFileName(const FileDialogRequest &request) override;
    // Runs the request's own dialog when it has one.
    FileDialogAnswer fileDialog(FileDialogKind kind, const FileDialogRequest &request) override;
    QString folder(const QString &caption, const QString &startFolder, QObject *owner) override;
    using DialogService::color;
    std::optional<quint32> color(const ColorDialogRequest &request) override;
    std::optional<QString> inputText(const QString &caption, const QString &label, const QString &initial,
                                     QObject *owner) override;
    // Runs the request's own dialog when it has one.
    std::optional<QString> inputText(const InputTextRequest &request) override;
};

// Installs the Qt dialogs for the whole process (a program calls this once,
// after creating its QApplication).
void InstallQtDialogService();

// The program's language for the message boxes' buttons and for Qt's own
// texts in the dialogs (0 German, else English as Qt labels them); asked at
// every box and dialog, so a change applies at once.
void setMessageBoxLanguage(std::function<int()> language);


} // namespace kls
