/*
 * Answers the audio compression calls from a fixed table of built-in drivers, all in ordinary
 * memory and without any system service. A driver id is the address of a table entry; format
 * queries walk the table, or the one driver of an open handle, and copy what the drivers report
 * into the caller's structures. Opening a stream asks the drivers in turn for a codec, and the
 * first that gives one serves that stream until it is closed. A stream's buffers go through
 * prepare, convert and unprepare in that order, with the header's status bits recording the stage.
 * The acmformat helpers build and recognise the format records that drivers work with.
 */
#include "platform/acm/AcmDriver.h"

#include <algorithm>
#include <cstring>

// Opaque handles: a driver id is the driver's table entry, an open driver or
// stream refers to it.
struct TAcmDriverEntry {
    std::unique_ptr<TAcmDriver> Driver;
};

// Refers to the table entry without owning it, so closing the handle leaves the driver in place
// for others.
struct TAcmDriverHandle {
    TAcmDriverEntry *Entry;
};

// Keeps the table entry rather than the open driver handle, so a stream stays usable after that
// handle is closed. The codec belongs to this stream alone and carries its state from one
// conversion to the next.
struct TAcmStream {
    TAcmDriverEntry *Entry;
    std::unique_ptr<TAcmCodec> Codec;
};

namespace {

// Every driver, in the order lists show them.
std::vector<TAcmDriverEntry> &drivers()
{
    // Built at the first call and not resized afterwards. Ids are addresses of these elements, so
    // adding or removing entries later would leave dangling ids in callers and open streams. The
    // order also decides which driver wins where the first match is taken.
    static std::vector<TAcmDriverEntry> list = [] {
        std::vector<TAcmDriverEntry> l;
        for (auto make : {MakePcmDriver, MakeG711Driver, MakeImaAdpcmDriver, MakeMsAdpcmDriver, MakeGsmDriver, MakeMp3Driver})
            l.push_back(TAcmDriverEntry{make()});
        return l;
    }();
    return list;
}

bool isDriver(HACMDRIVERID Id)
{
    // Compares the address with the table's bounds before anything is read through it, so a
    // foreign pointer is refused without being followed.
    auto &l = drivers();
    return Id && Id >= l.data() && Id < l.data() + l.size();
}

uint32_t supportOf(const TAcmDriver &Driver)
{
    ACMDRIVERDETAILS d{};
    Driver.Describe(d);
    return d.fdwSupport;
}

int recordLength(const WAVEFORMATEX &Format)
{
    // For PCM the cbSize field is ignored and the record counts as the bare 18 bytes. Other
    // formats add their extra bytes: a cbSize of 2 gives 20.
    return Format.wFormatTag == WAVE_FORMAT_PCM ? 18 : 18 + Format.cbSize;
}

// The drivers a call covers: the one of Handle, or all.
std::vector<TAcmDriverEntry *> driversFor(HACMDRIVER Handle)
{
    // With no handle the result follows table order, which callers rely on when they stop at the
    // first driver that fits.
    std::vector<TAcmDriverEntry *> out;
    if (Handle)
        out.push_back(Handle->Entry);
    else
        for (auto &e : drivers())
            out.push_back(&e);
    return out;
}

// Frees an open driver or an open stream.
template <class THandle> MMRESULT closeHandle(THandle Handle)
{
    // Only null is detected. The handle must come from the matching open call and must not have
    // been closed before. Deleting a stream also frees its codec.
    if (!Handle)
        return MMSYSERR_INVALHANDLE;
    delete Handle;
    return MMSYSERR_NOERROR;
}

// The driver id behind an open driver or an open stream.
template <class THandle> MMRESULT driverIdOf(THandle Handle, HACMDRIVERID *Driver, uint32_t Flags)
{
    if (!Handle)
        return MMSYSERR_INVALHANDLE;
    if (!Driver || Flags != 0)
        return MMSYSERR_INVALPARAM;
    *Driver = Handle->Entry;
    return MMSYSERR_NOERROR;
}

void fillDetails(ACMFORMATDETAILS &Details, const TAcmDriver &Driver, const WAVEFORMATEX &Format)
{
    // Leaves cbStruct, dwFormatIndex and the record at pwfx alone; those are up to the caller.
    Details.dwFormatTag = Format.wFormatTag;
    Details.fdwSupport = supportOf(Driver);
    acmformat::SetText(Details.szFormat, sizeof(Details.szFormat), Driver.FormatName(Format));
}

} // namespace

