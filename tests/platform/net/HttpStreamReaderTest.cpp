// The stream reader program against the loopback server: what it writes
// into its three files, and how it ends for servers that misbehave.

#include "HttpTestServer.h"

#include "support/TestPaths.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

using klstest::HttpRoute;
using klstest::HttpTestServer;
using klstest::TempFolder;

namespace {

struct FetchResult {
    int ExitCode = -1;
    QString Error;
    QByteArray Data;
    bool DataExists = false;
    bool Finished = false;
    QByteArray Size; // the size file's bytes; empty when there is none
    bool SizeExists = false;
};

// Runs the reader on Url with files in Folder; TimeoutMs shortens its wait
// for a silent server.
FetchResult Fetch(const QString &Url, const TempFolder &Folder, int TimeoutMs = 0)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (TimeoutMs > 0)
        env.insert("KLS_HTTP_STREAM_TIMEOUT_MS", QString::number(TimeoutMs));
    p.setProcessEnvironment(env);
    const QString data = Folder.file("s.tmp"), finish = Folder.file("sfinish~.tmp"), size = Folder.file("ssize~.tmp");
    for (const QString &f : {data, finish, size})
        QFile::remove(f);
    p.start(klstest::paths::StreamReader, {Url, data, finish, size});
    FetchResult r;
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.Error = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    r.DataExists = QFileInfo::exists(data);
    r.Data = klstest::readAll(data);
    r.Finished = QFileInfo::exists(finish);
    r.SizeExists = QFileInfo::exists(size);
    r.Size = klstest::readAll(size);
    return r;
}

QByteArray Audio(int Bytes)
{
    QByteArray out(Bytes, 0);
    for (int i = 0; i < Bytes; ++i)
        out[i] = char((i * 131 + i / 251) & 0xFF);
    return out;
}

} // namespace

// Every way a server frames a whole stream ends with the audio bytes alone
// in the data file and the finish file made; the size file holds the length
// where the server named it.
TEST(HttpStreamReader, FetchesWholeStreams)
{
    const QByteArray audio = Audio(70001);
    HttpTestServer server;
    HttpRoute growing = HttpRoute::Ok(audio);
    growing.Piece = 4096;
    growing.IntervalMs = 5;
    server.Route("/growing.mp3", growing);
    server.Route("/nolength", HttpRoute::Ok(audio, "audio/mpeg", false));
    server.Route("/untyped", HttpRoute::Ok(audio, "", true));
    HttpRoute chunked;
    chunked.Head = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int at = 0; at < audio.size(); at += 9000)
        chunked.Body += QByteArray::number(int(std::min<qsizetype>(9000, audio.size() - at)), 16) + "\r\n" +
                        audio.mid(at, 9000) + "\r\n";
    chunked.Body += "0\r\n\r\n";
    chunked.Piece = 1000;
    chunked.IntervalMs = 1;
    server.Route("/chunked", chunked);
    HttpRoute icy = HttpRoute::Icy(audio, 8192, "Band - Song");
    icy.Piece = 3000;
    icy.IntervalMs = 2;
    server.Route("/icy", icy);
    server.Route("/moved", HttpRoute::Redirect("/growing.mp3"));
    server.Route("/moved-away", HttpRoute::Redirect(server.Url("/moved").toLatin1(), 307));

    struct Case {
        const char *Path;
        bool Sized;
    };
    const Case cases[] = {{"/growing.mp3", true}, {"/nolength", false}, {"/untyped", true},
                          {"/chunked", false},    {"/icy", false},      {"/moved-away", true}};
    TempFolder folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Path);
        const FetchResult r = Fetch(server.Url(c.Path), folder);
        EXPECT_EQ(r.ExitCode, 0) << r.Error.toStdString();
        EXPECT_TRUE(r.Finished);
        EXPECT_TRUE(r.Data == audio) << r.Data.size();
        EXPECT_EQ(r.SizeExists, c.Sized);
        if (c.Sized) {
            EXPECT_EQ(r.Size, "70001\n");
        }
    }
}

