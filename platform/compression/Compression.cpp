/*
 * Offers audio format conversion through handle-based calls over a fixed table of drivers. A
 * caller lists drivers or formats, opens a stream for a source and destination format, sizes its
 * buffers, prepares a header, converts as often as needed, then unprepares and closes. Opening a
 * stream asks the drivers in table order for a codec, and the stream keeps the first one given,
 * together with the state it carries between conversions. The helpers in between supply the
 * default whole-unit conversion and the format records, names and checks that drivers share.
 */
#include "platform/compression/CompressionDriver.h"

#include <algorithm>
#include <cstring>

// Opaque handles: a driver id is the driver's table entry, an open driver or
// stream refers to it.
struct TCompressionDriverEntry {
    std::unique_ptr<TCompressionDriver> Driver;
};

// Holds a reference and no state of its own, so a driver can be open several times at once.
// Closing one handle affects neither the driver nor the other handles.
struct TCompressionDriverHandle {
    TCompressionDriverEntry *Entry;
};

struct TCompressionStream {
    TCompressionDriverEntry *Entry;
    // Owned by the stream: deleting the stream destroys the codec and whatever state it carries.
    std::unique_ptr<TCompressionCodec> Codec;
};

namespace {

// Every driver, in the order lists show them.
std::vector<TCompressionDriverEntry> &drivers()
{
    // Built on the first call and not resized afterwards. Ids are addresses of its elements, so
    // adding or removing entries later would invalidate the ids, open drivers and streams that
    // callers hold.
    static std::vector<TCompressionDriverEntry> list = [] {
        std::vector<TCompressionDriverEntry> l;
        // The order also decides who wins when no driver is named: searches stop at the first
        // entry that fits, so PCM is asked before the others.
        for (auto make : {MakePcmDriver, MakeG711Driver, MakeImaAdpcmDriver, MakeMsAdpcmDriver, MakeGsmDriver, MakeMp3Driver})
            l.push_back(TCompressionDriverEntry{make()});
        return l;
    }();
    return list;
}

bool isDriver(HCOMPRESSIONDRIVERID Id)
{
    auto &l = drivers();
    // Compares addresses without reading through Id, so null or a pointer outside the table is
    // turned away before anything is dereferenced.
    return Id && Id >= l.data() && Id < l.data() + l.size();
}

uint32_t supportOf(const TCompressionDriver &Driver)
{
    // The flags come out of the full description, as drivers have no separate query for them.
    // Zeroing first gives 0 if a driver leaves the field alone.
    COMPRESSIONDRIVERDETAILS d{};
    Driver.Describe(d);
    return d.fdwSupport;
}

int recordLength(const WAVEFORMATEX &Format)
{
    // For PCM cbSize is ignored, so a stray value there does not lengthen the record. Another tag
    // with cbSize 32 gives 18 + 32 = 50 bytes.
    return Format.wFormatTag == WAVE_FORMAT_PCM ? 18 : 18 + Format.cbSize;
}

// The drivers a call covers: the one of Handle, or all.
std::vector<TCompressionDriverEntry *> driversFor(HCOMPRESSIONDRIVER Handle)
{
    std::vector<TCompressionDriverEntry *> out;
    if (Handle)
        out.push_back(Handle->Entry);
    else
        for (auto &e : drivers())
            out.push_back(&e);
    return out;
}

// Frees an open driver or an open stream.
template <class THandle> CompressionResult closeHandle(THandle Handle)
{
    if (!Handle)
        return COMPRESSION_ERR_INVALHANDLE;
    // For a stream this also destroys the codec; for a driver it frees the handle alone. Streams
    // opened through that handle stay usable, since they point to the table entry and not to the
    // handle.
    delete Handle;
    return COMPRESSION_OK;
}

// The driver id behind an open driver or an open stream.
template <class THandle> CompressionResult driverIdOf(THandle Handle, HCOMPRESSIONDRIVERID *Driver, uint32_t Flags)
{
    if (!Handle)
        return COMPRESSION_ERR_INVALHANDLE;
    // Nonzero flags give INVALPARAM here, while most other calls report INVALFLAG.
    if (!Driver || Flags != 0)
        return COMPRESSION_ERR_INVALPARAM;
    *Driver = Handle->Entry;
    return COMPRESSION_OK;
}

// Leaves dwFormatIndex, cbStruct and the buffer at pwfx untouched, so Format may be the record
// lying in that very buffer.
void fillDetails(COMPRESSIONFORMATDETAILS &Details, const TCompressionDriver &Driver, const WAVEFORMATEX &Format)
{
    Details.dwFormatTag = Format.wFormatTag;
    Details.fdwSupport = supportOf(Driver);
    acmformat::SetText(Details.szFormat, sizeof(Details.szFormat), Driver.FormatName(Format));
}

} // namespace

