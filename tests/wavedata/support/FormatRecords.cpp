/*
 * Produces wave format records in two ways: PcmChoice computes every field from its arguments,
 * while AcmFormat describes what it wants and takes over a record listed by the compression layer.
 */
#include "FormatRecords.h"

#include "platform/compression/Compression.h"

namespace formatrecords {

WAVEFORMATEXTENSIBLE PcmChoice(uint16_t Tag, int Channels, int Rate, int Bits, const TGuid &SubFormat)
{
    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = Tag;
    f.Format.nChannels = uint16_t(Channels);
    f.Format.nSamplesPerSec = uint32_t(Rate);
    // Bytes per frame, which the byte rate builds on: 2 channels of 16 bits give 4, and 44100 Hz
    // then gives 176400 bytes per second.
    f.Format.nBlockAlign = uint16_t(Channels * Bits / 8);
    f.Format.nAvgBytesPerSec = uint32_t(Rate) * f.Format.nBlockAlign;
    f.Format.wBitsPerSample = uint16_t(Bits);
    if (Tag == WAVE_FORMAT_EXTENSIBLE) {
        // The extensible fields add 22 bytes after the basic header.
        f.Format.cbSize = 22;
        f.wValidBitsPerSample = uint16_t(Bits);
        f.dwChannelMask = Channels == 1 ? 1 : 3;
        f.SubFormat = SubFormat;
    }
    return f;
}

TWaveFormatRecord AcmFormat(uint16_t Tag, int Channels, int Rate, int Bits)
{
    TWaveFormatRecord want, found;
    want.Ex.wFormatTag = Tag;
    want.Ex.nChannels = uint16_t(Channels);
    want.Ex.nSamplesPerSec = uint32_t(Rate);
    want.Ex.wBitsPerSample = uint16_t(Bits);
    COMPRESSIONFORMATDETAILS d{};
    d.cbStruct = sizeof(d);
    d.pwfx = &want.Ex;
    d.cbwfx = sizeof(want.Bytes);
    uint32_t flags = COMPRESSION_FORMATENUMF_WFORMATTAG | COMPRESSION_FORMATENUMF_NCHANNELS | COMPRESSION_FORMATENUMF_NSAMPLESPERSEC;
    // With Bits 0 the depth is no criterion.
    if (Bits)
        flags |= COMPRESSION_FORMATENUMF_WBITSPERSAMPLE;
    // The callback returns false to stop at the first match; without a match found keeps its
    // initial state.
    CompressionFormatEnum(nullptr, &d, [&](HCOMPRESSIONDRIVERID, COMPRESSIONFORMATDETAILS *f, uint32_t) {
        found.Assign(f->pwfx);
        return false;
    }, flags);
    return found;
}

} // namespace formatrecords
