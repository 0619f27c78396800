// The mixer tree over the in-process virtual mixer: topology, values, list
// controls, per-device settings and change notifications.
#include "support/DeviceWait.h"
#include "devices/core/AudioMixer.h"
#include "platform/alsamixer/VirtualMixer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using devicetest::waitFor;

using namespace kls::mixer;
using VM = VirtualMixerBackend;

// Builds a control whose two names come from its id. Items and texts matter for list controls such
// as the multiplexer; the others leave them at their defaults.
VM::Control control(uint32_t id, uint32_t type, int32_t min, int32_t max, int items = 0,
                    std::vector<std::string> texts = {})
{
    VM::Control c;
    c.Info.ControlId = id;
    c.Info.Type = type;
    c.Info.Minimum = min;
    c.Info.Maximum = max;
    c.Info.Items = items;
    c.Info.Name = c.Info.ShortName = "c" + std::to_string(id);
    c.Texts = std::move(texts);
    return c;
}

// Builds a line that holds its controls in the given order. Source lines pass 0 as target, since
// the type that counts is that of the destination's own line.
VM::Line line(uint32_t id, int channels, uint32_t target, std::vector<VM::Control> controls)
{
    VM::Line l;
    l.Info.LineId = id;
    l.Info.Channels = channels;
    l.Info.TargetType = target;
    l.Info.Name = l.Info.ShortName = "line" + std::to_string(id);
    l.Controls = std::move(controls);
    return l;
}

// A card: destination 0 of undefined type (playback by default), destination 1
// the recording one with a four-item multiplexer; a second card with both.
std::vector<VM::Device> topology()
{
    VM::Device card;
    card.Name = "Virtual Card";
    VM::Destination play;
    play.Own = line(100, 2, TARGET_UNDEFINED, {control(1, CT_VOLUME, 0, 65535), control(2, CT_MUTE, 0, 1)});
    VM::Control bass = control(4, CT_BASS, 0, 100);
    bass.FailMultiChannelRead = true;
    play.Sources = {line(101, 2, 0, {control(3, CT_VOLUME, 0, 65535), bass}),
                    line(102, 1, 0, {control(5, CT_SIGNEDMETER, -32768, 32767), control(6, 0x50030077, 0, 10)})};
    VM::Destination rec;
    // Range 0 to 1 with four items: each item is a switch of its own, and the value count follows
    // the items and not the two channels.
    rec.Own = line(200, 2, TARGET_WAVEIN, {control(7, CT_MUX, 0, 1, 4, {"Mic", "Line", "CD", "Mix"})});
    rec.Sources = {line(201, 2, 0, {control(8, CT_VOLUME, 0, 31)})};
    card.Destinations = {play, rec};

    VM::Device second;
    second.Name = "Second Card";
    VM::Destination out, in;
    out.Own = line(300, 2, TARGET_WAVEOUT, {});
    in.Own = line(400, 2, TARGET_WAVEIN, {});
    // Three destinations, the outer two alike, so that index 2 is a valid playback choice that
    // differs from the default 0.
    second.Destinations = {out, in, out};
    return {card, second};
}

// Puts the virtual mixer with fresh devices under each test. It opens no mixer itself, because
// some tests must set the settings file or the device number before opening.
class Mixer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SelectMixerBackend("virtual"));
        VM::Instance().SetDevices(topology());
    }
    // The chosen backend is shared by the whole program, so it is set back for the tests that run
    // afterwards.
    void TearDown() override { SelectMixerBackend("alsa"); }
};

