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

#include "platform/compression/WaveFormat.h"

#include <cstdint>
#include <functional>

using CompressionResult = uint32_t;

constexpr CompressionResult COMPRESSION_OK = 0;
constexpr CompressionResult COMPRESSION_ERR_FAILED = 1;
constexpr CompressionResult COMPRESSION_ERR_INVALHANDLE = 5;
constexpr CompressionResult COMPRESSION_ERR_NOMEM = 7;
constexpr CompressionResult COMPRESSION_ERR_INVALFLAG = 10;
constexpr CompressionResult COMPRESSION_ERR_INVALPARAM = 11;
constexpr CompressionResult COMPRESSION_ERR_NOTPOSSIBLE = 512;
constexpr CompressionResult COMPRESSION_ERR_BUSY = 513;
constexpr CompressionResult COMPRESSION_ERR_UNPREPARED = 514;

// CompressionStreamOpen
constexpr uint32_t COMPRESSION_STREAMOPENF_QUERY = 0x00000001;
constexpr uint32_t COMPRESSION_STREAMOPENF_NONREALTIME = 0x00000004;
// CompressionStreamSize
constexpr uint32_t COMPRESSION_STREAMSIZEF_SOURCE = 0x00000000;
constexpr uint32_t COMPRESSION_STREAMSIZEF_DESTINATION = 0x00000001;
// CompressionStreamConvert
constexpr uint32_t COMPRESSION_STREAMCONVERTF_BLOCKALIGN = 0x00000004;
constexpr uint32_t COMPRESSION_STREAMCONVERTF_START = 0x00000010;
constexpr uint32_t COMPRESSION_STREAMCONVERTF_END = 0x00000020;
// COMPRESSIONSTREAMHEADER.fdwStatus
constexpr uint32_t COMPRESSIONSTREAMHEADER_STATUSF_DONE = 0x00010000;
constexpr uint32_t COMPRESSIONSTREAMHEADER_STATUSF_PREPARED = 0x00020000;
// CompressionFormatDetails
constexpr uint32_t COMPRESSION_FORMATDETAILSF_INDEX = 0x00000000;
constexpr uint32_t COMPRESSION_FORMATDETAILSF_FORMAT = 0x00000001;
// CompressionFormatTagDetails
constexpr uint32_t COMPRESSION_FORMATTAGDETAILSF_INDEX = 0x00000000;
constexpr uint32_t COMPRESSION_FORMATTAGDETAILSF_FORMATTAG = 0x00000001;
// CompressionFormatEnum
constexpr uint32_t COMPRESSION_FORMATENUMF_WFORMATTAG = 0x00010000;
constexpr uint32_t COMPRESSION_FORMATENUMF_NCHANNELS = 0x00020000;
constexpr uint32_t COMPRESSION_FORMATENUMF_NSAMPLESPERSEC = 0x00040000;
constexpr uint32_t COMPRESSION_FORMATENUMF_WBITSPERSAMPLE = 0x00080000;
constexpr uint32_t COMPRESSION_FORMATENUMF_CONVERT = 0x00100000;
constexpr uint32_t COMPRESSION_FORMATENUMF_SUGGEST = 0x00200000;
constexpr uint32_t COMPRESSION_FORMATENUMF_HARDWARE = 0x00400000;
constexpr uint32_t COMPRESSION_FORMATENUMF_INPUT = 0x00800000;
constexpr uint32_t COMPRESSION_FORMATENUMF_OUTPUT = 0x01000000;
// COMPRESSIONDRIVERDETAILS.fdwSupport
constexpr uint32_t COMPRESSIONDRIVERDETAILS_SUPPORTF_CODEC = 0x00000001;
constexpr uint32_t COMPRESSIONDRIVERDETAILS_SUPPORTF_CONVERTER = 0x00000002;

// The manufacturer and product ids of the PCM converter, by which lists tell
// its plain PCM formats from those other drivers would repeat.
constexpr uint16_t COMPRESSION_MID_PCM_CONVERTER = 1;
constexpr uint16_t COMPRESSION_PID_PCM_CONVERTER = 38;