// ---------------------------------------------------------------- helpers

uint64_t TAcmCodec::StreamSize(uint64_t Input, bool Destination) const
{
    // Works in whole units, in 64 bits so that the product can exceed 32 bits and be rejected by
    // acmStreamSize. With a source unit of 4 and a destination unit of 10, 9 source bytes round up
    // to 3 units and need 30 bytes, while 35 bytes of room round down to 3 units and take 12
    // source bytes.
    const uint64_t src = uint64_t(SourceUnit()), dst = uint64_t(DestUnit());
    // The source that fits into this room, or the room all of this source can fill.
    return Destination ? Input / dst * src : (Input + src - 1) / src * dst;
}

void TAcmCodec::ConvertBytes(const uint8_t *Source, uint32_t SourceLength, uint8_t *Dest, uint32_t DestLength, bool,
                             uint32_t &SourceUsed, uint32_t &DestUsed)
{
    // The scarcer side sets the number of whole units. Source bytes beyond them are not consumed,
    // and the caller learns this from SourceUsed and must offer them again. This version ignores
    // the end flag, so an incomplete last unit stays unconverted.
    const uint32_t units = std::min(SourceLength / uint32_t(SourceUnit()), DestLength / uint32_t(DestUnit()));
    Convert(Source, Dest, int(units));
    SourceUsed = units * uint32_t(SourceUnit());
    DestUsed = units * uint32_t(DestUnit());
}

std::string TAcmDriver::FormatName(const WAVEFORMATEX &Format) const
{
    // A bit depth of 0 is left out of the name. The data rate is rounded to the nearest 1024
    // bytes: 8000 Hz, 4 bits, one channel and 4055 bytes per second give "8000 Hz, 4 Bit, Mono, 4
    // KB/s".
    std::string s = std::to_string(Format.nSamplesPerSec) + " Hz, ";
    if (Format.wBitsPerSample)
        s += std::to_string(Format.wBitsPerSample) + " Bit, ";
    s += Format.nChannels == 1 ? "Mono" : Format.nChannels == 2 ? "Stereo" : std::to_string(Format.nChannels) + " Channels";
    if (Format.wFormatTag != WAVE_FORMAT_PCM)
        s += ", " + std::to_string((Format.nAvgBytesPerSec + 512) / 1024) + " KB/s";
    return s;
}

