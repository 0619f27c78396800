#pragma once
// The running burner's ear for other programs: it listens under the
// burner's window class (only processes of the same user get through) and
// turns the two remote messages into calls. A command line ("KCDB") and a
// list to load ("KCDL", when a handler is given) are answered with the
// handler's result; any other tag with 0. The user message is answered
// with this process's id, which stands for the application window.

#include <QObject>
#include <QString>

#include <functional>

namespace kls {
class IpcWindow;
}

class TCDBurnRemote : public QObject {
public:
    explicit TCDBurnRemote(QObject *Owner = nullptr);
    ~TCDBurnRemote() override;

    // False when the class's socket cannot be made (ErrorText says why).
    bool Listen(const QString &WindowClass);
    QString ErrorText() const;

    std::function<qint64(const QString &CommandLine)> OnCommandLine;
    std::function<qint64(const QString &ListFile)> OnLoadList;

private:
    kls::IpcWindow *FWindow;
};