struct COMPRESSIONDRIVERDETAILS {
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

struct COMPRESSIONFORMATTAGDETAILS {
    uint32_t cbStruct;
    uint32_t dwFormatTagIndex;
    uint32_t dwFormatTag;
    uint32_t cbFormatSize;
    uint32_t fdwSupport;
    uint32_t cStandardFormats;
    char szFormatTag[48];
};

struct COMPRESSIONFORMATDETAILS {
    uint32_t cbStruct;
    uint32_t dwFormatIndex;
    uint32_t dwFormatTag;
    uint32_t fdwSupport;
    WAVEFORMATEX *pwfx; // in: the format asked for; out: the format found
    uint32_t cbwfx;     // room at pwfx
    char szFormat[128];
};

struct COMPRESSIONSTREAMHEADER {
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

struct TCompressionDriverEntry;
struct TCompressionDriverHandle;
struct TCompressionStream;
using HCOMPRESSIONDRIVERID = TCompressionDriverEntry *;
using HCOMPRESSIONDRIVER = TCompressionDriverHandle *;
using HCOMPRESSIONSTREAM = TCompressionStream *;

// Return false to stop an enumeration.
using TCompressionDriverEnumCallback = std::function<bool(HCOMPRESSIONDRIVERID Driver, uint32_t Support)>;
using TCompressionFormatEnumCallback = std::function<bool(HCOMPRESSIONDRIVERID Driver, COMPRESSIONFORMATDETAILS *Details, uint32_t Support)>;

CompressionResult CompressionDriverEnum(const TCompressionDriverEnumCallback &Callback, uint32_t Flags);
CompressionResult CompressionDriverDetails(HCOMPRESSIONDRIVERID Driver, COMPRESSIONDRIVERDETAILS *Details, uint32_t Flags);
CompressionResult CompressionDriverOpen(HCOMPRESSIONDRIVER *Handle, HCOMPRESSIONDRIVERID Driver, uint32_t Flags);
CompressionResult CompressionDriverClose(HCOMPRESSIONDRIVER Handle, uint32_t Flags);
// The driver behind an open driver or stream.
CompressionResult acmDriverID(HCOMPRESSIONDRIVER Handle, HCOMPRESSIONDRIVERID *Driver, uint32_t Flags);
CompressionResult acmDriverID(HCOMPRESSIONSTREAM Stream, HCOMPRESSIONDRIVERID *Driver, uint32_t Flags);

// Handle nullptr: every driver.
CompressionResult CompressionFormatTagDetails(HCOMPRESSIONDRIVER Handle, COMPRESSIONFORMATTAGDETAILS *Details, uint32_t Flags);
CompressionResult CompressionFormatDetails(HCOMPRESSIONDRIVER Handle, COMPRESSIONFORMATDETAILS *Details, uint32_t Flags);
CompressionResult CompressionFormatEnum(HCOMPRESSIONDRIVER Handle, COMPRESSIONFORMATDETAILS *Details, const TCompressionFormatEnumCallback &Callback,
                       uint32_t Flags);

// Driver nullptr: the first driver that converts Source into Dest.
CompressionResult CompressionStreamOpen(HCOMPRESSIONSTREAM *Stream, HCOMPRESSIONDRIVER Driver, const WAVEFORMATEX *Source, const WAVEFORMATEX *Dest,
                       uint32_t Flags);
CompressionResult CompressionStreamClose(HCOMPRESSIONSTREAM Stream, uint32_t Flags);
CompressionResult CompressionStreamSize(HCOMPRESSIONSTREAM Stream, uint32_t Input, uint32_t *Output, uint32_t Flags);
CompressionResult CompressionStreamPrepareHeader(HCOMPRESSIONSTREAM Stream, COMPRESSIONSTREAMHEADER *Header, uint32_t Flags);
CompressionResult CompressionStreamUnprepareHeader(HCOMPRESSIONSTREAM Stream, COMPRESSIONSTREAMHEADER *Header, uint32_t Flags);
CompressionResult CompressionStreamConvert(HCOMPRESSIONSTREAM Stream, COMPRESSIONSTREAMHEADER *Header, uint32_t Flags);