// ---------------------------------------------------------------- helpers

uint64_t TCompressionCodec::StreamSize(uint64_t Input, bool Destination) const
{
    // Room is rounded down and source rounded up to whole units. With units of 256 bytes in and
    // 1010 out, 1000 source bytes ask for 4 * 1010 = 4040 bytes of room, 2100 bytes of room take 2
    // * 256 = 512 source bytes, and 1000 bytes of room give 0. The 64-bit type keeps the products
    // from overflowing.
    const uint64_t src = uint64_t(SourceUnit()), dst = uint64_t(DestUnit());
    // The source that fits into this room, or the room all of this source can fill.
    return Destination ? Input / dst * src : (Input + src - 1) / src * dst;
}

// The End flag is unnamed because this default keeps nothing back between calls. A codec that
// buffers input must override this method.
void TCompressionCodec::ConvertBytes(const uint8_t *Source, uint32_t SourceLength, uint8_t *Dest, uint32_t DestLength, bool,
                             uint32_t &SourceUsed, uint32_t &DestUsed)
{
    // The scarcer side sets the count. With units of 256 in and 1010 out, 600 source bytes and
    // 5000 bytes of room give min(2, 4) = 2 units: 512 bytes used, 2020 produced. The 88 bytes
    // left over are not consumed, and the caller has to offer them again.
    const uint32_t units = std::min(SourceLength / uint32_t(SourceUnit()), DestLength / uint32_t(DestUnit()));
    Convert(Source, Dest, int(units));
    SourceUsed = units * uint32_t(SourceUnit());
    DestUsed = units * uint32_t(DestUnit());
}

std::string TCompressionDriver::FormatName(const WAVEFORMATEX &Format) const
{
    std::string s = std::to_string(Format.nSamplesPerSec) + " Hz, ";
    // A format may state 0 bits when its samples have no fixed size; the part is then left out.
    if (Format.wBitsPerSample)
        s += std::to_string(Format.wBitsPerSample) + " Bit, ";
    s += Format.nChannels == 1 ? "Mono" : Format.nChannels == 2 ? "Stereo" : std::to_string(Format.nChannels) + " Channels";
    // Rounded to the nearest 1024 bytes: 8000 bytes per second gives 8512 / 1024 = 8 KB/s.
    if (Format.wFormatTag != WAVE_FORMAT_PCM)
        s += ", " + std::to_string((Format.nAvgBytesPerSec + 512) / 1024) + " KB/s";
    return s;
}

