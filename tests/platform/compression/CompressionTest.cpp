/*
 * Checks the compression library against the sox program and against fixed figures. The codec
 * tests make a synthetic signal, let one side encode it and both sides decode it, and require
 * identical samples; RIFF files carry the data between the two, so the helpers here read and write
 * just enough of that format. Conversions of audio data in the codec and sample-size tests run
 * through one helper that feeds a stream piecewise and carries unused bytes forward. The other
 * tests query drivers, formats and stream sizes directly, and pin down which conversions are
 * refused. The sox program must be installed for the tests that call it.
 */
#include "platform/compression/Compression.h"

#include "support/TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using klstest::TempFolder;

namespace {

// True only when sox ran to its end within 60 seconds and returned 0; a program that cannot be
// started also gives false.
bool sox(const QStringList &args)
{
    QProcess p;
    p.start("sox", args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Has sox write headerless signed 16-bit little-endian samples to its standard output. The exit
// code is not looked at: a run that fails to start gives an empty vector, which the callers' size
// checks turn into a test failure.
std::vector<int16_t> soxDecode(const QString &File)
{
    QProcess p;
    p.start("sox", {File, "-t", "raw", "-e", "signed", "-b", "16", "-L", "-"});
    p.waitForFinished(60000);
    const QByteArray raw = p.readAllStandardOutput();
    std::vector<int16_t> out(raw.size() / 2);
    std::memcpy(out.data(), raw.constData(), out.size() * 2);
    return out;
}

// The four bytes are taken as they lie in memory, so they come out in RIFF's order on a
// little-endian machine.
QByteArray le32(uint32_t v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); }

// The format is filled through its raw Bytes and then read through Ex, two views of the same
// storage, so the extra fields a codec puts behind the plain header are kept as well.
struct TWav {
    TWaveFormatRecord Format;
    QByteArray Data;
};

// The format and data of a RIFF file (pad bytes after odd chunks skipped).
TWav readWav(const QString &File)
{
    const QByteArray b = klstest::readAll(File);
    TWav w;
    // The first 12 bytes are "RIFF", the file size and "WAVE"; after them each chunk has an 8-byte
    // head of name and size. The walk ends when no whole head is left.
    for (int pos = 12; pos + 8 <= b.size();) {
        uint32_t size;
        std::memcpy(&size, b.constData() + pos + 4, 4);
        const QByteArray id = b.mid(pos, 4);
        if (id == "fmt ")
            std::memcpy(w.Format.Bytes, b.constData() + pos + 8, std::min<uint32_t>(size, sizeof(w.Format.Bytes)));
        else if (id == "data")
            w.Data = b.mid(pos + 8, int(size));
        // The stored size leaves out the pad byte, so it is added here: an odd chunk of 333 bytes
        // moves on by 8 + 333 + 1 = 342. Without it, the names of all later chunks would be read
        // one byte off.
        pos += 8 + int(size) + int(size & 1);
    }
    return w;
}

// Format must be the head of a record that really holds its cbSize extra bytes, since they are
// read from directly behind it. Frames goes into the "fact" chunk and counts samples per channel,
// which the size of coded data alone does not tell.
QByteArray makeWav(const WAVEFORMATEX &Format, const QByteArray &Data, uint32_t Frames)
{
    // 18 bytes are the plain header including cbSize itself; the codec's extra bytes follow.
    const int f = 18 + Format.cbSize;
    QByteArray body = "WAVEfmt " + le32(uint32_t(f)) + QByteArray(reinterpret_cast<const char *>(&Format), f);
    body += "fact" + le32(4) + le32(Frames) + "data" + le32(uint32_t(Data.size())) + Data;
    if (Data.size() & 1)
        body += '\0';
    // The outer size covers everything after itself, the pad byte included, while the size of the
    // data chunk above leaves the pad out.
    return "RIFF" + le32(uint32_t(body.size())) + body;
}

TWaveFormatRecord pcm16(int Channels, int Rate)
{
    TWaveFormatRecord r;
    // Rate, block size and byte rate must agree: 2 channels at 8000 Hz give blocks of 4 bytes and
    // 32000 bytes a second. The last 0 says that no extra bytes follow.
    r.Ex = {WAVE_FORMAT_PCM, uint16_t(Channels), uint32_t(Rate), uint32_t(Rate * 2 * Channels), uint16_t(2 * Channels), 16, 0};
    return r;
}

// The first standard format of Tag into Format; false when there is none.
bool firstFormat(uint16_t Tag, TWaveFormatRecord &Format)
{
    // Zeroing the structure also sets the index within the tag to 0, which is what asks for the
    // first format.
    COMPRESSIONFORMATDETAILS d{};
    d.cbStruct = sizeof(d);
    d.dwFormatTag = Tag;
    d.pwfx = &Format.Ex;
    d.cbwfx = sizeof(Format.Bytes);
    return CompressionFormatDetails(nullptr, &d, COMPRESSION_FORMATDETAILSF_INDEX) == COMPRESSION_OK;
}

// Runs a whole buffer through a stream, in pieces of Piece source bytes,
// carrying what a conversion leaves over into the next one.
QByteArray convertAll(const WAVEFORMATEX &Source, const WAVEFORMATEX &Dest, const QByteArray &In, uint32_t Piece)
{
    // Piece must hold at least one whole source block. With less, no conversion would use
    // anything, the buffer would stay full and the loop below would never advance.
    HCOMPRESSIONSTREAM has = nullptr;
    EXPECT_EQ(CompressionStreamOpen(&has, nullptr, &Source, &Dest, COMPRESSION_STREAMOPENF_NONREALTIME), COMPRESSION_OK);
    if (!has)
        return {};
    uint32_t dstSize = 0;
    EXPECT_EQ(CompressionStreamSize(has, Piece, &dstSize, COMPRESSION_STREAMSIZEF_SOURCE), COMPRESSION_OK);
    std::vector<uint8_t> src(Piece), dst(dstSize);
    // The header is prepared once for the full buffers and reused for every piece; only the source
    // length changes between conversions.
    COMPRESSIONSTREAMHEADER h{};
    h.cbStruct = sizeof(h);
    h.pbSrc = src.data();
    h.cbSrcLength = Piece;
    h.pbDst = dst.data();
    h.cbDstLength = dstSize;
    EXPECT_EQ(CompressionStreamPrepareHeader(has, &h, 0), COMPRESSION_OK);
    QByteArray out;
    int pos = 0, keep = 0;
    bool first = true;
    while (pos < In.size()) {
        // Reads only as much as fits behind the bytes kept from last time. With pieces of 3001 and
        // blocks of 256, the first conversion uses 11 blocks or 2816 bytes and keeps 185, so the
        // next read takes 2816 again.
        const int n = std::min<int>(int(Piece) - keep, int(In.size()) - pos);
        std::memcpy(src.data() + keep, In.constData() + pos, n);
        pos += n;
        h.cbSrcLength = uint32_t(keep + n);
        // The block-align flag makes the stream leave an incomplete block unused instead of
        // converting it. The start flag goes with the first piece only, as later pieces continue
        // the same stream.
        EXPECT_EQ(CompressionStreamConvert(has, &h, COMPRESSION_STREAMCONVERTF_BLOCKALIGN | (first ? COMPRESSION_STREAMCONVERTF_START : 0)),
                  COMPRESSION_OK);
        first = false;
        out.append(reinterpret_cast<const char *>(dst.data()), int(h.cbDstLengthUsed));
        // What was not used moves to the front of the buffer. Bytes still kept when the input runs
        // out are dropped, so a tail shorter than a block never reaches the output.
        keep = int(h.cbSrcLength - h.cbSrcLengthUsed);
        std::memmove(src.data(), src.data() + h.cbSrcLengthUsed, keep);
    }
    // The header goes back with the length it was prepared with, not with that of the last piece.
    h.cbSrcLength = Piece;
    EXPECT_EQ(CompressionStreamUnprepareHeader(has, &h, 0), COMPRESSION_OK);
    EXPECT_EQ(CompressionStreamClose(has, 0), COMPRESSION_OK);
    return out;
}

// Views the bytes as 16-bit samples; an odd last byte is left out.
std::vector<int16_t> samples(const QByteArray &b)
{
    std::vector<int16_t> out(b.size() / 2);
    std::memcpy(out.data(), b.constData(), out.size() * 2);
    return out;
}

// A test signal: a rising tone with a little noise, Frames x Channels samples.
QByteArray signal(int Frames, int Channels, int Rate)
{
    std::vector<int16_t> s(size_t(Frames) * Channels);
    // A fixed seed gives the same noise, and so the same test data, on every run.
    uint32_t seed = 5;
    double phase = 0;
    for (int i = 0; i < Frames; ++i) {
        // The phase is summed step by step because the frequency changes with each frame, from 200
        // Hz to just under 1700 Hz; that stays below half the 8000 Hz rate the tests use.
        phase += 2 * M_PI * (200.0 + 1500.0 * i / Frames) / Rate;
        for (int c = 0; c < Channels; ++c) {
            seed = seed * 1664525u + 1013904223u;
            // The top 6 bits of the seed give noise from -32 to 31, so the peak stays near 12032
            // and cannot overflow 16 bits. Each channel is shifted by one radian against the one
            // before, so mixed-up channels would show in a comparison.
            s[size_t(i) * Channels + c] = int16_t(std::lrint(12000 * std::sin(phase + c) + int(seed >> 26) - 32));
        }
    }
    return QByteArray(reinterpret_cast<const char *>(s.data()), int(s.size() * 2));
}

// Signal energy over error energy in decibels, taken over the length both have: a ratio of 1000
// gives 30. The error counts as at least 1, so identical samples do not divide by zero; with no
// samples the result is minus infinity and fails any minimum.
double snrDb(const std::vector<int16_t> &Ref, const std::vector<int16_t> &Got)
{
    double sig = 0, err = 0;
    for (size_t i = 0; i < std::min(Ref.size(), Got.size()); ++i) {
        sig += double(Ref[i]) * Ref[i];
        err += double(Ref[i] - Got[i]) * (Ref[i] - Got[i]);
    }
    return 10 * std::log10(sig / std::max(err, 1.0));
}

// One codec as both sides know it: the name sox takes on its command line and the tag expected in
// the file it writes.
struct TCodecCase {
    const char *name;
    const char *soxEncoding;
    uint16_t tag;
    int channels;
    double minSnr; // of our encoder, decoded
};

// The minimum falls with how coarsely a codec codes: 30 dB for the two logarithmic ones, 15 for
// ADPCM and 10 for GSM, whose output follows the waveform least closely.
const TCodecCase CodecCases[] = {
    {"A-law", "a-law", WAVE_FORMAT_ALAW, 2, 30},
    {"u-law", "mu-law", WAVE_FORMAT_MULAW, 1, 30},
    {"IMA ADPCM mono", "ima-adpcm", WAVE_FORMAT_IMA_ADPCM, 1, 15},
    {"IMA ADPCM stereo", "ima-adpcm", WAVE_FORMAT_IMA_ADPCM, 2, 15},
    {"MS ADPCM mono", "ms-adpcm", WAVE_FORMAT_ADPCM, 1, 15},
    {"MS ADPCM stereo", "ms-adpcm", WAVE_FORMAT_ADPCM, 2, 15},
    {"GSM 6.10", "gsm-full-rate", WAVE_FORMAT_GSM610, 1, 10},
};

} // namespace

TEST(Compression, DecodesWhatSoxEncodesExactlyAsSoxDoes)
{
    TempFolder tmp;
    for (const TCodecCase &c : CodecCases) {
        SCOPED_TRACE(c.name);
        const QString raw = tmp.file("in.raw"), wav = tmp.file("x.wav");
        ASSERT_TRUE(klstest::writeAll(raw, signal(12345, c.channels, 8000)));
        // The input has no header, so rate, encoding, channels and byte order are all spelled out.
        // -D turns off sox's dithering, which would add noise of its own.
        ASSERT_TRUE(sox({"-D", "-t", "raw", "-r", "8000", "-e", "signed", "-b", "16", "-c", QString::number(c.channels),
                         "-L", raw, "-e", c.soxEncoding, wav}));
        const TWav w = readWav(wav);
        ASSERT_EQ(w.Format.Ex.wFormatTag, c.tag);
        const TWaveFormatRecord target = pcm16(c.channels, 8000);
        // Odd piece sizes, so that conversions leave parts of blocks over.
        const auto ours = samples(convertAll(w.Format.Ex, target.Ex, w.Data, 3001));
        const auto ref = soxDecode(wav);
        // Our side decodes whole blocks and may give more samples than sox does; only those sox
        // gives are compared.
        ASSERT_GE(ours.size(), ref.size());
        // Guards the loop below: an empty or much too short decode by sox would otherwise pass
        // with little or nothing compared.
        ASSERT_GT(ref.size(), 12345u * c.channels - 400);
        for (size_t i = 0; i < ref.size(); ++i)
            ASSERT_EQ(ours[i], ref[i]) << "sample " << i;
    }
}

TEST(Compression, EncodesWhatSoxDecodesAsWeDo)
{
    TempFolder tmp;
    for (const TCodecCase &c : CodecCases) {
        SCOPED_TRACE(c.name);
        // The driver's own format for 8000 Hz and these channels.
        TWaveFormatRecord format, pick;
        pick.Ex.wFormatTag = c.tag;
        pick.Ex.nChannels = uint16_t(c.channels);
        pick.Ex.nSamplesPerSec = 8000;
        COMPRESSIONFORMATDETAILS d{};
        d.cbStruct = sizeof(d);
        d.pwfx = &pick.Ex;
        d.cbwfx = sizeof(pick.Bytes);
        bool found = false;
        // Tag, channels and rate are the fields to match. Returning false ends the enumeration at
        // the first hit, and the format is copied with its extra bytes because the codec needs
        // them to open a stream.
        ASSERT_EQ(CompressionFormatEnum(nullptr, &d, [&](HCOMPRESSIONDRIVERID, COMPRESSIONFORMATDETAILS *f, uint32_t) {
                      std::memcpy(format.Bytes, f->pwfx, 18 + f->pwfx->cbSize);
                      found = true;
                      return false;
                  }, COMPRESSION_FORMATENUMF_WFORMATTAG | COMPRESSION_FORMATENUMF_NCHANNELS | COMPRESSION_FORMATENUMF_NSAMPLESPERSEC),
                  COMPRESSION_OK);
        ASSERT_TRUE(found);

        const TWaveFormatRecord source = pcm16(c.channels, 8000);
        const QByteArray in = signal(16000, c.channels, 8000);
        const QByteArray coded = convertAll(source.Ex, format.Ex, in, 5000);
        ASSERT_FALSE(coded.isEmpty());
        // Decoding comes before writing the file, because the number of samples we get back is the
        // frame count its header has to state.
        const auto ours = samples(convertAll(format.Ex, source.Ex, coded, 4096));
        const QString wav = tmp.file("ours.wav");
        ASSERT_TRUE(klstest::writeAll(wav, makeWav(format.Ex, coded, uint32_t(ours.size() / c.channels))));
        const auto viaSox = soxDecode(wav);
        ASSERT_EQ(viaSox.size(), ours.size());
        EXPECT_TRUE(viaSox == ours);
        // Agreeing with sox only proves that both decode alike; this shows that the coded data
        // still resembles the signal that went in.
        EXPECT_GT(snrDb(samples(in), ours), c.minSnr);
    }
}

TEST(Compression, DriverListAndDetails)
{
    std::vector<HCOMPRESSIONDRIVERID> ids;
    // Returning true asks for the next driver, so the list is complete.
    ASSERT_EQ(CompressionDriverEnum([&](HCOMPRESSIONDRIVERID id, uint32_t) {
                  ids.push_back(id);
                  return true;
              }, 0),
              COMPRESSION_OK);
    ASSERT_EQ(ids.size(), 6u);
    std::map<std::string, COMPRESSIONDRIVERDETAILS> byName;
    for (HCOMPRESSIONDRIVERID id : ids) {
        COMPRESSIONDRIVERDETAILS d{};
        d.cbStruct = sizeof(d);
        ASSERT_EQ(CompressionDriverDetails(id, &d, 0), COMPRESSION_OK);
        EXPECT_GT(std::strlen(d.szLongName), 0u);
        EXPECT_GE(d.cFormatTags, 1u);
        byName[d.szShortName] = d;
    }
    ASSERT_TRUE(byName.count("PCM"));
    EXPECT_EQ(byName["PCM"].wMid, COMPRESSION_MID_PCM_CONVERTER);
    EXPECT_EQ(byName["PCM"].wPid, COMPRESSION_PID_PCM_CONVERTER);
    // One driver serves both G.711 codings, A-law and u-law.
    EXPECT_EQ(byName["CCITT G.711"].cFormatTags, 2u);
    EXPECT_TRUE(byName.count("MPEG Layer-3"));
    EXPECT_EQ(CompressionDriverDetails(nullptr, nullptr, 0), COMPRESSION_ERR_INVALHANDLE);

    // Format names and tag names of each driver; every listed format opens.
    for (HCOMPRESSIONDRIVERID id : ids) {
        HCOMPRESSIONDRIVER had = nullptr;
        ASSERT_EQ(CompressionDriverOpen(&had, id, 0), COMPRESSION_OK);
        HCOMPRESSIONDRIVERID back = nullptr;
        ASSERT_EQ(acmDriverID(had, &back, 0), COMPRESSION_OK);
        EXPECT_EQ(back, id);
        TWaveFormatRecord buf;
        COMPRESSIONFORMATDETAILS d{};
        d.cbStruct = sizeof(d);
        d.pwfx = &buf.Ex;
        d.cbwfx = sizeof(buf.Bytes);
        int count = 0;
        // With an open driver given, only that driver's formats may come, which the first check in
        // the callback confirms.
        ASSERT_EQ(CompressionFormatEnum(had, &d, [&](HCOMPRESSIONDRIVERID from, COMPRESSIONFORMATDETAILS *f, uint32_t) {
                      EXPECT_EQ(from, id);
                      EXPECT_GT(std::strlen(f->szFormat), 0u);
                      EXPECT_EQ(f->dwFormatTag, f->pwfx->wFormatTag);
                      COMPRESSIONFORMATTAGDETAILS t{};
                      t.cbStruct = sizeof(t);
                      t.dwFormatTag = f->dwFormatTag;
                      EXPECT_EQ(CompressionFormatTagDetails(had, &t, COMPRESSION_FORMATTAGDETAILSF_FORMATTAG), COMPRESSION_OK);
                      EXPECT_GT(std::strlen(t.szFormatTag), 0u);
                      // Every coded format must convert both from and to 16-bit PCM of the same
                      // rate and channels. A query opens nothing, so it takes no place for a
                      // handle and needs no close.
                      if (f->pwfx->wFormatTag != WAVE_FORMAT_PCM) {
                          const TWaveFormatRecord p = pcm16(f->pwfx->nChannels, int(f->pwfx->nSamplesPerSec));
                          EXPECT_EQ(CompressionStreamOpen(nullptr, had, &p.Ex, f->pwfx, COMPRESSION_STREAMOPENF_QUERY), COMPRESSION_OK)
                              << f->szFormat;
                          EXPECT_EQ(CompressionStreamOpen(nullptr, had, f->pwfx, &p.Ex, COMPRESSION_STREAMOPENF_QUERY), COMPRESSION_OK)
                              << f->szFormat;
                      }
                      ++count;
                      return true;
                  }, 0),
                  COMPRESSION_OK);
        // The checks above sit in a callback; a driver that lists no format would pass them all
        // without running one.
        EXPECT_GT(count, 0);
        CompressionDriverClose(had, 0);
    }
}

TEST(Compression, FormatDetailsFindTheDriverOfAFormat)
{
    TempFolder tmp;
    ASSERT_TRUE(sox({"-n", "-r", "8000", "-e", "ms-adpcm", tmp.file("m.wav"), "synth", "0.1", "sine", "300"}));
    TWav w = readWav(tmp.file("m.wav"));
    COMPRESSIONFORMATDETAILS d{};
    d.cbStruct = sizeof(d);
    d.dwFormatTag = w.Format.Ex.wFormatTag;
    d.pwfx = &w.Format.Ex;
    d.cbwfx = sizeof(w.Format.Bytes);
    // Here the format is the question and its description the answer, the opposite of the lookup
    // by index further down.
    ASSERT_EQ(CompressionFormatDetails(nullptr, &d, COMPRESSION_FORMATDETAILSF_FORMAT), COMPRESSION_OK);
    EXPECT_EQ(d.dwFormatTag, WAVE_FORMAT_ADPCM);
    EXPECT_STREQ(d.szFormat, "8000 Hz, 4 Bit, Mono, 4 KB/s");

    TWaveFormatRecord unknown;
    unknown.Ex = {0x1234, 1, 8000, 8000, 1, 8, 0};
    d.pwfx = &unknown.Ex;
    EXPECT_EQ(CompressionFormatDetails(nullptr, &d, COMPRESSION_FORMATDETAILSF_FORMAT), COMPRESSION_ERR_NOTPOSSIBLE);

    // By index within a tag.
    TWaveFormatRecord out;
    COMPRESSIONFORMATDETAILS byIndex{};
    byIndex.cbStruct = sizeof(byIndex);
    byIndex.dwFormatTag = WAVE_FORMAT_GSM610;
    byIndex.dwFormatIndex = 0;
    byIndex.pwfx = &out.Ex;
    byIndex.cbwfx = sizeof(out.Bytes);
    ASSERT_EQ(CompressionFormatDetails(nullptr, &byIndex, COMPRESSION_FORMATDETAILSF_INDEX), COMPRESSION_OK);
    EXPECT_EQ(out.Ex.nBlockAlign, 65);
    // A block of 65 bytes holds 320 samples, so 8000 Hz takes 25 blocks or 1625 bytes a second.
    // The text below shows that as 2 KB/s, not cut down to 1.
    EXPECT_EQ(out.Ex.nAvgBytesPerSec, 1625u);
    EXPECT_STREQ(byIndex.szFormat, "8000 Hz, Mono, 2 KB/s");
}

TEST(Compression, StreamSizesAndConversionRules)
{
    TWaveFormatRecord ima;
    ASSERT_TRUE(firstFormat(WAVE_FORMAT_IMA_ADPCM, ima)); // 8000 Hz mono: 256-byte blocks of 505
    const TWaveFormatRecord pcm = pcm16(1, 8000);

    HCOMPRESSIONSTREAM dec = nullptr;
    ASSERT_EQ(CompressionStreamOpen(&dec, nullptr, &ima.Ex, &pcm.Ex, 0), COMPRESSION_OK);
    HCOMPRESSIONDRIVERID driver = nullptr;
    // The stream was opened without naming a driver; asking the stream for its driver shows which
    // one was chosen.
    ASSERT_EQ(acmDriverID(dec, &driver, 0), COMPRESSION_OK);
    COMPRESSIONDRIVERDETAILS dd{};
    ASSERT_EQ(CompressionDriverDetails(driver, &dd, 0), COMPRESSION_OK);
    EXPECT_STREQ(dd.szShortName, "IMA ADPCM");

    uint32_t n = 0;
    // A source size is rounded up to whole blocks: even 1 byte reserves room for a block of 505
    // samples, 1010 bytes.
    EXPECT_EQ(CompressionStreamSize(dec, 1, &n, COMPRESSION_STREAMSIZEF_SOURCE), COMPRESSION_OK);
    EXPECT_EQ(n, 1010u);
    // 600 bytes are 2 blocks and a part, counted as 3: 3 x 1010 = 3030.
    EXPECT_EQ(CompressionStreamSize(dec, 600, &n, COMPRESSION_STREAMSIZEF_SOURCE), COMPRESSION_OK);
    EXPECT_EQ(n, 3030u);
    // A destination size is rounded down: 2 decoded blocks (2020 bytes) fit into 3000, and they
    // come from 512 source bytes.
    EXPECT_EQ(CompressionStreamSize(dec, 3000, &n, COMPRESSION_STREAMSIZEF_DESTINATION), COMPRESSION_OK);
    EXPECT_EQ(n, 512u);
    // 1000 bytes cannot take even one decoded block of 1010, so there is no answer to give.
    EXPECT_EQ(CompressionStreamSize(dec, 1000, &n, COMPRESSION_STREAMSIZEF_DESTINATION), COMPRESSION_ERR_NOTPOSSIBLE);

    std::vector<uint8_t> src(600, 0), dst(4000);
    COMPRESSIONSTREAMHEADER h{};
    h.cbStruct = sizeof(h);
    h.pbSrc = src.data();
    h.cbSrcLength = 600;
    h.pbDst = dst.data();
    h.cbDstLength = 4000;
    // Has to come before the header is prepared, as it checks that an unprepared one is refused.
    EXPECT_EQ(CompressionStreamConvert(dec, &h, 0), COMPRESSION_ERR_UNPREPARED);
    ASSERT_EQ(CompressionStreamPrepareHeader(dec, &h, 0), COMPRESSION_OK);
    ASSERT_EQ(CompressionStreamConvert(dec, &h, COMPRESSION_STREAMCONVERTF_BLOCKALIGN | COMPRESSION_STREAMCONVERTF_START), COMPRESSION_OK);
    EXPECT_EQ(h.cbSrcLengthUsed, 512u); // two whole blocks; the rest waits
    EXPECT_EQ(h.cbDstLengthUsed, 2020u);
    EXPECT_TRUE(h.fdwStatus & COMPRESSIONSTREAMHEADER_STATUSF_DONE);
    h.cbDstLength = 1500; // room for one block only
    // The source still offers 600 bytes, but 1500 hold only one block of 1010, so the destination
    // sets the limit this time.
    ASSERT_EQ(CompressionStreamConvert(dec, &h, COMPRESSION_STREAMCONVERTF_BLOCKALIGN), COMPRESSION_OK);
    EXPECT_EQ(h.cbSrcLengthUsed, 256u);
    h.cbSrcLength = 700; // more than was prepared
    EXPECT_EQ(CompressionStreamConvert(dec, &h, 0), COMPRESSION_ERR_INVALPARAM);
    // Back to the prepared length, so that the header can be released.
    h.cbSrcLength = 600;
    EXPECT_EQ(CompressionStreamUnprepareHeader(dec, &h, 0), COMPRESSION_OK);
    EXPECT_EQ(CompressionStreamClose(dec, 0), COMPRESSION_OK);

    // Conversions no driver offers.
    const TWaveFormatRecord pcm44 = pcm16(1, 44100), pcm8bit = [] {
        TWaveFormatRecord r = pcm16(1, 8000);
        r.Ex.wBitsPerSample = 8;
        r.Ex.nBlockAlign = 1;
        r.Ex.nAvgBytesPerSec = 8000;
        return r;
    }();
    HCOMPRESSIONSTREAM none = nullptr;
    // The rates differ, 8000 against 44100 Hz, and decoding does not resample.
    EXPECT_EQ(CompressionStreamOpen(&none, nullptr, &ima.Ex, &pcm44.Ex, 0), COMPRESSION_ERR_NOTPOSSIBLE);
    EXPECT_EQ(none, nullptr);
    // The counterpart: between PCM formats of one rate, a change of sample size is offered.
    EXPECT_EQ(CompressionStreamOpen(nullptr, nullptr, &pcm.Ex, &pcm8bit.Ex, COMPRESSION_STREAMOPENF_QUERY), COMPRESSION_OK);
    TWaveFormatRecord damaged = ima;
    // A mono IMA block starts with a 4-byte header, so 3 bytes cannot hold a block at all.
    damaged.Ex.nBlockAlign = 3;
    EXPECT_EQ(CompressionStreamOpen(nullptr, nullptr, &damaged.Ex, &pcm.Ex, COMPRESSION_STREAMOPENF_QUERY), COMPRESSION_ERR_NOTPOSSIBLE);
}

// Files may hold ADPCM blocks with fewer samples than fit; they decode, but
// what we write always fills its blocks.
TEST(Compression, AdpcmBlocksThatAreNotFullDecodeButAreNeverWritten)
{
    for (const uint16_t tag : {WAVE_FORMAT_IMA_ADPCM, WAVE_FORMAT_ADPCM}) {
        SCOPED_TRACE(tag);
        TWaveFormatRecord full;
        ASSERT_TRUE(firstFormat(tag, full));
        const TWaveFormatRecord pcm = pcm16(full.Ex.nChannels, int(full.Ex.nSamplesPerSec));
        TWaveFormatRecord partial = full;
        // Bytes 18 and 19 are the first extra field behind the plain header, the samples per
        // block, low byte first. For 505 this gives 497, stored as F1 01.
        const uint16_t samples = uint16_t(full.Bytes[18] | full.Bytes[19] << 8) - 8;
        partial.Bytes[18] = uint8_t(samples);
        partial.Bytes[19] = uint8_t(samples >> 8);
        // The two full cases differ from the partial ones in the sample count alone, so a refusal
        // in the last row can have no other cause.
        const struct {
            const char *name;
            const TWaveFormatRecord &source, &dest;
            CompressionResult expected;
        } cases[] = {
            {"full blocks decode", full, pcm, COMPRESSION_OK},
            {"full blocks are written", pcm, full, COMPRESSION_OK},
            {"partial blocks decode", partial, pcm, COMPRESSION_OK},
            {"partial blocks are not written", pcm, partial, COMPRESSION_ERR_NOTPOSSIBLE},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(CompressionStreamOpen(nullptr, nullptr, &c.source.Ex, &c.dest.Ex, COMPRESSION_STREAMOPENF_QUERY), c.expected);
        }
    }
}

TEST(Compression, PcmConverterChangesTheSampleSize)
{
    const TWaveFormatRecord p16 = pcm16(2, 22050);
    TWaveFormatRecord p8 = p16;
    p8.Ex.wBitsPerSample = 8;
    // Two channels of one byte make a frame of 2 bytes, and 22050 of them make 44100 bytes a
    // second.
    p8.Ex.nBlockAlign = 2;
    p8.Ex.nAvgBytesPerSec = 44100;
    const int16_t in[6] = {0, 32767, -32768, 127, 128, -129};
    const QByteArray bytes(reinterpret_cast<const char *>(in), sizeof(in));
    const QByteArray eight = convertAll(p16.Ex, p8.Ex, bytes, 12);
    // Each sample keeps its high byte, moved up by 128 because 8-bit PCM is unsigned. Nothing is
    // rounded: 127 becomes 80 just like 0, 128 becomes 81, and -129 goes down to 7f.
    EXPECT_EQ(eight, QByteArray::fromHex("80ff0080817f"));
    const auto back = samples(convertAll(p8.Ex, p16.Ex, eight, 6));
    // The way back takes off 128 and multiplies by 256, so the low byte is lost: ff gives 127 x
    // 256 = 32512, not 32767, and 7f gives -256.
    EXPECT_EQ(back, (std::vector<int16_t>{0, 32512, -32768, 0, 256, -256}));
}
