// The streamer from the main window's Tools menu: the command is there and
// ends the streamer that carries this program's link id; one without the id
// is not taken for this program's.
#include "MainFormFixture.h"

#include "streamer/core/KlarisonicStreamerLink.h"

#include <QAction>
#include <QTest>

namespace {

using namespace mainformtest;

class StreamerCommands : public MainFormTest {};

TEST_F(StreamerCommands, ToolsCommandEndsTheStreamerOfThisProgram)
{
    start();
    QAction *item = form->Item("MnuToolsStreamer");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());

    struct Streamer {
        TKlarisonicStreamerLink Link;
        int Closes = 0;
        explicit Streamer(int64_t Id) : Link(Id)
        {
            Link.OnClose = [this](TKlarisonicStreamerLink::TMessage &) { ++Closes; };
        }
    };
    Streamer plain(0);
    item->trigger();
    QTest::qWait(100);
    EXPECT_EQ(plain.Closes, 0) << "a streamer without this program's id is not ended";

    Streamer own(form->StreamerLinkId());
    item->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return own.Closes == 1; }, 10000));
    EXPECT_EQ(plain.Closes, 0);
}

} // namespace