namespace acmformat {

TWaveFormatRecord Make(uint16_t Tag, int Channels, int Rate, int Bits, int BlockAlign, int AvgBytes,
                       const std::vector<uint8_t> &Extra)
{
    TWaveFormatRecord r;
    r.Ex.wFormatTag = Tag;
    r.Ex.nChannels = uint16_t(Channels);
    r.Ex.nSamplesPerSec = uint32_t(Rate);
    r.Ex.nAvgBytesPerSec = uint32_t(AvgBytes);
    r.Ex.nBlockAlign = uint16_t(BlockAlign);
    r.Ex.wBitsPerSample = uint16_t(Bits);
    r.Ex.cbSize = uint16_t(Extra.size());
    // Extra data starts right behind the 18 header bytes. The length is not checked here, so
    // callers must keep Extra within the space of Bytes.
    std::copy(Extra.begin(), Extra.end(), r.Bytes + 18);
    return r;
}

uint16_t ExtraWord(const WAVEFORMATEX &Format, int Index)
{
    // Index 0 is at byte 18, index 1 at byte 20. Get16 returns a signed value, and the cast
    // restores words above 32767, so 0xFFFF reads as 65535 and not -1.
    return uint16_t(Get16(reinterpret_cast<const uint8_t *>(&Format) + 18 + 2 * Index));
}

bool IsPcm16(const WAVEFORMATEX &Format, int Channels, uint32_t Rate)
{
    // The block size must match too, which shuts out samples stored in wider containers: stereo
    // has to have 4 bytes per frame.
    return Format.wFormatTag == WAVE_FORMAT_PCM && Format.wBitsPerSample == 16 && Format.nChannels == Channels
           && Format.nSamplesPerSec == Rate && Format.nBlockAlign == 2 * Channels;
}

TCompressionDirection Direction(const WAVEFORMATEX &Source, const WAVEFORMATEX &Dest, bool (*IsOwn)(const WAVEFORMATEX &))
{
    // IsOwn runs first, so the channels and rate that the PCM side must match come from a format
    // already accepted. There is no resampling or remixing: any difference in rate or channels
    // ends in None.
    if (IsOwn(Source) && IsPcm16(Dest, Source.nChannels, Source.nSamplesPerSec))
        return TCompressionDirection::Decode;
    if (IsOwn(Dest) && IsPcm16(Source, Dest.nChannels, Dest.nSamplesPerSec))
        return TCompressionDirection::Encode;
    return TCompressionDirection::None;
}

std::vector<TWaveFormatRecord> AdpcmFormats(uint16_t Tag, int (*SamplesPerBlock)(int BlockAlign, int Channels),
                                            const std::vector<uint8_t> &More)
{
    std::vector<TWaveFormatRecord> out;
    // Four rates by two channel counts give eight records. Their order matters, as callers pick a
    // format by its index in this list.
    for (int rate : CodecRates) {
        for (int ch : {1, 2}) {
            // Blocks grow with the rate: 44100 / 11025 = 4 gives 1024 bytes mono and 2048 stereo.
            // At 8000 Hz the division gives 0, which max raises to 1, for 256 bytes.
            const int align = 256 * ch * std::max(1, rate / 11025);
            const int spb = SamplesPerBlock(align, ch);
            // Low byte first, so that ExtraWord(Format, 0) reads the samples per block back.
            std::vector<uint8_t> extra = {uint8_t(spb), uint8_t(spb >> 8)};
            extra.insert(extra.end(), More.begin(), More.end());
            // Blocks per second times block size, rounded down. If a 256-byte block holds 505
            // samples, 8000 Hz gives 8000 * 256 / 505 = 4055 bytes per second.
            out.push_back(Make(Tag, ch, rate, 4, align, int(int64_t(rate) * align / spb), extra));
        }
    }
    return out;
}

void SetText(char *Field, size_t Size, const std::string &Text)
{
    // One byte is kept for the terminator, so a 32-byte field takes at most 31 characters. Size
    // must be at least 1, or Size - 1 wraps around.
    const size_t n = std::min(Size - 1, Text.size());
    std::memcpy(Field, Text.data(), n);
    Field[n] = '\0';
}

void Describe(COMPRESSIONDRIVERDETAILS &Details, uint16_t Mid, uint16_t Pid, uint32_t Support, const char *ShortName,
              const char *LongName, const char *Features)
{
    Details.wMid = Mid;
    Details.wPid = Pid;
    Details.vdwACM = 0x03320000;
    Details.vdwDriver = 0x01000000;
    Details.fdwSupport = Support;
    // The sizeof expressions work because the fields are arrays inside the struct; as pointers
    // they would give the wrong limit.
    SetText(Details.szShortName, sizeof(Details.szShortName), ShortName);
    SetText(Details.szLongName, sizeof(Details.szLongName), LongName);
    SetText(Details.szCopyright, sizeof(Details.szCopyright), "Klarisonic");
    SetText(Details.szLicensing, sizeof(Details.szLicensing), "");
    SetText(Details.szFeatures, sizeof(Details.szFeatures), Features);
}

} // namespace acmformat

// ---------------------------------------------------------------- drivers

