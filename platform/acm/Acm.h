#pragma once
// The audio compression layer: drivers that convert between a compressed
// wave format and 16-bit PCM, offered through the calls the RIFF readers and
// writers and the save dialog make. Streams, sizes and conversion follow the
// usual compression-manager rules: a stream converts whole blocks, reports
// how many source bytes it used and how many it produced, and starts afresh
// when asked to.
//
// Drivers: PCM (8/16-bit), CCITT A-law and u-law, IMA ADPCM, MS ADPCM and
// GSM 6.10, each in both directions. Strings are 8-bit.

#include "platform/acm/WaveFormat.h"

#include <cstdint>
#include <functional>

using MMRESULT = uint32_t;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT ACMERR_NOTPOSSIBLE = 512;
constexpr MMRESULT ACMERR_BUSY = 513;
constexpr MMRESULT ACMERR_UNPREPARED = 514;

// acmStreamOpen
constexpr uint32_t ACM_STREAMOPENF_QUERY = 0x00000001;
constexpr uint32_t ACM_STREAMOPENF_NONREALTIME = 0x00000004;
// acmStreamSize
constexpr uint32_t ACM_STREAMSIZEF_SOURCE = 0x00000000;
constexpr uint32_t ACM_STREAMSIZEF_DESTINATION = 0x00000001;
// acmStreamConvert
constexpr uint32_t ACM_STREAMCONVERTF_BLOCKALIGN = 0x00000004;
constexpr uint32_t ACM_STREAMCONVERTF_START = 0x00000010;
constexpr uint32_t ACM_STREAMCONVERTF_END = 0x00000020;
// ACMSTREAMHEADER.fdwStatus
constexpr uint32_t ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
constexpr uint32_t ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;
// acmFormatDetails
constexpr uint32_t ACM_FORMATDETAILSF_INDEX = 0x00000000;
constexpr uint32_t ACM_FORMATDETAILSF_FORMAT = 0x00000001;
// acmFormatTagDetails
constexpr uint32_t ACM_FORMATTAGDETAILSF_INDEX = 0x00000000;
constexpr uint32_t ACM_FORMATTAGDETAILSF_FORMATTAG = 0x00000001;
// acmFormatEnum
constexpr uint32_t ACM_FORMATENUMF_WFORMATTAG = 0x00010000;
constexpr uint32_t ACM_FORMATENUMF_NCHANNELS = 0x00020000;
constexpr uint32_t ACM_FORMATENUMF_NSAMPLESPERSEC = 0x00040000;
constexpr uint32_t ACM_FORMATENUMF_WBITSPERSAMPLE = 0x00080000;
constexpr uint32_t ACM_FORMATENUMF_CONVERT = 0x00100000;
constexpr uint32_t ACM_FORMATENUMF_SUGGEST = 0x00200000;
constexpr uint32_t ACM_FORMATENUMF_HARDWARE = 0x00400000;
constexpr uint32_t ACM_FORMATENUMF_INPUT = 0x00800000;
constexpr uint32_t ACM_FORMATENUMF_OUTPUT = 0x01000000;
// ACMDRIVERDETAILS.fdwSupport
constexpr uint32_t ACMDRIVERDETAILS_SUPPORTF_CODEC = 0x00000001;
constexpr uint32_t ACMDRIVERDETAILS_SUPPORTF_CONVERTER = 0x00000002;

// The manufacturer and product ids of the PCM converter, by which lists tell
// its plain PCM formats from those other drivers would repeat.
constexpr uint16_t ACM_MID_PCM_CONVERTER = 1;
constexpr uint16_t ACM_PID_PCM_CONVERTER = 38;

struct ACMDRIVERDETAILS {
    uint32_t cbStruct;
    uint32_t fccType;
    uint32_t fccComp;
    uint16_t wMid;
    uint16_t wPid;
    uint32_t vdwACM;
    uint32_t vdwDriver;
    uint32_t fdwSupport;
    uint32_t cFormatTags;
    uint32_t cFilterTags;
    const void *hicon; // no driver has an icon
    char szShortName[32];
    char szLongName[128];
    char szCopyright[80];
    char szLicensing[128];
    char szFeatures[512];
};

