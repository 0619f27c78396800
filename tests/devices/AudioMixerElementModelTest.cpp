// The strips of a mixer destination over the in-process virtual mixer: their
// order, mute switches, recording selector items and captions, the lamp, and
// the fader and balance of volume values, against hand-worked figures.
#include "devices/core/AudioMixer.h"
#include "devices/core/AudioMixerElementModel.h"
#include "platform/alsamixer/VirtualMixer.h"

#include <gtest/gtest.h>

namespace {

using namespace kls::mixer;
using VM = VirtualMixerBackend;

VM::Control control(uint32_t Id, uint32_t Type, const std::string &Name, int32_t Max = 65535, int Items = 0,
                    std::vector<std::string> Texts = {})
{
    VM::Control c;
    c.Info = {Id, Type, 0, Max, Items, Name, Name};
    c.Texts = std::move(Texts);
    return c;
}

VM::Line line(uint32_t Id, const std::string &Name, std::vector<VM::Control> Controls, int Channels = 2)
{
    VM::Line l;
    l.Info.LineId = Id;
    l.Info.Channels = Channels;
    l.Info.Name = Name;
    l.Info.ShortName = Name.substr(0, 8);
    l.Controls = std::move(Controls);
    return l;
}

// Playback: a master with volume, bass and two mutes; a wave line; a line
// with a mute and an on/off switch but no level; a line with a level and an
// on/off switch. Recording: a multiplexer of
// "Line In" and "CD Audio" over the lines "CD Audio Player", "Mic" and "Line In".
VM::Device card()
{
    VM::Destination play;
    play.Own = line(100, "Master", {control(1, CT_VOLUME, "Master Volume"), control(2, CT_BASS, "Bass", 100),
                                    control(3, CT_MUTE, "Mute A", 1), control(4, CT_MUTE, "Mute B", 1)});
    play.Own.Info.TargetType = TARGET_WAVEOUT;
    play.Sources = {line(101, "Wave", {control(5, CT_VOLUME, "wave"), control(6, CT_MUTE, "Mute", 1)}),
                    line(102, "Beep", {control(7, CT_MUTE, "Mute", 1), control(15, CT_ONOFF, "Beep Boost", 1)}, 1),
                    line(103, "Phone", {control(8, CT_VOLUME, "Handset Level"), control(9, CT_ONOFF, "Boost", 1)})};
    VM::Destination rec;
    rec.Own = line(200, "Capture", {control(10, CT_MUX, "Input Source", 1, 2, {"Line In", "CD Audio"})});
    rec.Own.Info.TargetType = TARGET_WAVEIN;
    rec.Sources = {line(201, "CD Audio Player", {control(11, CT_VOLUME, "CD Audio Player Volume")}),
                   line(202, "Mic", {control(12, CT_VOLUME, "Mic"), control(13, CT_MUTE, "Mute", 1)}),
                   line(203, "Line In", {control(14, CT_VOLUME, "Line In  \t")})};
    VM::Device d;
    d.Name = "Strip Card";
    d.Destinations = {play, rec};
    return d;
}

class MixerElements : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SelectMixerBackend("virtual"));
        VM::Instance().SetDevices({card()});
        ASSERT_TRUE(mixer.Open());
    }
    void TearDown() override { SelectMixerBackend("alsa"); }

    std::vector<TAudioMixerElementDef> strips(int Destination, bool RecordSide)
    {
        return MixerElementsOf(*mixer.GetDestination(Destination), RecordSide);
    }
    static uint32_t id(const TAudioMixerControl *C) { return C ? C->ControlID() : 0; }

    TAudioMixer mixer;
};