CompressionResult CompressionDriverEnum(const TCompressionDriverEnumCallback &Callback, uint32_t Flags)
{
    if (!Callback)
        return COMPRESSION_ERR_INVALPARAM;
    (void)Flags;
    // The callback receives the address of the table entry as id, which stays valid after the
    // enumeration. Stopping early still counts as success.
    for (auto &e : drivers())
        if (!Callback(&e, supportOf(*e.Driver)))
            break;
    return COMPRESSION_OK;
}

CompressionResult CompressionDriverDetails(HCOMPRESSIONDRIVERID Driver, COMPRESSIONDRIVERDETAILS *Details, uint32_t Flags)
{
    if (!isDriver(Driver))
        return COMPRESSION_ERR_INVALHANDLE;
    if (!Details || Flags != 0)
        return Details ? COMPRESSION_ERR_INVALFLAG : COMPRESSION_ERR_INVALPARAM;
    // The clearing has to come before Describe, which fills only part of the struct. The caller's
    // cbStruct is not consulted, so Details must have room for the whole struct.
    std::memset(Details, 0, sizeof(*Details));
    Driver->Driver->Describe(*Details);
    Details->cbStruct = sizeof(COMPRESSIONDRIVERDETAILS);
    Details->fccType = 0x63647561; // "audc"
    Details->cFormatTags = uint32_t(Driver->Driver->Tags().size());
    Details->cFilterTags = 0;
    Details->hicon = nullptr;
    return COMPRESSION_OK;
}

CompressionResult CompressionDriverOpen(HCOMPRESSIONDRIVER *Handle, HCOMPRESSIONDRIVERID Driver, uint32_t Flags)
{
    if (!Handle)
        return COMPRESSION_ERR_INVALPARAM;
    *Handle = nullptr;
    // The caller's handle is already null here, so a failed open does not leave an old value that
    // could be closed twice.
    if (!isDriver(Driver))
        return COMPRESSION_ERR_INVALHANDLE;
    if (Flags != 0)
        return COMPRESSION_ERR_INVALFLAG;
    *Handle = new TCompressionDriverHandle{Driver};
    return COMPRESSION_OK;
}

CompressionResult CompressionDriverClose(HCOMPRESSIONDRIVER Handle, uint32_t Flags)
{
    (void)Flags;
    return closeHandle(Handle);
}

CompressionResult acmDriverID(HCOMPRESSIONDRIVER Handle, HCOMPRESSIONDRIVERID *Driver, uint32_t Flags)
{
    return driverIdOf(Handle, Driver, Flags);
}

CompressionResult acmDriverID(HCOMPRESSIONSTREAM Stream, HCOMPRESSIONDRIVERID *Driver, uint32_t Flags)
{
    return driverIdOf(Stream, Driver, Flags);
}

// ---------------------------------------------------------------- formats

CompressionResult CompressionFormatTagDetails(HCOMPRESSIONDRIVER Handle, COMPRESSIONFORMATTAGDETAILS *Details, uint32_t Flags)
{
    if (!Details)
        return COMPRESSION_ERR_INVALPARAM;
    // Without a handle, a lookup by tag goes through the table and the first driver with that tag
    // answers.
    for (TCompressionDriverEntry *e : driversFor(Handle)) {
        const auto tags = e->Driver->Tags();
        for (size_t i = 0; i < tags.size(); ++i) {
            // Any Flags value other than FORMATTAG selects by index.
            const bool match = Flags == COMPRESSION_FORMATTAGDETAILSF_FORMATTAG ? tags[i].Tag == Details->dwFormatTag
                                                                        : i == Details->dwFormatTagIndex;
            if (!match)
                continue;
            const auto formats = e->Driver->Formats(tags[i].Tag);
            Details->cbStruct = sizeof(COMPRESSIONFORMATTAGDETAILS);
            Details->dwFormatTagIndex = uint32_t(i);
            Details->dwFormatTag = tags[i].Tag;
            // Starts at the bare header and grows to the longest standard format, so a buffer of
            // this size holds each standard format of the tag.
            Details->cbFormatSize = 18;
            for (const auto &f : formats)
                Details->cbFormatSize = std::max<uint32_t>(Details->cbFormatSize, uint32_t(f.Length()));
            Details->fdwSupport = supportOf(*e->Driver);
            Details->cStandardFormats = uint32_t(formats.size());
            acmformat::SetText(Details->szFormatTag, sizeof(Details->szFormatTag), tags[i].Name);
            return COMPRESSION_OK;
        }
        // Reached when the first driver has no tag at that index; the call then ends in
        // NOTPOSSIBLE instead of applying the same index to the next driver.
        if (Flags == COMPRESSION_FORMATTAGDETAILSF_INDEX && Handle == nullptr)
            break; // an index only means something within one driver
    }
    return COMPRESSION_ERR_NOTPOSSIBLE;
}

