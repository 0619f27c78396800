/*
 * Builds the two fixed sound cards the mixer tests run on and swaps the virtual mixer in and out
 * around them. Small helpers fill in controls and lines, the card list nests them into
 * destinations and devices, and the guard object installs that list when constructed. Control ids
 * are unique across both cards, because tests read and write stored values by id alone.
 */
#include "MixerTestCard.h"

namespace mixertest {

using namespace kls::mixer;

namespace {

VM::Control control(uint32_t Id, uint32_t Type, const std::string &Name, int32_t Max = 65535, int Items = 0,
                    std::vector<std::string> Texts = {})
{
    VM::Control c;
    c.Info = {Id, Type, 0, Max, Items, Name.substr(0, 15), Name};
    c.Texts = std::move(Texts);
    return c;
}

VM::Line line(uint32_t Id, const std::string &Name, std::vector<VM::Control> Controls, int Channels = 2)
{
    VM::Line l;
    l.Info.LineId = Id;
    l.Info.Channels = Channels;
    l.Info.Name = Name;
    // Cuts the short name to eight characters, so "CD Audio Player" becomes "CD Audio", the same
    // text as its item in the recording multiplexer.
    l.Info.ShortName = Name.substr(0, 8);
    l.Controls = std::move(Controls);
    return l;
}

} // namespace

std::vector<VM::Device> Cards()
{
    VM::Destination play;
    play.Own = line(100, "Master Out", {control(1, CT_VOLUME, "Master Out Volume"), control(2, CT_MUTE, "Mute", 1)});
    play.Own.Info.TargetType = TARGET_WAVEOUT;
    play.Sources = {line(101, "Wave", {control(3, CT_VOLUME, "Wave Volume"), control(4, CT_MUTE, "Mute", 1)}),
                    line(102, "Phone",
                         {control(5, CT_VOLUME, "Phone"), control(6, CT_ONOFF, "Boost", 1),
                          control(7, CT_SINGLESELECT, "Mode", 1, 2, {"Near", "Far"})},
                         1)};
    VM::Destination rec;
    // The items stand in another order than the sources below: "Line In" is item 0 but the third
    // source, so a source's position cannot serve as its item index.
    rec.Own = line(200, "Recording", {control(10, CT_MUX, "Input Source", 2, 3, {"Line In", "CD Audio", "Mic"})});
    rec.Own.Info.TargetType = TARGET_WAVEIN;
    rec.Sources = {line(201, "CD Audio Player", {control(11, CT_VOLUME, "CD Audio Player Volume")}),
                   line(202, "Mic", {control(12, CT_VOLUME, "Mic Boost Level"), control(13, CT_MUTE, "Mute", 1)}),
                   line(203, "Line In", {control(14, CT_VOLUME, "Line In Volume")})};
    VM::Device card;
    card.Name = "Test Card";
    card.Destinations = {play, rec};

    VM::Destination speakers;
    speakers.Own = line(300, "Speakers", {control(20, CT_VOLUME, "Speakers")});
    speakers.Own.Info.TargetType = TARGET_WAVEOUT;
    VM::Device second;
    second.Name = "Second Card";
    second.Destinations = {speakers};
    return {card, second};
}

VirtualCards::VirtualCards()
{
    SelectMixerBackend("virtual");
    VM::Instance().SetDevices(Cards());
}

VirtualCards::~VirtualCards()
{
    // Selects "alsa" outright instead of restoring an earlier choice, so nested guards would not
    // work.
    SelectMixerBackend("alsa");
}

} // namespace mixertest
