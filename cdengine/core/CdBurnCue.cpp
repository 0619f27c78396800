/*
 * Walks the tracks once and writes eight-byte cue entries while a running frame position moves on
 * by each pause and each track's length. An entry takes the position as it stands, so it has to be
 * added before the position passes what it describes.
 */
#include "cdengine/core/CdBurnCue.h"

#include "cdengine/core/SCSIUtils.h"
#include "cdengine/core/CdBurnTrack.h"

#include <cmath>

TCDBurnCue::TCDBurnCue(const TCDBurnAudioTracks &Tracks) { Build(Tracks); }

void TCDBurnCue::Build(const TCDBurnAudioTracks &Tracks)
{
    FPosition = 0;
    FCount = 0;
    AddLeadIn();
    for (int i = 0; i < Tracks.Count(); ++i)
        AddTrack(i + 1, *Tracks.Get(i));
    AddLeadOut();
}

void TCDBurnCue::Add(uint8_t CtlAdr, uint8_t Tno, uint8_t Index, uint8_t DataForm)
{
    // 99 tracks with pauses need 1 + 2 * 99 + 1 = 200 entries; whatever exceeds the array is
    // dropped.
    if (FCount >= MaxEntries)
        return;
    uint8_t *e = FEntries + 8 * FCount++;
    const TMsf msf = LbaToMsf(FPosition);
    e[0] = CtlAdr;
    e[1] = Tno;
    e[2] = Index;
    e[3] = DataForm;
    e[4] = 0;
    e[5] = uint8_t(msf.Minutes);
    e[6] = uint8_t(msf.Seconds);
    e[7] = uint8_t(msf.Frames);
}

void TCDBurnCue::AddLeadIn() { Add(0x01, 0x00, 0x00, 0x01); }

void TCDBurnCue::AddTrack(int Number, const TCDBurnAudioTrack &Track)
{
    // Track 1 always has its two-second pregap.
    AddPause(Number, Number == 1 ? 2000 : Track.Pause());
    Add(0x01, uint8_t(Number), 0x01, 0x00);
    // Rounded to whole frames, 75 a second: 1010 ms gives 75.75, so 76.
    FPosition += int(std::lrint(Track.LengthMs() * 75 / 1000.0));
}

void TCDBurnCue::AddPause(int Number, int Ms)
{
    if (Ms <= 0)
        return;
    Add(0x01, uint8_t(Number), 0x00, 0x00);
    FPosition += int(std::lrint(Ms * 75 / 1000.0));
}

void TCDBurnCue::AddLeadOut()
{
    // Right behind the last track's audio: the disc holds the list and no
    // silence more.
    Add(0x01, 0xAA, 0x01, 0x01);
}