// FORMAT takes the record at pwfx as input and leaves it as it is; INDEX takes dwFormatTag and
// dwFormatIndex and writes the record found to pwfx. In both, dwFormatTag, the support flags and
// the text are filled on success.
CompressionResult CompressionFormatDetails(HCOMPRESSIONDRIVER Handle, COMPRESSIONFORMATDETAILS *Details, uint32_t Flags)
{
    if (!Details || !Details->pwfx)
        return COMPRESSION_ERR_INVALPARAM;
    if (Flags == COMPRESSION_FORMATDETAILSF_FORMAT) {
        const WAVEFORMATEX &f = *Details->pwfx;
        // The extra data must lie within the caller's room before a driver looks at the format:
        // cbSize 32 needs cbwfx of at least 50.
        if (Details->cbwfx < uint32_t(recordLength(f)))
            return COMPRESSION_ERR_INVALPARAM;
        for (TCompressionDriverEntry *e : driversFor(Handle)) {
            if (e->Driver->Knows(f)) {
                fillDetails(*Details, *e->Driver, f);
                return COMPRESSION_OK;
            }
        }
        return COMPRESSION_ERR_NOTPOSSIBLE;
    }
    if (Flags == COMPRESSION_FORMATDETAILSF_INDEX) {
        for (TCompressionDriverEntry *e : driversFor(Handle)) {
            const auto formats = e->Driver->Formats(uint16_t(Details->dwFormatTag));
            // Also passes over drivers with no formats for this tag. The index is not reduced on
            // the way, so it counts from 0 in each driver's own list.
            if (Details->dwFormatIndex >= formats.size())
                continue;
            const TWaveFormatRecord &r = formats[Details->dwFormatIndex];
            // Too little room ends the search at once, with nothing written yet.
            if (Details->cbwfx < uint32_t(r.Length()))
                return COMPRESSION_ERR_INVALPARAM;
            std::memcpy(Details->pwfx, r.Bytes, r.Length());
            fillDetails(*Details, *e->Driver, r.Ex);
            return COMPRESSION_OK;
        }
        return COMPRESSION_ERR_NOTPOSSIBLE;
    }
    return COMPRESSION_ERR_INVALFLAG;
}