TEST_F(Mixer, TreeTypesAndTheStandInPlaybackDestination)
{
    TAudioMixer m;
    ASSERT_TRUE(m.Open());
    EXPECT_NE(m.Handle(), 0u);
    EXPECT_EQ(m.Count(), 2u);
    EXPECT_EQ(m.DialogTitle(), QStringLiteral("Virtual Card"));
    EXPECT_EQ(m.DestinationPlayIndex(), 0) << "the undefined destination serves playback";
    // The device reports an undefined type here; the mixer itself presents the destination as a
    // playback one.
    EXPECT_EQ(m.GetDestination(0)->TargetType(), uint32_t(TARGET_WAVEOUT));
    EXPECT_EQ(m.DestinationRecordIndex(), 1);
    // The destination's own line comes first at index 0, followed by its two sources.
    ASSERT_EQ(m.GetDestination(0)->GetLineCount(), 3);
    EXPECT_EQ(m.GetDestination(0)->GetLine(0)->LineID(), 100u);
    EXPECT_EQ(m.GetDestination(5), nullptr);
    EXPECT_EQ(m.GetDestination(0)->GetLine(9), nullptr);

    TAudioMixerControl *mute = m.FindControlByID(2);
    ASSERT_TRUE(mute);
    EXPECT_EQ(mute->ControlClass(), mccBool);
    EXPECT_EQ(mute->Channels(), 1) << "switches are one channel";
    EXPECT_TRUE(mute->IsDestinationLine());
    // A type number the mixer does not know gives mctNone, yet the control stays in the tree and
    // still has a class.
    EXPECT_EQ(m.FindControlByID(6)->ControlType(), mctNone);
    EXPECT_EQ(m.FindControlByID(6)->ControlClass(), mccFader);
    EXPECT_EQ(MixerControlTypeName(m.FindControlByID(7)->ControlType()), QStringLiteral("mctMux"));
    EXPECT_EQ(MixerControlClassName(99), QStringLiteral("unknown"));

    // FindControl counts within one line; DestFilter picks own or source lines.
    EXPECT_EQ(m.FindControl(mctVolume, -1, -1)->ControlID(), 1u);
    EXPECT_EQ(m.FindControl(mctVolume, 0, 0)->ControlID(), 3u);
    // The card has volumes on three lines, but no line has two, so asking for the second finds
    // nothing.
    EXPECT_EQ(m.FindControl(mctVolume, 1, -1), nullptr);
    EXPECT_EQ(m.FindLineByID(201)->GetControl(0)->ControlID(), 8u);

    // The bass of a stereo line whose per-channel read fails is one channel.
    TAudioMixerControl *bass = m.FindControlByID(4);
    EXPECT_EQ(bass->Channels(), 1);
    EXPECT_FALSE(bass->Stereo());
    // The failed per-channel read was a probe and must not stay behind as the control's error.
    EXPECT_EQ(bass->LastError(), 0);
    // The volume of the same line keeps its two values: the fallback belongs to the control, not
    // to the line.
    EXPECT_EQ(m.FindControlByID(3)->ValueCount(), 2);

    m.Close();
    EXPECT_EQ(m.Handle(), 0u);
    // After closing, the lookups find nothing, so pointers taken from the tree earlier are not
    // used again here.
    EXPECT_EQ(m.FindControlByID(2), nullptr);
}

