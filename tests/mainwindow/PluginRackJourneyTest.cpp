// The plug-in rack while a file plays, on the real program: a private X
// server with openbox and a private PulseAudio server whose sink's monitor
// is recorded by parec. Space plays a tone; Tools > Plug-ins opens the rack,
// the same menu switches its plug-in on and off again. What the sink heard
// runs on without a gap from the first sound to the last switch (a restart
// of the playback would silence it while the device starts again).
#include "ProgramJourney.h"

#include "SinkCapture.h"
#include "fixtures/PrivateServers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <cstdlib>
#include <cstring>

namespace {

using namespace mainformtest;

constexpr int Rate = 44100;

class PluginRackJourney : public ProgramJourney {
protected:
    void SetUp() override
    {
        ProgramJourney::SetUp();
        Prefix = QStringLiteral("plugin-rack-journey");
    }
    void TearDown() override
    {
        stopCapture();
        ProgramJourney::TearDown();
    }

    bool startCapture() { return capture.Start(dir.file(QStringLiteral("heard.raw"))); }
    void stopCapture() { capture.Stop(); }
    // The left channel heard so far.
    std::vector<int16_t> heard() const { return SinkCapture::Left(dir.file(QStringLiteral("heard.raw"))); }
    // The first frame from which the sink plays a sound; -1 while it is silent.
    qsizetype firstSound(const std::vector<int16_t> &Left) const
    {
        for (size_t i = 0; i < Left.size(); ++i)
            if (std::abs(int(Left[i])) > 3000)
                return qsizetype(i);
        return -1;
    }

    fixturetest::PrivatePulseServer server{dir.file(QStringLiteral("s")) + QStringLiteral("/")};
    SinkCapture capture;
};

TEST_F(PluginRackJourney, OpeningTheRackAndSwitchingAPlugInWhilePlayingLeavesNoGap)
{
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("s"))));
    ASSERT_TRUE(server.Start());
    writeSetUpIni();
    // 997 Hz, the plug-in (the RIAA curve of the program folder) leaves it
    // about as loud as it is.
    const QString take = makeTake(QStringLiteral("tone.wav"), 30, 997);
    start({QStringLiteral("-E"), take});
    const WindowId main = waitForMainWindow();
    ASSERT_NE(main, 0u) << said();
    ASSERT_TRUE(startCapture());

    ASSERT_TRUE(x.Key(main, {QStringLiteral("space")}));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000 && firstSound(heard()) < 0)
        QTest::qWait(100);
    ASSERT_GE(firstSound(heard()), 0) << "nothing plays\n" << said();
    QTest::qWait(1000);

    // Tools > Plug-ins opens the rack and lists its plug-in first.
    ASSERT_TRUE(x.Key(main, {QStringLiteral("alt+t"), QStringLiteral("p")}));
    QTest::qWait(1500);
    shot(0, QStringLiteral("1-rack-open"));
    ASSERT_TRUE(x.Key(main, {QStringLiteral("Return")}));
    QTest::qWait(1500);
    shot(0, QStringLiteral("2-plug-in-on"));
    ASSERT_TRUE(x.Key(main, {QStringLiteral("alt+t"), QStringLiteral("p"), QStringLiteral("Return")}));
    QTest::qWait(1500);
    shot(0, QStringLiteral("3-plug-in-off"));
    // What played after the last switch reached the sink too.
    QTest::qWait(500);
    stopCapture();
    ASSERT_TRUE(x.Key(main, {QStringLiteral("space")}));

    const std::vector<int16_t> left = heard();
    const qsizetype from = firstSound(left);
    ASSERT_GE(from, 0);
    ASSERT_GT(qsizetype(left.size()) - from, 5 * Rate) << "the capture ended early";
    // The longest stretch without a loud sample, in milliseconds: a 997 Hz
    // tone has one every half millisecond.
    qsizetype quiet = 0, longest = 0, at = -1;
    for (size_t i = size_t(from); i < left.size(); ++i) {
        quiet = std::abs(int(left[i])) > 3000 ? 0 : quiet + 1;
        if (quiet > longest) {
            longest = quiet;
            at = qsizetype(i) - quiet + 1;
        }
    }
    EXPECT_LT(longest * 1000 / Rate, 20) << "a gap of " << longest * 1000 / Rate << " ms at "
                                         << (at - from) * 1000 / Rate << " ms after the first sound\n"
                                         << said();
}

} // namespace
