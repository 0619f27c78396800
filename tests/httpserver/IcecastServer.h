#pragma once
// A real Icecast 2 server for the stream tests: the Debian icecast2 program
// started on a free loopback port with a configuration generated in a folder
// of its own, and stopped with the object. Its mount points are fed by
// ffmpeg as a station's source program feeds them (in real time, looped), or
// by a small source of the test's own that announces its bit rate as some
// source programs do. Titles are set as source programs set them, through
// the server's metadata command.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class QProcess;

namespace klstest {

class IcecastServer {
public:
    static constexpr const char *SourcePassword = "klssource";

    // Starts the server; Running() tells whether it takes connections.
    IcecastServer();
    ~IcecastServer();
    IcecastServer(const IcecastServer &) = delete;
    IcecastServer &operator=(const IcecastServer &) = delete;

    bool Running() const { return FPort != 0; }
    // What the server and its sources printed (for a failure message).
    QString Log() const;
    quint16 Port() const { return FPort; }
    // "http://127.0.0.1:<port>" + Mount
    QString Url(const QByteArray &Mount) const;

    // ffmpeg sends Mp3File to Mount in real time, again and again, as the
    // station Name. True once the server serves the mount. As the first
    // source, a server that stops answering is started once more on another
    // port (Url and Port then name it).
    bool StartFfmpegSource(const QByteArray &Mount, const QString &Mp3File, const QString &Name);
    // The test's own source: Mp3 to Mount at BytesPerSecond, again and
    // again, with the extra head lines Headers ("ice-bitrate: 128\r\n…").
    bool StartPacedSource(const QByteArray &Mount, const QByteArray &Mp3, int BytesPerSecond,
                          const QByteArray &Headers);
    // Sets the song title the server puts into the stream of Mount.
    bool SetTitle(const QByteArray &Mount, const QString &Title);
    // The reply head a listener gets from Mount (with Icy-MetaData: 1 when
    // Metadata); empty when there is none.
    QByteArray ListenerHead(const QByteArray &Mount, bool Metadata) const;

private:
    // A server on a free port; false when none would start.
    bool StartOnFreePort();
    bool Start(quint16 Port);
    bool StartFfmpegSourceOnce(const QByteArray &Mount, const QString &Mp3File, const QString &Name);
    bool WaitForMount(const QByteArray &Mount) const;
    // Whether the server answering at Port is the one started here.
    bool OwnServerAt(quint16 Port);

    QTemporaryDir FDir;
    std::unique_ptr<QProcess> FServer;
    std::vector<std::unique_ptr<QProcess>> FSources;
    struct Paced;
    std::vector<std::unique_ptr<Paced>> FPaced;
    quint16 FPort = 0;
    mutable QByteArray FLog;
};

} // namespace klstest
