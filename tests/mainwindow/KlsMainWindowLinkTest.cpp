// The main window's link to other processes: found under its class with the
// process id, answers the instance hash, halts, and hands remote-control
// data to the main window.
#include "KlsStartFixture.h"

#include "foundation/core/config/KlsStrLib.h"
#include "mainwindow/forms/KlsMainWindowLink.h"
#include "mainwindow/forms/KlsStart.h"
#include "platform/ipc/IpcClient.h"

#include <QDir>

#include <unistd.h>

using KlsMainWindowLinkTest = KlsStartFixture;

TEST_F(KlsMainWindowLinkTest, IsFoundAndAnswersWhatOtherProcessesAsk)
{
    TKlsMainWindowLink link;
    ASSERT_TRUE(link.Listen()) << link.ErrorText().toStdString();
    const QString path = link.SocketPath();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/KlarisonicMainWindow.%1").arg(::getpid())));
    EXPECT_EQ(kls::FindIpcWindows("KlarisonicMainWindow"), QStringList {path});

    // Unassigned handlers answer 0.
    EXPECT_EQ(kls::IpcSendMessage(path, 0x471, 0, 0), 0);
    EXPECT_EQ(kls::IpcSendCopyData(path, 0x72736C6B, "PLAY"), 0);

    int halts = 0;
    QByteArray command;
    link.OnInstanceHash = [] { return qint64(26499); };
    link.OnHalt = [&halts] { ++halts; };
    link.OnRemoteCommand = [&command](const QByteArray &Bytes) -> qint64 {
        command = Bytes;
        return 100;
    };
    EXPECT_EQ(kls::IpcSendMessage(path, 1137, 0, 0), 26499);
    EXPECT_EQ(kls::IpcSendMessage(path, 11023, 0, 0), 0);
    EXPECT_EQ(halts, 1);
    // Remote control is copy-data tagged with the bytes "klsr".
    quint64 tag = 0;
    std::memcpy(&tag, "klsr", 4);
    EXPECT_EQ(kls::IpcSendCopyData(path, tag, "seek 1:30.250"), 100);
    EXPECT_EQ(command, "seek 1:30.250");
    EXPECT_EQ(kls::IpcSendCopyData(path, tag + 1, "PLAY"), 0) << "other tags are not remote control";
    EXPECT_EQ(command, "seek 1:30.250");
    // No other message reaches the main window.
    EXPECT_EQ(kls::IpcSendMessage(path, 0x464, 0, 0), 0);
    EXPECT_EQ(halts, 1);
}

TEST_F(KlsMainWindowLinkTest, TheStartCheckFindsARunningMainWindowInTheSameFolder)
{
    TKlsMainWindowLink link;
    ASSERT_TRUE(link.Listen());
    link.OnInstanceHash = [] { return qint64(TextHash(QDir::currentPath().toLower())); };
    klstest::ScriptedDialogs dialogs;
    dialogs.answer(kls::MsgResult::Abort);
    TKlsStart::CheckSingleInstance();
    EXPECT_EQ(haltedWith, 1);
}
