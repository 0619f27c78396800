#pragma once
// The burning library's function set as the front end calls it: drives,
// tracks, burn, eject, load and erase, with callbacks for idle time, abort,
// progress, phases and log lines. Over libburn: a burn or an erase runs on
// libburn's own thread while the calling thread watches it and calls the
// callbacks, so every callback runs on the thread that called the library.
// Every function returns an integer result; 0 means success unless told.

#include <cstdint>

extern "C" {

using TNerowCallback = int (*)(void *Owner);
using TNerowTextCallback = int (*)(void *Owner, const char *Text);
using TNerowIntCallback = int (*)(void *Owner, int32_t Value);
using TNerowBufferCallback = int (*)(void *Owner, char *Buffer);

// MessageFile names the messages' language: "nerodeu.txt" German, any other
// English (also the language of the CD-TEXT block). A burn word with both
// the simulate and the write bit simulates first and writes only after a
// simulation that went well; the major-phase callback names each pass.
int32_t nerowInit(void *Owner, const char *MessageFile);
int32_t nerowDone();
int32_t nerowGetDeviceInfoCount();
// Returns the number of speeds written (x units), negative on failure.
int32_t nerowGetDeviceInfo(int32_t Index, char *Name, int32_t NameSize, int32_t *Caps, int32_t *Speeds,
                           int32_t SpeedCapacity);
int32_t nerowClearTracks();
int32_t nerowAddTrack(const char *FileName, const char *Title, const char *Artist, int32_t PauseMs);
int32_t nerowBurn(void *Owner, int32_t SpeedAndOptions, int32_t Index, const char *CDTitle, const char *CDArtist);
// Eject -1 ejects, 0 loads.
int32_t nerowEjectLoad(int32_t Index, int32_t Eject);
// Full -1 or 0 (quick); Mode -1 only reports the expected seconds (-1 no
// disc, -2 erasing not supported, -3 unsuitable medium), 0 erases now.
int32_t nerowEraseDisc(int32_t Index, int32_t Full, int32_t Mode);

int32_t nerowSetIdleCallBack(TNerowCallback Callback);
int32_t nerowSetAbortCallBack(TNerowCallback Callback);
int32_t nerowSetEnableAbortCallBack(TNerowCallback Callback);
int32_t nerowSetDisableAbortCallBack(TNerowCallback Callback);
int32_t nerowSetLogLineCallBack(TNerowTextCallback Callback);
int32_t nerowSetErrorLogCallBack(TNerowTextCallback Callback);
int32_t nerowSetPhaseCallBack(TNerowTextCallback Callback);
int32_t nerowSetMajorPhaseCallBack(TNerowIntCallback Callback);
int32_t nerowSetProgressCallBack(TNerowIntCallback Callback);
int32_t nerowSetSaveImageCallBack(TNerowBufferCallback Callback);
int32_t nerowSetWaitForCDCallBack(TNerowTextCallback Callback);
int32_t nerowSetCloseWaitForCDCallBack(TNerowCallback Callback);
int32_t nerowSetQueryTrackAtOnceCallBack(TNerowCallback Callback);
}

// The major phases a burn reports through the major-phase callback: the
// pass that runs now.
enum : int32_t { nerowMajorWriting = 0x01, nerowMajorSimulating = 0x02 };

// Not part of the library's function set: the burning library's own lines
// (libburn's messages, "SEVERITY: text", English), for the log file; the
// log-line, error-log and phase callbacks carry the messages in the message
// file's language.
void nerowSetLibraryLogCallBack(TNerowTextCallback Callback);

// Not part of the library's function set: the drive addresses the library
// uses instead of scanning the system's drives (libburn addresses such as
// "stdio:/path"); Addresses null scans again, an empty list gives no drive.
// Takes effect at the next count.
void nerowSetDriveAddresses(const char *const *Addresses, int Count);

// The free sectors of the disc in the drive: what libburn finds writable
// (in 2048-byte blocks, the unit it counts a CD's capacity in); -1 when no
// disc is in or the drive cannot be used.
int nerowGetFreeBlocks(int32_t Index);

// The options of a burn word: the speed in its low byte, then the bits.
struct TNerowBurnOptions {
    int Speed = 0;
    bool Simulate = false, Write = false, UnderrunProof = false, TrackAtOnce = false, CdText = false,
         SpeedTest = false, NoPause = false, NoEject = false;
};
TNerowBurnOptions nerowDecodeBurnWord(int32_t SpeedAndOptions);

// The CD-TEXT packs (18 bytes each) a burn with this word, title and artist
// would write for the current tracks; empty when the word does not choose
// CD-TEXT or there are no tracks.
int nerowCdTextPacks(int32_t SpeedAndOptions, const char *CDTitle, const char *CDArtist, unsigned char *Packs,
                     int Capacity);