TEST_F(Mixer, ValuesSignedAndMultiplexer)
{
    TAudioMixer m;
    ASSERT_TRUE(m.Open());
    TAudioMixerControl *vol = m.FindControlByID(3);
    vol->SetValues(1000, 2000);
    EXPECT_EQ(VM::Instance().Values(3), (std::vector<int32_t>{1000, 2000}));
    // The count of device writes is compared around three calls: the same pair, the same single
    // value, and index 7 of a control with two values.
    const int writes = VM::Instance().Writes();
    vol->SetValues(1000, 2000);
    vol->SetValue(0, 1000);
    vol->SetValue(7, 5);
    EXPECT_EQ(VM::Instance().Writes(), writes) << "unchanged or out of range writes nothing";
    EXPECT_EQ(vol->GetValue(7), 0);

    // Changes the device's value without telling the mixer, so Refresh is needed to see it. 0xFFFF
    // lies above the maximum of 32767 and is read as a signed 16-bit number, which is -1.
    VM::Instance().SetStoredValues(5, {0xFFFF});
    TAudioMixerControl *meter = m.FindControlByID(5);
    meter->Refresh();
    EXPECT_TRUE(meter->Signed());
    EXPECT_EQ(meter->GetValue(0), -1);

    TAudioMixerControl *mux = m.FindControlByID(7);
    ASSERT_EQ(mux->ValueCount(), 4);
    EXPECT_EQ(mux->GetItemText(2), QStringLiteral("CD"));
    // Index 4 is one past the last of the four items and gives an empty text.
    EXPECT_EQ(mux->GetItemText(4), QString());
    mux->SetValue(0, 1);
    // Choosing item 3 also clears item 0, so exactly one item is left on.
    mux->SetValue(3, 1);
    EXPECT_EQ(VM::Instance().Values(7), (std::vector<int32_t>{0, 0, 0, 1}));
    mux->SetValue(3, 0);
    EXPECT_EQ(mux->GetValue(3), 1) << "the selected item stays selected";
    EXPECT_EQ(VM::Instance().Values(7), (std::vector<int32_t>{0, 0, 0, 1}));
}

