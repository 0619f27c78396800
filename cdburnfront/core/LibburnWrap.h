#pragma once
// The burning library's function set as the front end calls it: drives,
// tracks, burn, eject, load and erase, with callbacks for idle time, abort,
// progress, phases and log lines. Over libburn: a burn or an erase runs on
// libburn's own thread while the calling thread watches it and calls the
// callbacks, so every callback runs on the thread that called the library.
// Every function returns an integer result; 0 means success unless told.

#include <cstdint>

extern "C" {

using TLibburnwCallback = int (*)(void *Owner);
using TLibburnwTextCallback = int (*)(void *Owner, const char *Text);
using TLibburnwIntCallback = int (*)(void *Owner, int32_t Value);
using TLibburnwBufferCallback = int (*)(void *Owner, char *Buffer);

// MessageFile names the messages' language: "libburn_de.txt" German, any other
// English (also the language of the CD-TEXT block). A burn word with both
// the simulate and the write bit simulates first and writes only after a
// simulation that went well; the major-phase callback names each pass.
int32_t libburnwInit(void *Owner, const char *MessageFile);
int32_t libburnwDone();
int32_t libburnwGetDeviceInfoCount();
// Returns the number of speeds written (x units), negative on failure.
int32_t libburnwGetDeviceInfo(int32_t Index, char *Name, int32_t NameSize, int32_t *Caps, int32_t *Speeds,
                           int32_t SpeedCapacity);
int32_t libburnwClearTracks();
int32_t libburnwAddTrack(const char *FileName, const char *Title, const char *Artist, int32_t PauseMs);
int32_t libburnwBurn(void *Owner, int32_t SpeedAndOptions, int32_t Index, const char *CDTitle, const char *CDArtist);
// Eject -1 ejects, 0 loads.
int32_t libburnwEjectLoad(int32_t Index, int32_t Eject);
// Full -1 or 0 (quick); Mode -1 only reports the expected seconds (-1 no
// disc, -2 erasing not supported, -3 unsuitable medium), 0 erases now.
int32_t libburnwEraseDisc(int32_t Index, int32_t Full, int32_t Mode);

int32_t libburnwSetIdleCallBack(TLibburnwCallback Callback);
int32_t libburnwSetAbortCallBack(TLibburnwCallback Callback);
int32_t libburnwSetEnableAbortCallBack(TLibburnwCallback Callback);
int32_t libburnwSetDisableAbortCallBack(TLibburnwCallback Callback);
int32_t libburnwSetLogLineCallBack(TLibburnwTextCallback Callback);
int32_t libburnwSetErrorLogCallBack(TLibburnwTextCallback Callback);
int32_t libburnwSetPhaseCallBack(TLibburnwTextCallback Callback);
int32_t libburnwSetMajorPhaseCallBack(TLibburnwIntCallback Callback);
int32_t libburnwSetProgressCallBack(TLibburnwIntCallback Callback);
int32_t libburnwSetSaveImageCallBack(TLibburnwBufferCallback Callback);
int32_t libburnwSetWaitForCDCallBack(TLibburnwTextCallback Callback);
int32_t libburnwSetCloseWaitForCDCallBack(TLibburnwCallback Callback);
int32_t libburnwSetQueryTrackAtOnceCallBack(TLibburnwCallback Callback);
}

// The major phases a burn reports through the major-phase callback: the
// pass that runs now.
enum : int32_t { libburnwMajorWriting = 0x01, libburnwMajorSimulating = 0x02 };

// Not part of the library's function set: the burning library's own lines
// (libburn's messages, "SEVERITY: text", English), for the log file; the
// log-line, error-log and phase callbacks carry the messages in the message
// file's language.
void libburnwSetLibraryLogCallBack(TLibburnwTextCallback Callback);

// Not part of the library's function set: the drive addresses the library
// uses instead of scanning the system's drives (libburn addresses such as
// "stdio:/path"); Addresses null scans again, an empty list gives no drive.
// Takes effect at the next count.
void libburnwSetDriveAddresses(const char *const *Addresses, int Count);

// Not part of the library's function set: with Refuse set, every start of
// the library fails as one that cannot reach the system's burning layer
// would (libburnwInit answers -1).
void libburnwRefuseStart(bool Refuse);

// The free sectors of the disc in the drive: what libburn finds writable
// (in 2048-byte blocks, the unit it counts a CD's capacity in); -1 when no
// disc is in or the drive cannot be used.
int libburnwGetFreeBlocks(int32_t Index);

// The options of a burn word: the speed in its low byte, then the bits.
struct TLibburnwBurnOptions {
    int Speed = 0;
    bool Simulate = false, Write = false, UnderrunProof = false, TrackAtOnce = false, CdText = false,
         SpeedTest = false, NoPause = false, NoEject = false;
};
TLibburnwBurnOptions libburnwDecodeBurnWord(int32_t SpeedAndOptions);

// The CD-TEXT packs (18 bytes each) a burn with this word, title and artist
// would write for the current tracks; empty when the word does not choose
// CD-TEXT or there are no tracks.
int libburnwCdTextPacks(int32_t SpeedAndOptions, const char *CDTitle, const char *CDArtist, unsigned char *Packs,
                     int Capacity);
