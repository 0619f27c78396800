#pragma once
// What makes the main window findable by other processes: it listens as
// window class "KlarisonicMainWindow" with this process's id and answers the
// messages other programs send to the main window. Peers of another user
// are refused by the inter-process layer.

#include <QObject>
#include <QString>

#include <functional>

namespace kls {
class IpcWindow;
}

class TKlsMainWindowLink : public QObject {
public:
    static const QString WindowClass; // "KlarisonicMainWindow"
    // Another instance asks for the hash of this instance's current folder.
    static constexpr quint32 WM_INSTANCEHASH = 0x471;
    // Ends the program at once.
    static constexpr quint32 WM_HALT = 0x2B0F;
    // Tag of remote-control commands sent as copy-data: the bytes "klsr"
    // read as a little-endian number.
    static constexpr quint64 RemoteControlTag = 0x72736C6B;

    explicit TKlsMainWindowLink(QObject *Owner = nullptr);
    ~TKlsMainWindowLink() override;

    // Listens as "KlarisonicMainWindow.<pid>"; false when that fails (the
    // program then runs without being found).
    bool Listen();
    QString SocketPath() const;
    QString ErrorText() const;

    // The main window's handlers; unassigned ones answer 0.
    std::function<qint64()> OnInstanceHash;
    std::function<void()> OnHalt;
    // A remote-control command (the text as sent); the result goes back to
    // the sender.
    std::function<qint64(const QByteArray &Command)> OnRemoteCommand;

private:
    kls::IpcWindow *m_window;
};