CompressionResult CompressionFormatEnum(HCOMPRESSIONDRIVER Handle, COMPRESSIONFORMATDETAILS *Details, const TCompressionFormatEnumCallback &Callback,
                       uint32_t Flags)
{
    if (!Details || !Details->pwfx || !Callback)
        return COMPRESSION_ERR_INVALPARAM;
    // No driver drives hardware: such lists are empty.
    if (Flags & (COMPRESSION_FORMATENUMF_HARDWARE | COMPRESSION_FORMATENUMF_INPUT | COMPRESSION_FORMATENUMF_OUTPUT))
        return COMPRESSION_OK;
    // The filter lives where the results go: keep it apart.
    TWaveFormatRecord want;
    // Without one of these flags the contents of pwfx are not read, so the buffer need not be
    // filled in beforehand.
    if (Flags & (COMPRESSION_FORMATENUMF_WFORMATTAG | COMPRESSION_FORMATENUMF_NCHANNELS | COMPRESSION_FORMATENUMF_NSAMPLESPERSEC
                 | COMPRESSION_FORMATENUMF_WBITSPERSAMPLE | COMPRESSION_FORMATENUMF_CONVERT | COMPRESSION_FORMATENUMF_SUGGEST)) {
        // Bounded by the caller's room, the size of the record and the format's own length: a PCM
        // filter in a 50-byte buffer copies 18 bytes.
        std::memcpy(want.Bytes, Details->pwfx,
                    std::min<size_t>(Details->cbwfx, std::min(sizeof(want.Bytes), size_t(recordLength(*Details->pwfx)))));
    }
    for (TCompressionDriverEntry *e : driversFor(Handle)) {
        // Counts the formats reported for this driver, across its tags. Those filtered out take no
        // number: if the first two are skipped, the third gets index 0.
        uint32_t index = 0;
        for (const TCompressionFormatTag &tag : e->Driver->Tags()) {
            if ((Flags & COMPRESSION_FORMATENUMF_WFORMATTAG) && tag.Tag != want.Ex.wFormatTag)
                continue;
            for (const TWaveFormatRecord &r : e->Driver->Formats(tag.Tag)) {
                const WAVEFORMATEX &f = r.Ex;
                if ((Flags & COMPRESSION_FORMATENUMF_NCHANNELS) && f.nChannels != want.Ex.nChannels)
                    continue;
                if ((Flags & COMPRESSION_FORMATENUMF_NSAMPLESPERSEC) && f.nSamplesPerSec != want.Ex.nSamplesPerSec)
                    continue;
                if ((Flags & COMPRESSION_FORMATENUMF_WBITSPERSAMPLE) && f.wBitsPerSample != want.Ex.wBitsPerSample)
                    continue;
                // Opening is the test for convertibility, and the codec is destroyed again at
                // once. It comes last, after the cheap field comparisons, and treats CONVERT and
                // SUGGEST alike.
                if ((Flags & (COMPRESSION_FORMATENUMF_CONVERT | COMPRESSION_FORMATENUMF_SUGGEST)) && !e->Driver->Open(want.Ex, f))
                    continue;
                // Ends the whole enumeration, possibly after some callbacks have run, so the
                // caller should give room for the longest format it may meet.
                if (Details->cbwfx < uint32_t(r.Length()))
                    return COMPRESSION_ERR_INVALPARAM;
                // Each round overwrites the same buffer and Details, so a callback must copy what
                // it wants to keep.
                std::memcpy(Details->pwfx, r.Bytes, r.Length());
                Details->dwFormatIndex = index++;
                fillDetails(*Details, *e->Driver, f);
                if (!Callback(e, Details, Details->fdwSupport))
                    return COMPRESSION_OK;
            }
        }
    }
    return COMPRESSION_OK;
}

// ---------------------------------------------------------------- streams

CompressionResult CompressionStreamOpen(HCOMPRESSIONSTREAM *Stream, HCOMPRESSIONDRIVER Driver, const WAVEFORMATEX *Source, const WAVEFORMATEX *Dest,
                       uint32_t Flags)
{
    if (Stream)
        *Stream = nullptr;
    // A null Stream is accepted for a query alone, since a query stores no result.
    if (!Source || !Dest || (!Stream && !(Flags & COMPRESSION_STREAMOPENF_QUERY)))
        return COMPRESSION_ERR_INVALPARAM;
    for (TCompressionDriverEntry *e : driversFor(Driver)) {
        // A query opens a real codec too, so its answer matches what a true open would find; the
        // codec is released on return.
        std::unique_ptr<TCompressionCodec> codec = e->Driver->Open(*Source, *Dest);
        if (!codec)
            continue;
        if (!(Flags & COMPRESSION_STREAMOPENF_QUERY))
            *Stream = new TCompressionStream{e, std::move(codec)};
        return COMPRESSION_OK;
    }
    return COMPRESSION_ERR_NOTPOSSIBLE;
}

CompressionResult CompressionStreamClose(HCOMPRESSIONSTREAM Stream, uint32_t Flags)
{
    (void)Flags;
    // Closing converts nothing more. Output that a codec still holds is lost unless a conversion
    // with the END flag came first.
    return closeHandle(Stream);
}

