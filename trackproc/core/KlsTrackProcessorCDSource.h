#pragma once
// An audio CD as a session's recording: the text a session file keeps under
// SampleFile ("cdrom:" + drive|frames|volume in percent|title), the disc
// opened from it, and a wave store opened over the disc, which reads it as
// it goes.

#include <QString>

#include <cstdint>
#include <memory>

class TWavLoad;
class TWavLoadScsiCD;
class TWavTmp;

struct TTrackProcessorCDSource {
    QString Drive;
    int64_t Frames = 0;
    int Volume = 100; // percent
    QString Title;
};

// False for a text that is no CD source or names no length or volume
// (frames 1 or more, volume above 0); the title may hold "|".
bool ParseCDAudioSource(const QString &Text, TTrackProcessorCDSource &Source);
QString CDAudioSourceText(const TTrackProcessorCDSource &Source);
// The source of a store that reads an audio CD through the track
// processor's loader wrapper (as a CD import or a CD session opens it);
// false for any other store.
bool CDAudioSourceOfStore(const TWavTmp &Store, const QString &Title, TTrackProcessorCDSource &Source);

// The disc of Source in its drive at its volume; nullptr when the drive
// cannot be opened, or (WrongDisc) when its disc has another length.
std::unique_ptr<TWavLoadScsiCD> OpenCDAudioDisc(const TTrackProcessorCDSource &Source, bool &WrongDisc);
// Opens Store over Disc, which the store then owns; false (Disc freed, the
// store empty) when it cannot.
bool OpenStoreOverCDAudio(TWavTmp &Store, std::unique_ptr<TWavLoadScsiCD> Disc);