namespace acmformat {

TWaveFormatRecord Make(uint16_t Tag, int Channels, int Rate, int Bits, int BlockAlign, int AvgBytes,
                       const std::vector<uint8_t> &Extra)
{
    // Ex and Bytes are two views of the same record, so the extra bytes land directly behind the
    // 18-byte header. Extra must fit into the rest of Bytes.
    TWaveFormatRecord r;
    r.Ex.wFormatTag = Tag;
    r.Ex.nChannels = uint16_t(Channels);
    r.Ex.nSamplesPerSec = uint32_t(Rate);
    r.Ex.nAvgBytesPerSec = uint32_t(AvgBytes);
    r.Ex.nBlockAlign = uint16_t(BlockAlign);
    r.Ex.wBitsPerSample = uint16_t(Bits);
    r.Ex.cbSize = uint16_t(Extra.size());
    std::copy(Extra.begin(), Extra.end(), r.Bytes + 18);
    return r;
}

uint16_t ExtraWord(const WAVEFORMATEX &Format, int Index)
{
    // Index counts 16-bit words after the header. The caller must know that the format's extra
    // bytes reach that far.
    return uint16_t(Get16(reinterpret_cast<const uint8_t *>(&Format) + 18 + 2 * Index));
}

bool IsPcm16(const WAVEFORMATEX &Format, int Channels, uint32_t Rate)
{
    // The average byte rate and cbSize are not compared, so a PCM format that differs only there
    // still matches.
    return Format.wFormatTag == WAVE_FORMAT_PCM && Format.wBitsPerSample == 16 && Format.nChannels == Channels
           && Format.nSamplesPerSec == Rate && Format.nBlockAlign == 2 * Channels;
}

TAcmDirection Direction(const WAVEFORMATEX &Source, const WAVEFORMATEX &Dest, bool (*IsOwn)(const WAVEFORMATEX &))
{
    // The PCM side must have the same channels and rate as the compressed side, so neither
    // resampling nor mixing is ever accepted. Decoding is tested first and wins if both tests
    // would hold.
    if (IsOwn(Source) && IsPcm16(Dest, Source.nChannels, Source.nSamplesPerSec))
        return TAcmDirection::Decode;
    if (IsOwn(Dest) && IsPcm16(Source, Dest.nChannels, Dest.nSamplesPerSec))
        return TAcmDirection::Encode;
    return TAcmDirection::None;
}

std::vector<TWaveFormatRecord> AdpcmFormats(uint16_t Tag, int (*SamplesPerBlock)(int BlockAlign, int Channels),
                                            const std::vector<uint8_t> &More)
{
    std::vector<TWaveFormatRecord> out;
    for (int rate : CodecRates) {
        for (int ch : {1, 2}) {
            // Blocks grow with the rate so that they span a similar time. 44100 Hz stereo gives
            // 256 * 2 * 4 = 2048 bytes; below 11025 Hz the quotient is 0 and max keeps the factor
            // at 1.
            const int align = 256 * ch * std::max(1, rate / 11025);
            const int spb = SamplesPerBlock(align, ch);
            // The samples per block come first in the extra data, low byte first: 505 is stored as
            // F9 01. The driver's own bytes follow.
            std::vector<uint8_t> extra = {uint8_t(spb), uint8_t(spb >> 8)};
            extra.insert(extra.end(), More.begin(), More.end());
            // Average bytes are blocks per second times block size, multiplied first to keep
            // precision: 8000 * 256 / 505 = 4055.
            out.push_back(Make(Tag, ch, rate, 4, align, int(int64_t(rate) * align / spb), extra));
        }
    }
    return out;
}

void SetText(char *Field, size_t Size, const std::string &Text)
{
    // Cuts text that is too long and always ends it with a zero, so a field of 48 holds at most 47
    // characters. Size must be at least 1, or the subtraction wraps.
    const size_t n = std::min(Size - 1, Text.size());
    std::memcpy(Field, Text.data(), n);
    Field[n] = '\0';
}

void Describe(ACMDRIVERDETAILS &Details, uint16_t Mid, uint16_t Pid, uint32_t Support, const char *ShortName,
              const char *LongName, const char *Features)
{
    Details.wMid = Mid;
    Details.wPid = Pid;
    Details.vdwACM = 0x03320000;
    Details.vdwDriver = 0x01000000;
    Details.fdwSupport = Support;
    SetText(Details.szShortName, sizeof(Details.szShortName), ShortName);
    SetText(Details.szLongName, sizeof(Details.szLongName), LongName);
    SetText(Details.szCopyright, sizeof(Details.szCopyright), "Klarisonic");
    SetText(Details.szLicensing, sizeof(Details.szLicensing), "");
    SetText(Details.szFeatures, sizeof(Details.szFeatures), Features);
}

} // namespace acmformat

// ---------------------------------------------------------------- drivers

MMRESULT acmDriverEnum(const TAcmDriverEnumCallback &Callback, uint32_t Flags)
{
    // A callback that returns false ends the walk early, and the result is still success.
    if (!Callback)
        return MMSYSERR_INVALPARAM;
    (void)Flags;
    for (auto &e : drivers())
        if (!Callback(&e, supportOf(*e.Driver)))
            break;
    return MMSYSERR_NOERROR;
}

MMRESULT acmDriverDetails(HACMDRIVERID Driver, ACMDRIVERDETAILS *Details, uint32_t Flags)
{
    if (!isDriver(Driver))
        return MMSYSERR_INVALHANDLE;
    if (!Details || Flags != 0)
        return Details ? MMSYSERR_INVALFLAG : MMSYSERR_INVALPARAM;
    // Cleared first so that fields the driver leaves alone read as zero. The common fields are set
    // after Describe so that they hold whatever the driver wrote.
    std::memset(Details, 0, sizeof(*Details));
    Driver->Driver->Describe(*Details);
    Details->cbStruct = sizeof(ACMDRIVERDETAILS);
    Details->fccType = 0x63647561; // "audc"
    Details->cFormatTags = uint32_t(Driver->Driver->Tags().size());
    Details->cFilterTags = 0;
    Details->hicon = nullptr;
    return MMSYSERR_NOERROR;
}