struct ACMFORMATTAGDETAILS {
    uint32_t cbStruct;
    uint32_t dwFormatTagIndex;
    uint32_t dwFormatTag;
    uint32_t cbFormatSize;
    uint32_t fdwSupport;
    uint32_t cStandardFormats;
    char szFormatTag[48];
};

struct ACMFORMATDETAILS {
    uint32_t cbStruct;
    uint32_t dwFormatIndex;
    uint32_t dwFormatTag;
    uint32_t fdwSupport;
    WAVEFORMATEX *pwfx; // in: the format asked for; out: the format found
    uint32_t cbwfx;     // room at pwfx
    char szFormat[128];
};

struct ACMSTREAMHEADER {
    uint32_t cbStruct;
    uint32_t fdwStatus;
    uintptr_t dwUser;
    uint8_t *pbSrc;
    uint32_t cbSrcLength;
    uint32_t cbSrcLengthUsed;
    uintptr_t dwSrcUser;
    uint8_t *pbDst;
    uint32_t cbDstLength;
    uint32_t cbDstLengthUsed;
    uintptr_t dwDstUser;
    uint32_t dwReservedDriver[10]; // the prepared lengths
};

struct TAcmDriverEntry;
struct TAcmDriverHandle;
struct TAcmStream;
using HACMDRIVERID = TAcmDriverEntry *;
using HACMDRIVER = TAcmDriverHandle *;
using HACMSTREAM = TAcmStream *;

// Return false to stop an enumeration.
using TAcmDriverEnumCallback = std::function<bool(HACMDRIVERID Driver, uint32_t Support)>;
using TAcmFormatEnumCallback = std::function<bool(HACMDRIVERID Driver, ACMFORMATDETAILS *Details, uint32_t Support)>;

MMRESULT acmDriverEnum(const TAcmDriverEnumCallback &Callback, uint32_t Flags);
MMRESULT acmDriverDetails(HACMDRIVERID Driver, ACMDRIVERDETAILS *Details, uint32_t Flags);
MMRESULT acmDriverOpen(HACMDRIVER *Handle, HACMDRIVERID Driver, uint32_t Flags);
MMRESULT acmDriverClose(HACMDRIVER Handle, uint32_t Flags);
// The driver behind an open driver or stream.
MMRESULT acmDriverID(HACMDRIVER Handle, HACMDRIVERID *Driver, uint32_t Flags);
MMRESULT acmDriverID(HACMSTREAM Stream, HACMDRIVERID *Driver, uint32_t Flags);

// Handle nullptr: every driver.
MMRESULT acmFormatTagDetails(HACMDRIVER Handle, ACMFORMATTAGDETAILS *Details, uint32_t Flags);
MMRESULT acmFormatDetails(HACMDRIVER Handle, ACMFORMATDETAILS *Details, uint32_t Flags);
MMRESULT acmFormatEnum(HACMDRIVER Handle, ACMFORMATDETAILS *Details, const TAcmFormatEnumCallback &Callback,
                       uint32_t Flags);

// Driver nullptr: the first driver that converts Source into Dest.
MMRESULT acmStreamOpen(HACMSTREAM *Stream, HACMDRIVER Driver, const WAVEFORMATEX *Source, const WAVEFORMATEX *Dest,
                       uint32_t Flags);
MMRESULT acmStreamClose(HACMSTREAM Stream, uint32_t Flags);
MMRESULT acmStreamSize(HACMSTREAM Stream, uint32_t Input, uint32_t *Output, uint32_t Flags);
MMRESULT acmStreamPrepareHeader(HACMSTREAM Stream, ACMSTREAMHEADER *Header, uint32_t Flags);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM Stream, ACMSTREAMHEADER *Header, uint32_t Flags);
MMRESULT acmStreamConvert(HACMSTREAM Stream, ACMSTREAMHEADER *Header, uint32_t Flags);