CompressionResult CompressionStreamSize(HCOMPRESSIONSTREAM Stream, uint32_t Input, uint32_t *Output, uint32_t Flags)
{
    if (!Stream)
        return COMPRESSION_ERR_INVALHANDLE;
    if (!Output)
        return COMPRESSION_ERR_INVALPARAM;
    if (Flags != COMPRESSION_STREAMSIZEF_SOURCE && Flags != COMPRESSION_STREAMSIZEF_DESTINATION)
        return COMPRESSION_ERR_INVALFLAG;
    const uint64_t n = Stream->Codec->StreamSize(Input, Flags == COMPRESSION_STREAMSIZEF_DESTINATION);
    // Zero means that not even one unit fits, or that Input was 0. A result above 32 bits is
    // refused rather than cut: if output is twice the input, 0x80000000 bytes would need
    // 0x100000000.
    if (n == 0 || n > 0xFFFFFFFFu)
        return COMPRESSION_ERR_NOTPOSSIBLE;
    *Output = uint32_t(n);
    return COMPRESSION_OK;
}

CompressionResult CompressionStreamPrepareHeader(HCOMPRESSIONSTREAM Stream, COMPRESSIONSTREAMHEADER *Header, uint32_t Flags)
{
    if (!Stream)
        return COMPRESSION_ERR_INVALHANDLE;
    if (!Header || Header->cbStruct < sizeof(COMPRESSIONSTREAMHEADER) || !Header->pbSrc || !Header->pbDst || Flags != 0)
        return COMPRESSION_ERR_INVALPARAM;
    // Remembers the lengths at this moment as upper limits for later conversions. The header is
    // not tied to the stream, which is merely checked for null.
    Header->dwReservedDriver[0] = Header->cbSrcLength;
    Header->dwReservedDriver[1] = Header->cbDstLength;
    // Assigned, not or-ed, so a DONE bit from earlier use is cleared as well.
    Header->fdwStatus = COMPRESSIONSTREAMHEADER_STATUSF_PREPARED;
    return COMPRESSION_OK;
}

CompressionResult CompressionStreamUnprepareHeader(HCOMPRESSIONSTREAM Stream, COMPRESSIONSTREAMHEADER *Header, uint32_t Flags)
{
    if (!Stream)
        return COMPRESSION_ERR_INVALHANDLE;
    if (!Header || Flags != 0)
        return COMPRESSION_ERR_INVALPARAM;
    if (!(Header->fdwStatus & COMPRESSIONSTREAMHEADER_STATUSF_PREPARED))
        return COMPRESSION_ERR_UNPREPARED;
    // DONE stays set. The buffers belong to the caller and are not freed; unpreparing a second
    // time gives UNPREPARED.
    Header->fdwStatus &= ~COMPRESSIONSTREAMHEADER_STATUSF_PREPARED;
    return COMPRESSION_OK;
}

CompressionResult CompressionStreamConvert(HCOMPRESSIONSTREAM Stream, COMPRESSIONSTREAMHEADER *Header, uint32_t Flags)
{
    if (!Stream)
        return COMPRESSION_ERR_INVALHANDLE;
    if (!Header)
        return COMPRESSION_ERR_INVALPARAM;
    if (!(Header->fdwStatus & COMPRESSIONSTREAMHEADER_STATUSF_PREPARED))
        return COMPRESSION_ERR_UNPREPARED;
    // Lengths may shrink after preparing but not grow: a header prepared for 4096 source bytes
    // takes a last piece of 1000 and refuses 5000.
    if (Header->cbSrcLength > Header->dwReservedDriver[0] || Header->cbDstLength > Header->dwReservedDriver[1])
        return COMPRESSION_ERR_INVALPARAM;
    TCompressionCodec &codec = *Stream->Codec;
    // Must come before the conversion, or state from the previous run would flow into the first
    // units of the new one.
    if (Flags & COMPRESSION_STREAMCONVERTF_START)
        codec.Reset();
    // Writes the used lengths straight into the header. The caller advances by cbSrcLengthUsed,
    // which can be less than it offered.
    codec.ConvertBytes(Header->pbSrc, Header->cbSrcLength, Header->pbDst, Header->cbDstLength,
                       (Flags & COMPRESSION_STREAMCONVERTF_END) != 0, Header->cbSrcLengthUsed, Header->cbDstLengthUsed);
    // The conversion has finished by the time the call returns. DONE is set even when no whole
    // unit fitted, so progress shows in the used lengths and not in this bit.
    Header->fdwStatus |= COMPRESSIONSTREAMHEADER_STATUSF_DONE;
    return COMPRESSION_OK;
}