MMRESULT acmDriverOpen(HACMDRIVER *Handle, HACMDRIVERID Driver, uint32_t Flags)
{
    // The handle is set to null before the remaining checks, so a failed open never leaves an old
    // value behind. On success the caller owns it and releases it with acmDriverClose.
    if (!Handle)
        return MMSYSERR_INVALPARAM;
    *Handle = nullptr;
    if (!isDriver(Driver))
        return MMSYSERR_INVALHANDLE;
    if (Flags != 0)
        return MMSYSERR_INVALFLAG;
    *Handle = new TAcmDriverHandle{Driver};
    return MMSYSERR_NOERROR;
}

MMRESULT acmDriverClose(HACMDRIVER Handle, uint32_t Flags)
{
    (void)Flags;
    return closeHandle(Handle);
}

MMRESULT acmDriverID(HACMDRIVER Handle, HACMDRIVERID *Driver, uint32_t Flags)
{
    return driverIdOf(Handle, Driver, Flags);
}

MMRESULT acmDriverID(HACMSTREAM Stream, HACMDRIVERID *Driver, uint32_t Flags)
{
    return driverIdOf(Stream, Driver, Flags);
}

// ---------------------------------------------------------------- formats

MMRESULT acmFormatTagDetails(HACMDRIVER Handle, ACMFORMATTAGDETAILS *Details, uint32_t Flags)
{
    if (!Details)
        return MMSYSERR_INVALPARAM;
    for (TAcmDriverEntry *e : driversFor(Handle)) {
        const auto tags = e->Driver->Tags();
        for (size_t i = 0; i < tags.size(); ++i) {
            // A search by tag goes on through all covered drivers, while an index without a handle
            // is tried on the first driver only. An index past the last tag ends in
            // ACMERR_NOTPOSSIBLE, which can end a caller's counting loop.
            const bool match = Flags == ACM_FORMATTAGDETAILSF_FORMATTAG ? tags[i].Tag == Details->dwFormatTag
                                                                        : i == Details->dwFormatTagIndex;
            if (!match)
                continue;
            const auto formats = e->Driver->Formats(tags[i].Tag);
            Details->cbStruct = sizeof(ACMFORMATTAGDETAILS);
            Details->dwFormatTagIndex = uint32_t(i);
            Details->dwFormatTag = tags[i].Tag;
            // Becomes the longest record among the tag's formats, so a buffer of this size holds
            // any of them; 18 is the floor.
            Details->cbFormatSize = 18;
            for (const auto &f : formats)
                Details->cbFormatSize = std::max<uint32_t>(Details->cbFormatSize, uint32_t(f.Length()));
            Details->fdwSupport = supportOf(*e->Driver);
            Details->cStandardFormats = uint32_t(formats.size());
            acmformat::SetText(Details->szFormatTag, sizeof(Details->szFormatTag), tags[i].Name);
            return MMSYSERR_NOERROR;
        }
        if (Flags == ACM_FORMATTAGDETAILSF_INDEX && Handle == nullptr)
            break; // an index only means something within one driver
    }
    return ACMERR_NOTPOSSIBLE;
}

MMRESULT acmFormatDetails(HACMDRIVER Handle, ACMFORMATDETAILS *Details, uint32_t Flags)
{
    if (!Details || !Details->pwfx)
        return MMSYSERR_INVALPARAM;
    // Here pwfx is input: the first driver that knows the format names it. The record and
    // dwFormatIndex stay as the caller set them.
    if (Flags == ACM_FORMATDETAILSF_FORMAT) {
        const WAVEFORMATEX &f = *Details->pwfx;
        if (Details->cbwfx < uint32_t(recordLength(f)))
            return MMSYSERR_INVALPARAM;
        for (TAcmDriverEntry *e : driversFor(Handle)) {
            if (e->Driver->Knows(f)) {
                fillDetails(*Details, *e->Driver, f);
                return MMSYSERR_NOERROR;
            }
        }
        return ACMERR_NOTPOSSIBLE;
    }
    if (Flags == ACM_FORMATDETAILSF_INDEX) {
        for (TAcmDriverEntry *e : driversFor(Handle)) {
            const auto formats = e->Driver->Formats(uint16_t(Details->dwFormatTag));
            // The index counts within one driver's formats for the tag. A driver with too few is
            // passed over, and its count is not subtracted for the next one.
            if (Details->dwFormatIndex >= formats.size())
                continue;
            const TWaveFormatRecord &r = formats[Details->dwFormatIndex];
            if (Details->cbwfx < uint32_t(r.Length()))
                return MMSYSERR_INVALPARAM;
            std::memcpy(Details->pwfx, r.Bytes, r.Length());
            fillDetails(*Details, *e->Driver, r.Ex);
            return MMSYSERR_NOERROR;
        }
        return ACMERR_NOTPOSSIBLE;
    }
    return MMSYSERR_INVALFLAG;
}