TEST_F(MixerElements, PlaybackStripsTheirMutesExtrasAndCaptions)
{
    const auto e = strips(0, false);
    struct Want {
        uint32_t Volume, Mute;
        bool Extra;
        const char *Caption;
    };
    // Levels in line order (the destination's own first), then a strip for
    // the line that has a mute switch and no level. The extra button goes to
    // the level strips of a line with switches, before the mute-only strips
    // are made: those have none.
    const std::vector<Want> want = {
        {1, 4, false, "Master - Volume"}, // the last of two mutes; the rest of a name that begins with the line's
        {2, 0, false, "Master - Bass"},   // bass and treble have no mute
        {5, 6, false, "Wave"},            // the same name in another case
        {8, 0, true, "Phone - Handset Level"},
        {0, 7, false, "Beep"},
    };
    ASSERT_EQ(e.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].Caption);
        EXPECT_EQ(id(e[i].Volume), want[i].Volume);
        EXPECT_EQ(id(e[i].Mute), want[i].Mute);
        EXPECT_EQ(e[i].Extra, want[i].Extra);
        EXPECT_EQ(e[i].Select, nullptr);
        EXPECT_EQ(MixerElementCaption(e[i]), QString::fromLatin1(want[i].Caption));
    }
}

TEST_F(MixerElements, RecordStripsFindTheirSelectorItemByTheLineName)
{
    const auto e = strips(1, true);
    ASSERT_EQ(e.size(), 3u) << "with a selector, lines without a level get no strip";
    EXPECT_EQ(id(e[0].Select), 10u);
    EXPECT_EQ(e[0].SelectItem, 1) << "CD Audio begins CD Audio Player";
    EXPECT_EQ(e[1].Select, nullptr) << "nothing begins Mic";
    EXPECT_EQ(e[2].SelectItem, 0);
    EXPECT_EQ(MixerElementCaption(e[0]), "CD Audio Player - Volume");
    EXPECT_EQ(MixerElementCaption(e[2]), "Line In") << "blanks and tabs after the line name are no rest";

    // The multiplexer on its first item: Line In is lit.
    VM::Instance().SetStoredValues(10, {1, 0});
    mixer.FindControlByID(10)->Refresh();
    EXPECT_TRUE(MixerElementOn(e[2]));
    EXPECT_FALSE(MixerElementOn(e[0]));
    EXPECT_TRUE(MixerElementSetOn(e[0], true));
    EXPECT_EQ(VM::Instance().Values(10), (std::vector<int32_t> {0, 1}));
    EXPECT_FALSE(MixerElementOn(e[2]));
    // A multiplexer keeps one source: switching the lit one off does nothing.
    EXPECT_TRUE(MixerElementSetOn(e[0], false));
    EXPECT_EQ(VM::Instance().Values(10), (std::vector<int32_t> {0, 1}));
    // A mute switch is written inverted.
    EXPECT_FALSE(MixerElementSetOn(e[1], false));
    EXPECT_EQ(VM::Instance().Values(13), std::vector<int32_t> {1});
    EXPECT_TRUE(MixerElementSetOn(e[1], true));
}

TEST(MixerFader, StereoAndMonoValuesAgainstHandWorkedFigures)
{
    const int32_t M = 65535;
    struct Case {
        int32_t Left, Right;
        bool Stereo;
        int Fader, Balance; // Balance 7 marks "kept as it was"
    };
    const Case cases[] = {
        {65535, 32767, true, 100, -50}, // 100 x (32767 / 65535 - 1) = -50.0008
        {32767, 65535, true, 100, 50},
        {16384, 16384, true, 25, 0},
        {0, 0, true, 0, 7},
        {0, 6554, true, 10, 100},
        {32768, 0, false, 50, 7},
    };
    for (const Case &c : cases) {
        int fader = -1, balance = 7;
        MixerLevelToFader(c.Left, c.Right, M, c.Stereo, fader, balance);
        EXPECT_EQ(fader, c.Fader) << c.Left << " " << c.Right;
        EXPECT_EQ(balance, c.Balance) << c.Left << " " << c.Right;
    }

    int32_t l = 0, r = 0;
    MixerFaderToLevel(50, 40, true, M, l, r);
    EXPECT_EQ(l, 19660) << "0.3 x 65535 = 19660.5, halves to even";
    EXPECT_EQ(r, 32768) << "0.5 x 65535 = 32767.5";
    MixerFaderToLevel(80, -25, true, 100, l, r);
    EXPECT_EQ(l, 80);
    EXPECT_EQ(r, 60);
    MixerFaderToLevel(80, -25, false, 100, l, r);
    EXPECT_EQ(l, 80);
    EXPECT_EQ(r, 80);
    MixerFaderToLevel(150, 0, true, 100, l, r);
    EXPECT_EQ(l, 100) << "limited to the maximum";
}

} // namespace