TEST_F(Mixer, PerDeviceSettings)
{
    klstest::TempFolder tmp;
    const QString ini = tmp.file(QStringLiteral("mixer.ini"));
    // Each row holds the file's text, then the playback and recording index and the flags expected
    // after opening. An empty file shows the defaults 0, 1 and -1. In the last row the section and
    // keys are in lower case and still count, and they swap the two roles against the
    // destinations' own types.
    struct Case {
        const char *text;
        int play, record, playFlags;
    } cases[] = {
        {"", 0, 1, -1},
        {"[AudioMixer0]\nPlayChannel=1\nRecordChannel=1\n", 0, 1, -1},   // shared: ignored
        {"[AudioMixer0]\nPlayChannel=5\nRecordChannel=-1\nPlayFlags=6\n", 0, -1, 6}, // beyond: ignored; -1 taken
        {"[audiomixer0]\nplaychannel=1\nrecordchannel=0\n", 1, 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(klstest::writeAll(ini, QByteArray(c.text)));
        TAudioMixer m;
        // The settings are applied while opening, so the file has to be named before that.
        m.ConfigFile = ini;
        ASSERT_TRUE(m.Open());
        EXPECT_EQ(m.DestinationPlayIndex(), c.play);
        EXPECT_EQ(m.DestinationRecordIndex(), c.record);
        EXPECT_EQ(m.PlayFlags, c.playFlags);
    }
    // The file still holds the last row's section for device 0 with playback index 1. Reading back
    // 2 below therefore shows that device 1 has settings of its own.
    TAudioMixer m;
    m.ConfigFile = ini;
    m.SetDevNr(1);
    ASSERT_TRUE(m.Open());
    m.SetDestinationPlayIndex(2);
    m.RecordFlags = 3;
    // The second mixer is opened after this call and learns the values from the file.
    m.WriteConfig();
    TAudioMixer again;
    again.ConfigFile = ini;
    again.SetDevNr(1);
    ASSERT_TRUE(again.Open());
    EXPECT_EQ(again.DestinationPlayIndex(), 2);
    EXPECT_EQ(again.RecordFlags, 3);
}

// Stands for a window that is told about control changes: it keeps each such event for the test to
// look at and leaves other events to QObject.
class Receiver : public QObject {
public:
    QList<TAudioMixerChangeEvent> got;
    bool event(QEvent *e) override
    {
        if (e->type() == TAudioMixerChangeEvent::EventType()) {
            // Keeps a copy, because Qt deletes a posted event once it has been delivered.
            got.append(*static_cast<TAudioMixerChangeEvent *>(e));
            return true;
        }
        return QObject::event(e);
    }
};

TEST_F(Mixer, ChangeNotifications)
{
    TAudioMixer m;
    ASSERT_TRUE(m.Open());
    int controlEvents = 0, lineEvents = 0, changes = 0;
    // Adds 1 for control 3 and 0 for others, so unrelated notifications do not disturb the count.
    m.OnControlChanged = [&](TAudioMixerControl *c) { controlEvents += c->ControlID() == 3; };
    m.OnLineChanged = [&](TAudioMixerLine *l) { lineEvents += l->LineID() == 101; };
    TAudioMixerControl *vol = m.FindControlByID(3);
    vol->OnChange = [&](TAudioMixerControl *) { ++changes; };
    Receiver r;
    auto *dead = new Receiver;
    vol->AddNotifyWindow(&r);
    // Adding the same receiver twice must still bring one event per change.
    vol->AddNotifyWindow(&r);
    vol->AddNotifyWindow(dead);
    // Deleted while still registered: the notifications below must pass over it.
    delete dead;

    // Another mixer's handle: ignored.
    m.MixerMessage(MM_MIXM_CONTROL_CHANGE, m.Handle() + 1000, 3);
    EXPECT_EQ(controlEvents, 0);

    // From the device, on whatever thread: handled on ours after a re-read.
    VM::Instance().SetStoredValues(3, {77, 88});
    // The notification comes from a second thread, and the join makes sure it has been given
    // before the waiting starts. The handlers run later, on the test's own thread.
    std::thread([] { VM::Instance().Notify(false, 3); }).join();
    ASSERT_TRUE(waitFor([&] { return controlEvents == 1; }));
    // The event carries no value; 88 shows that the control was read again before the handler ran.
    EXPECT_EQ(vol->GetValue(1), 88);
    ASSERT_TRUE(waitFor([&] { return r.got.size() == 1; }));
    EXPECT_EQ(r.got[0].Message, MM_MIXM_CONTROL_CHANGE);
    // The second parameter is the id of the changed control, and the first is the handle of the
    // mixer it belongs to.
    EXPECT_EQ(r.got[0].Param2, 3);
    EXPECT_EQ(r.got[0].Param1, m.Handle());

    VM::Instance().Notify(true, 101);
    ASSERT_TRUE(waitFor([&] { return lineEvents == 1; }));
    // One change came from the control's notification and one from the line's. The second is
    // reported although the stored values stayed the same.
    EXPECT_EQ(changes, 2) << "a line change re-reads every control of the line";
}

TEST_F(Mixer, DeviceChangesAndMissingDevices)
{
    TAudioMixer m;
    int changed = 0;
    m.OnChangeDevice = [&] { ++changed; };
    ASSERT_TRUE(m.Open());
    // The new device is open as soon as this returns, as the title shows; the announcement follows
    // later.
    m.ChangeDevice(1);
    EXPECT_EQ(m.DialogTitle(), QStringLiteral("Second Card"));
    EXPECT_EQ(changed, 0) << "announced from the event loop";
    ASSERT_TRUE(waitFor([&] { return changed == 1; }));
    EXPECT_EQ(m.DestinationPlayIndex(), 0);

    m.SetDevNr(0);
    EXPECT_TRUE(m.Enabled()) << "an open mixer reopens on the new device";
    EXPECT_EQ(m.DialogTitle(), QStringLiteral("Virtual Card"));
    m.SetDevNr(7);
    // A device number that does not exist leaves the mixer closed; it does not stay on the
    // previous card.
    EXPECT_FALSE(m.Enabled());

    VM::Instance().SetDevices({});
    TAudioMixer none;
    EXPECT_FALSE(none.Open());
    EXPECT_EQ(none.Handle(), 0u);
    // Without devices a failed opening leaves a zero handle and index -1, which stands for no
    // destination.
    EXPECT_EQ(none.DestinationPlayIndex(), -1);
}

} // namespace