MMRESULT acmFormatEnum(HACMDRIVER Handle, ACMFORMATDETAILS *Details, const TAcmFormatEnumCallback &Callback,
                       uint32_t Flags)
{
    if (!Details || !Details->pwfx || !Callback)
        return MMSYSERR_INVALPARAM;
    // No driver drives hardware: such lists are empty.
    if (Flags & (ACM_FORMATENUMF_HARDWARE | ACM_FORMATENUMF_INPUT | ACM_FORMATENUMF_OUTPUT))
        return MMSYSERR_NOERROR;
    // The filter lives where the results go: keep it apart.
    TWaveFormatRecord want;
    if (Flags & (ACM_FORMATENUMF_WFORMATTAG | ACM_FORMATENUMF_NCHANNELS | ACM_FORMATENUMF_NSAMPLESPERSEC
                 | ACM_FORMATENUMF_WBITSPERSAMPLE | ACM_FORMATENUMF_CONVERT | ACM_FORMATENUMF_SUGGEST)) {
        // Bounded by the caller's room, the local record and the format's own length, so neither
        // side is overrun. Without a filter flag pwfx is not read at all and may hold anything.
        std::memcpy(want.Bytes, Details->pwfx,
                    std::min<size_t>(Details->cbwfx, std::min(sizeof(want.Bytes), size_t(recordLength(*Details->pwfx)))));
    }
    for (TAcmDriverEntry *e : driversFor(Handle)) {
        // Counts the formats reported, not those skipped, across all tags of one driver, and
        // starts again at 0 for the next. If the first two are filtered out, the third is reported
        // as 0.
        uint32_t index = 0;
        for (const TAcmFormatTag &tag : e->Driver->Tags()) {
            if ((Flags & ACM_FORMATENUMF_WFORMATTAG) && tag.Tag != want.Ex.wFormatTag)
                continue;
            for (const TWaveFormatRecord &r : e->Driver->Formats(tag.Tag)) {
                const WAVEFORMATEX &f = r.Ex;
                if ((Flags & ACM_FORMATENUMF_NCHANNELS) && f.nChannels != want.Ex.nChannels)
                    continue;
                if ((Flags & ACM_FORMATENUMF_NSAMPLESPERSEC) && f.nSamplesPerSec != want.Ex.nSamplesPerSec)
                    continue;
                if ((Flags & ACM_FORMATENUMF_WBITSPERSAMPLE) && f.wBitsPerSample != want.Ex.wBitsPerSample)
                    continue;
                // Opens a trial codec from the wanted format to this one and drops it at once;
                // only whether it exists matters. Both flags act alike.
                if ((Flags & (ACM_FORMATENUMF_CONVERT | ACM_FORMATENUMF_SUGGEST)) && !e->Driver->Open(want.Ex, f))
                    continue;
                // Tested after the filters, so only a format that would be reported can fail here.
                // Callbacks may already have run by then.
                if (Details->cbwfx < uint32_t(r.Length()))
                    return MMSYSERR_INVALPARAM;
                // Each round overwrites the same buffer and Details, so a callback must copy what
                // it wants to keep.
                std::memcpy(Details->pwfx, r.Bytes, r.Length());
                Details->dwFormatIndex = index++;
                fillDetails(*Details, *e->Driver, f);
                if (!Callback(e, Details, Details->fdwSupport))
                    return MMSYSERR_NOERROR;
            }
        }
    }
    return MMSYSERR_NOERROR;
}

// ---------------------------------------------------------------- streams

