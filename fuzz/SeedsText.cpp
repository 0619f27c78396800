// Seeds of the harnesses of text input: ini files, text resources, command
// lines, remote commands and the frames that carry them, replies of stream
// servers.

#include "FuzzSeeds.h"

#include "platform/ipc/IpcFrame.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <random>

namespace klsfuzz {

namespace {

// Ini files with what real ones hold: comments, duplicate sections and keys,
// keys before any section, lines without "=", blanks around names and
// values, CR LF line ends, a byte-order mark, Latin-1 and binary bytes.
void iniSeeds(const SeedFolder &Out)
{
    Out.add(QStringLiteral("settings.ini"),
            "[Install]\nVersion=650\n\n[Flags]\nUndo=1\nStartupWarning=0\n\n[Audio]\nDriverMode=0\n"
            "PlayBits=16\n\n[MDI]\n00=10,20,640,480\n01=30,40,640,480\n\n[FileHistory]\n1=/home/a/b.wav\n");
    Out.add(QStringLiteral("odd.ini"),
            "orphan=before any section\r\n; a comment\r\n[Flags]\r\n  Undo =  10  \r\nundo=99\r\n;Redo=1\r\n"
            "just some words\r\n=no name\r\nEmpty=\r\nArtist=M\xFCller\r\nJunk=a\x01\x02\xFF\xFE" "b\r\n"
            "[ Window ]\r\nMaximized=1\r\n[flags]\r\nUndo=5\r\nHidden=only in the second block\r\n[Broken\r\n"
            "Equation=a=b\r\n");
    Out.add(QStringLiteral("bom.ini"), "\xEF\xBB\xBF[\xC3\x84nderung]\nSchl\xC3\xBCssel=Wert \xE2\x82\xAC\n[]\n=\n[a]b]\nk=v\n");
    Out.add(QStringLiteral("mixed.ini"), "[A]\r\nx=1\n[B]\ry=2\r\r\n[a]\nX=3\n\n\n[C]\nz\n");
}

// Text resources: every .txr of the source tree and a hand-made one with
// escapes, comments, versions and missing texts.
void txrSeeds(const SeedFolder &Out)
{
    QDirIterator it(QString::fromUtf8(SourceDir), {QStringLiteral("*.txr")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file.contains(QLatin1String("/build")))
            continue;
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            Out.add(QFileInfo(file).fileName(), f.readAll().left(4096));
    }
    Out.add(QStringLiteral("escapes.txr"),
            "##VERSION\n1.0\n#REM a comment\nwith lines\n#Key1\nErste\\nZeile\\t\\065\\255\nFirst\\nline\n"
            "#key1\nduplicate\ntwin\n#Missing\n{1\n{2 later\n#\nnameless\n   \n#REMARK\nnot a comment\nx\n#Last");
}

// The write-behind ini harness reads operations from its input, so any
// bytes will do: a few streams of pseudo-random ones.
void cacheIniSeeds(const SeedFolder &Out)
{
    std::minstd_rand rng(7);
    for (int i = 0; i < 12; ++i) {
        QByteArray ops(64 + 48 * i, '\0');
        for (char &c : ops)
            c = char(rng());
        Out.add(QStringLiteral("ops%1").arg(i), ops);
    }
}

void cmdlineSeeds(const SeedFolder &Out)
{
    // Arguments separated by NUL bytes, as the harness splits them.
    Out.add(QStringLiteral("switches"), bytes("-h\0/nosplash\0file.wav\0/tmp/x.wav\0\0-Q"));
    Out.add(QStringLiteral("files"), bytes("a b.wav\0\xC3\xA4.mp3\0-\0/\0//"));
}

void remoteSeeds(const SeedFolder &Out)
{
    Out.add(QStringLiteral("seek"), "seek 1:30.250");
    Out.add(QStringLiteral("quoted"), "load \"/home/Me/My Song.wav\" 2");
    Out.add(QStringLiteral("trailing"), "  play   \"x\" ");
    Out.add(QStringLiteral("many"), "cmd 1 2 3 4 5 6 7 8 9 10 11");
    Out.add(QStringLiteral("debug"), "@status -2147483648 2147483647 100:05 1:75 \"unterminated");
    Out.add(QStringLiteral("bytes"), bytes("mark\x01\xff\x1f" "a\0b"));
}

// Frames as peers send them: whole, cut short, two in a row, and headers
// that are wrong in one field each.
void ipcFrameSeeds(const SeedFolder &Out)
{
    using kls::IpcFrameKind;
    const QByteArray command = kls::EncodeRequest({IpcFrameKind::CopyData, 0x72736C6B, 0, 0, "EDIT SELECT 0:01 88199"});
    const QByteArray message = kls::EncodeRequest({IpcFrameKind::Send, 0x471, 1, -1, {}});
    Out.add(QStringLiteral("command"), command);
    Out.add(QStringLiteral("message"), message);
    Out.add(QStringLiteral("post"), kls::EncodeRequest({IpcFrameKind::Post, 0x2B0F, 0, 0, {}}));
    Out.add(QStringLiteral("two"), message + command);
    Out.add(QStringLiteral("short"), command.chopped(5));
    Out.add(QStringLiteral("header"), command.first(kls::IpcHeaderSize));
    QByteArray length = command;
    length[0] = char(length[0] + 1);
    Out.add(QStringLiteral("length"), length);
    QByteArray kind = message;
    kind[4] = 9;
    Out.add(QStringLiteral("kind"), kind);
    QByteArray bytesOnMessage = message + "x";
    bytesOnMessage[0] = char(bytesOnMessage[0] + 1);
    bytesOnMessage[32] = 1;
    Out.add(QStringLiteral("bytes-on-message"), bytesOnMessage);
}

// Replies of stream servers: HTTP with a length, chunked with a trailer, an
// ICY server with metadata blocks, a redirect, and heads broken one way each.
void httpSeeds(const SeedFolder &Out)
{
    Out.add(QStringLiteral("length"), "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 10\r\n\r\n0123456789tail");
    Out.add(QStringLiteral("chunked"), "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                       "5\r\nhello\r\na;ext=1\r\n0123456789\r\n0\r\nX-Trailer: 1\r\n\r\n");
    const QByteArray meta = "StreamTitle='Artist - Title';StreamUrl='';";
    QByteArray block(1, char((meta.size() + 15) / 16));
    block += meta + QByteArray(16 * int(uchar(block[0])) - meta.size(), '\0');
    Out.add(QStringLiteral("icy"), "ICY 200 OK\r\nicy-name: Radio\r\nicy-metaint: 8\r\ncontent-type: audio/mpeg\r\n\r\n"
                                   "AAAAAAAA" + block + "BBBBBBBB" + QByteArray(1, '\0') + "CCCC");
    Out.add(QStringLiteral("redirect"), "HTTP/1.0 302 Found\r\nLocation: http://example.invalid/stream\r\n\r\n");
    Out.add(QStringLiteral("plain"), "HTTP/1.0 200 OK\nContent-Type: audio/aacp\n\nbody without length");
    Out.add(QStringLiteral("bad-status"), "HTTP/1.1 2x0 OK\r\n\r\n");
    Out.add(QStringLiteral("bad-field"), "HTTP/1.1 200 OK\r\nno colon here\r\n\r\n");
    Out.add(QStringLiteral("bad-chunk"), "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n");
    Out.add(QStringLiteral("bad-metaint"), "ICY 200 OK\r\nicy-metaint: -4\r\n\r\nabc");
}

} // namespace

void writeTextSeeds(const QString &Root)
{
    iniSeeds(SeedFolder(Root, "ini"));
    cacheIniSeeds(SeedFolder(Root, "cache_ini"));
    txrSeeds(SeedFolder(Root, "txr"));
    cmdlineSeeds(SeedFolder(Root, "cmdline"));
    remoteSeeds(SeedFolder(Root, "remote"));
    ipcFrameSeeds(SeedFolder(Root, "ipc_frame"));
    httpSeeds(SeedFolder(Root, "http"));
}

} // namespace klsfuzz