// Servers that misbehave end the fetch with a reason and without the finish
// file; what arrived before stays in the data file.
TEST(HttpStreamReader, MisbehavingServersEndTheFetchWithAReason)
{
    const QByteArray audio = Audio(50000);
    HttpTestServer server;
    server.Route("/loop", HttpRoute::Redirect("/loop"));
    server.Route("/to-file", HttpRoute::Redirect("file:///etc/passwd"));
    server.Route("/page", HttpRoute::Ok("<html>no stream</html>", "text/html"));
    HttpRoute endless;
    endless.EndlessHead = true;
    endless.IntervalMs = 1;
    server.Route("/endless-head", endless);
    HttpRoute early = HttpRoute::Ok(audio);
    early.CloseAfter = 20000;
    server.Route("/early", early);
    HttpRoute stall = HttpRoute::Ok(audio);
    stall.StallAfter = 12000;
    server.Route("/stall", stall);
    HttpRoute notHttp;
    notHttp.Head = "SSH-2.0-OpenSSH_9.2\r\n\r\n";
    server.Route("/ssh", notHttp);
    HttpRoute badChunks;
    badChunks.Head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    badChunks.Body = "10\r\n" + audio.left(16) + "\r\nnonsense\r\n";
    server.Route("/bad-chunks", badChunks);

    struct Case {
        const char *Path;
        const char *Reason;
        int Received; // bytes in the data file
    };
    const Case cases[] = {
        {"/loop", "redirected more than 5 times", 0},
        {"/to-file", "not fetched", 0},
        {"/page", "text/html, not audio", 0},
        {"/endless-head", "longer than 65536", 0},
        {"/early", "closed after 20000 of 50000", 20000},
        {"/stall", "sent nothing for 0.3 seconds", 12000},
        {"/ssh", "not HTTP", 0},
        {"/bad-chunks", "malformed chunk size", 16},
        {"/missing", "answered 404", 0},
    };
    TempFolder folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Path);
        const FetchResult r = Fetch(server.Url(c.Path), folder, 300);
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_TRUE(r.Error.contains(c.Reason)) << r.Error.toStdString();
        EXPECT_FALSE(r.Finished);
        EXPECT_TRUE(r.Data == audio.left(c.Received)) << r.Data.size();
    }
    EXPECT_EQ(server.Requests().size(), 6 + 8); // the loop was asked six times
}

// Addresses other than http and https, and files that exist already, are
// refused before anything is fetched; an address reaches the server as it
// was given, one argument, never read by a shell.
TEST(HttpStreamReader, RefusesWhatItMustNotFetchOrWrite)
{
    HttpTestServer server;
    server.Route("/a%20b;c$(touch%20x)&d'e", HttpRoute::Ok("audio"));
    TempFolder folder;
    for (const QString &url : {QString("file:///etc/passwd"), QString("ftp://127.0.0.1/x"), QString("/etc/passwd"),
                               QString("http://"), server.Url("/x\r\nX-Injected: 1"), QString("javascript:alert(1)")}) {
        SCOPED_TRACE(url.toStdString());
        const FetchResult r = Fetch(url, folder);
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_FALSE(r.DataExists);
    }
    EXPECT_TRUE(server.Requests().isEmpty());

    const FetchResult r = Fetch(server.Url("/a%20b;c$(touch%20x)&d'e"), folder);
    EXPECT_EQ(r.ExitCode, 0) << r.Error.toStdString();
    EXPECT_EQ(r.Data, "audio");
    ASSERT_EQ(server.Requests().size(), 1);
    EXPECT_TRUE(server.Requests()[0].startsWith("GET /a%20b;c$(touch%20x)&d'e HTTP/1.0\r\n"));
    EXPECT_TRUE(server.Requests()[0].contains(QString("\r\nHost: 127.0.0.1:%1\r\n").arg(server.Port()).toLatin1()));

    // A data file that is there already is not written to.
    QProcess p;
    klstest::writeAll(folder.file("taken.tmp"), "keep me");
    p.start(klstest::paths::StreamReader, {server.Url("/a%20b;c$(touch%20x)&d'e"), folder.file("taken.tmp"),
                                folder.file("f.tmp"), folder.file("z.tmp")});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_EQ(klstest::readAll(folder.file("taken.tmp")), "keep me");
}

// A reader whose parent ends (the main program crashed or was killed) does
// not fetch an endless stream on its own into the temporary folder.
TEST(HttpStreamReader, EndsWithTheProgramThatStartedIt)
{
    HttpTestServer server;
    HttpRoute endless = HttpRoute::Ok(Audio(16384), "audio/mpeg", false);
    endless.Repeat = true;
    endless.Piece = 4096;
    endless.IntervalMs = 20;
    server.Route("/radio", endless);
    TempFolder folder;
    const QString data = folder.file("r.tmp");
    // A shell stands for the main program: it starts the reader, tells its
    // process id and ends once the reader is fetching (a busy machine may
    // take seconds to start it; a minute at most).
    QProcess parent;
    parent.start("sh", {"-c",
                        "\"$0\" \"$@\" & echo $!; i=0; "
                        "while [ ! -s \"$2\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done",
                        klstest::paths::StreamReader, server.Url("/radio"), data, folder.file("rfinish~.tmp"),
                        folder.file("rsize~.tmp")});
    ASSERT_TRUE(parent.waitForFinished(120000));
    bool ok = false;
    const pid_t reader = pid_t(parent.readAllStandardOutput().trimmed().toLongLong(&ok));
    ASSERT_TRUE(ok && reader > 0);
    bool ended = false;
    // However long a busy machine takes over it (the reader's end is what
    // counts, not how quickly it comes).
    for (int i = 0; i < 1200 && !ended; ++i) {
        QThread::msleep(50);
        ended = ::kill(reader, 0) != 0;
    }
    if (!ended)
        ::kill(reader, SIGKILL);
    EXPECT_TRUE(ended) << "the reader still runs after its parent ended";
    EXPECT_GT(QFileInfo(data).size(), 0) << "it was fetching";
}