MMRESULT acmStreamOpen(HACMSTREAM *Stream, HACMDRIVER Driver, const WAVEFORMATEX *Source, const WAVEFORMATEX *Dest,
                       uint32_t Flags)
{
    // Cleared before any check, so every failure, and a query too, leaves a null stream. Only a
    // query may pass no Stream.
    if (Stream)
        *Stream = nullptr;
    if (!Source || !Dest || (!Stream && !(Flags & ACM_STREAMOPENF_QUERY)))
        return MMSYSERR_INVALPARAM;
    for (TAcmDriverEntry *e : driversFor(Driver)) {
        std::unique_ptr<TAcmCodec> codec = e->Driver->Open(*Source, *Dest);
        if (!codec)
            continue;
        // For a query the codec is destroyed on return; the answer is just that a driver would
        // accept the pair.
        if (!(Flags & ACM_STREAMOPENF_QUERY))
            *Stream = new TAcmStream{e, std::move(codec)};
        return MMSYSERR_NOERROR;
    }
    return ACMERR_NOTPOSSIBLE;
}

MMRESULT acmStreamClose(HACMSTREAM Stream, uint32_t Flags)
{
    (void)Flags;
    return closeHandle(Stream);
}

MMRESULT acmStreamSize(HACMSTREAM Stream, uint32_t Input, uint32_t *Output, uint32_t Flags)
{
    if (!Stream)
        return MMSYSERR_INVALHANDLE;
    if (!Output)
        return MMSYSERR_INVALPARAM;
    if (Flags != ACM_STREAMSIZEF_SOURCE && Flags != ACM_STREAMSIZEF_DESTINATION)
        return MMSYSERR_INVALFLAG;
    const uint64_t n = Stream->Codec->StreamSize(Input, Flags == ACM_STREAMSIZEF_DESTINATION);
    // Zero arises from empty input or from room for less than one destination unit. Output is left
    // untouched on failure.
    if (n == 0 || n > 0xFFFFFFFFu)
        return ACMERR_NOTPOSSIBLE;
    *Output = uint32_t(n);
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM Stream, ACMSTREAMHEADER *Header, uint32_t Flags)
{
    if (!Stream)
        return MMSYSERR_INVALHANDLE;
    if (!Header || Header->cbStruct < sizeof(ACMSTREAMHEADER) || !Header->pbSrc || !Header->pbDst || Flags != 0)
        return MMSYSERR_INVALPARAM;
    // Remembers the lengths as the upper limit for later conversions. Assigning the status, rather
    // than adding a bit, also clears DONE from earlier use.
    Header->dwReservedDriver[0] = Header->cbSrcLength;
    Header->dwReservedDriver[1] = Header->cbDstLength;
    Header->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM Stream, ACMSTREAMHEADER *Header, uint32_t Flags)
{
    if (!Stream)
        return MMSYSERR_INVALHANDLE;
    if (!Header || Flags != 0)
        return MMSYSERR_INVALPARAM;
    if (!(Header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED))
        return ACMERR_UNPREPARED;
    // Only the PREPARED bit goes; DONE and the lengths stay, and the buffers remain the caller's
    // to free.
    Header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM Stream, ACMSTREAMHEADER *Header, uint32_t Flags)
{
    if (!Stream)
        return MMSYSERR_INVALHANDLE;
    if (!Header)
        return MMSYSERR_INVALPARAM;
    if (!(Header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED))
        return ACMERR_UNPREPARED;
    // Lengths may shrink after preparing but not grow. With 4096 prepared, a last piece of 1000
    // bytes passes and 5000 is refused.
    if (Header->cbSrcLength > Header->dwReservedDriver[0] || Header->cbDstLength > Header->dwReservedDriver[1])
        return MMSYSERR_INVALPARAM;
    TAcmCodec &codec = *Stream->Codec;
    // Must come before the conversion, so that state left by earlier data does not reach the new
    // start. Without the flag the codec continues where it stopped.
    if (Flags & ACM_STREAMCONVERTF_START)
        codec.Reset();
    codec.ConvertBytes(Header->pbSrc, Header->cbSrcLength, Header->pbDst, Header->cbDstLength,
                       (Flags & ACM_STREAMCONVERTF_END) != 0, Header->cbSrcLengthUsed, Header->cbDstLengthUsed);
    // Conversion has finished by the time the call returns. PREPARED stays set, so the same header
    // can be filled and converted again without preparing it anew.
    Header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}
