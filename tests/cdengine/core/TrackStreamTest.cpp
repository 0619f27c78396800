// Audio files as CD audio streams: sox-made files of exact lengths read
// bit for bit, the rounding to whole sectors, files of other formats
// converted (their tone measured afterwards), files refused with a reason,
// tags, pauses and the time texts.
#include "CdBurnRig.h"

#include "cdengine/core/CdBurnTrack.h"
#include "cdengine/core/CdBurnUtils.h"
#include "wavedata/core/formats/MP3File.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace cdbtest;

// Takes interleaved 16-bit PCM as bytes and gives left, right, left, right in the machine's byte
// order. The copy avoids reading the byte buffer through a pointer of another type, and an odd
// last byte would be dropped by the division.
std::vector<int16_t> Samples(const QByteArray &Pcm)
{
    std::vector<int16_t> s(size_t(Pcm.size()) / 2);
    std::memcpy(s.data(), Pcm.constData(), s.size() * 2);
    return s;
}

// Reads the stream from its start in pieces of Chunk bytes, the last one shorter when Chunk does
// not divide the size. The seek comes first so that one track can be read again with another chunk
// size. Chunk must be above zero, or the loop would not end.
QByteArray ReadStream(TCDBurnAudioTrack &Track, int Chunk)
{
    QByteArray all;
    Track.Seek(0, 0);
    const int64_t size = Track.GetSize();
    while (all.size() < size) {
        // The filler is not zero, so bytes that Read leaves untouched show up in the comparison
        // instead of passing for the silence that pads the last sector.
        QByteArray piece(int(std::min<int64_t>(Chunk, size - all.size())), '\x55');
        // A short read is reported but does not stop the loop: the whole piece is added anyway, so
        // the size is still reached.
        EXPECT_EQ(Track.Read(piece.data(), piece.size()), piece.size());
        all += piece;
    }
    return all;
}

// Frequency of one channel from its rising zero crossings; a crossing
// counts only after the wave went well below zero, so the quiet ends of a
// stream add none.
double ToneOf(const std::vector<int16_t> &S, int Channel, int Rate)
{
    int first = -1, last = -1, crossings = 0;
    bool armed = false;
    // The samples of the two channels alternate, so one channel is every second entry and i / 2 is
    // the frame number for both.
    for (size_t i = size_t(Channel); i < S.size(); i += 2) {
        // A tone at half scale swings to about -16384, far past this mark, while small ripple
        // around zero does not arm the counter.
        if (S[i] < -2000)
            armed = true;
        if (armed && S[i] >= 0) {
            armed = false;
            const int frame = int(i / 2);
            if (first < 0)
                first = frame;
            last = frame;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 periods: 101 crossings over 4410 frames at 44100 give 100 x 44100
    // / 4410 = 1000 Hz. With a single crossing last equals first, so the result is 0 instead of a
    // division by zero.
    return crossings > 1 ? double(crossings - 1) * Rate / (last - first) : 0.0;
}

// Largest magnitude of one channel as a part of full scale: a sample of -16384 gives 0.5, and
// -32768 gives exactly 1.0.
double Peak(const std::vector<int16_t> &S, int Channel)
{
    int peak = 0;
    for (size_t i = size_t(Channel); i < S.size(); i += 2)
        peak = std::max(peak, std::abs(int(S[i])));
    return peak / 32768.0;
}

TEST(TrackStream, ACdFormatFileReadsBitForBitPaddedToWholeSectors)
{
    klstest::TempFolder dir;
    const QString file = MakeTrack(dir, QStringLiteral("thousand.wav"), 1000, 1);
    TCDBurnAudioTrack track;
    ASSERT_TRUE(track.Open(file));
    // A sector holds 588 stereo frames of 4 bytes, 2352 bytes in all. 1000 frames need two
    // sectors, so 1176 frames or 4704 bytes; at 75 sectors a second that is 26.67 ms, rounded to
    // 27, and the text cuts this to 2 hundredths.
    EXPECT_EQ(track.Frames(), 1176);
    EXPECT_EQ(track.SectorCount(), 2);
    EXPECT_EQ(track.GetSize(), 4704);
    EXPECT_EQ(track.LengthMs(), 27);
    EXPECT_EQ(track.LengthText(), "00:00.02");
    EXPECT_EQ(track.Name(), "thousand");
    EXPECT_EQ(track.FileName(), file);
    // The whole stream at once, one sector, a quarter of a sector and a single frame must all give
    // the same bytes.
    for (int chunk : {4704, 2352, 588, 4}) {
        SCOPED_TRACE(chunk);
        const QByteArray stream = ReadStream(track, chunk);
        const QByteArray source = WavData(file);
        ASSERT_EQ(source.size(), 4000);
        EXPECT_EQ(stream.left(4000), source);
        // 4704 - 4000 = 704 bytes of silence fill up the second sector.
        EXPECT_EQ(stream.mid(4000), QByteArray(704, '\0'));
    }
    // A longer track in sector-sized pieces after seeks, as the disc reader goes.
    const QString longer = MakeTrack(dir, QStringLiteral("longer.wav"), 588 * 40 + 123, 2);
    TCDBurnAudioTrack t2;
    ASSERT_TRUE(t2.Open(longer));
    QByteArray pieces;
    // 23643 frames make 40 full sectors and one with 123 frames. Read's result is not looked at
    // here; a short read would show in the comparison, which leaves out the padding of the last
    // sector.
    for (int s = 0; s < t2.SectorCount(); ++s) {
        QByteArray piece(2352, '\0');
        t2.Seek(int64_t(s) * 2352, 0);
        t2.Read(piece.data(), 2352);
        pieces += piece;
    }
    EXPECT_EQ(pieces.left(WavData(longer).size()), WavData(longer));
}

TEST(TrackStream, OtherRatesAreResampledToWholeCdSectors)
{
    klstest::TempFolder dir;
    TCDBurnAudioTrack exact, over;
    ASSERT_TRUE(exact.Open(MakeTrack(dir, QStringLiteral("a.wav"), 48000, 1, 48000)));
    // One second at either rate, and 44100 / 588 is exactly 75, so no sector is added.
    EXPECT_EQ(exact.ExactFrames(), 44100);
    EXPECT_EQ(exact.SectorCount(), 75);
    ASSERT_TRUE(over.Open(MakeTrack(dir, QStringLiteral("b.wav"), 48001, 1, 48000)));
    // 48001 x 44100 / 48000 = 44100.92, which becomes 44101 frames. That is one frame more than 75
    // sectors hold, so a 76th is needed: 76 x 588 = 44688 frames.
    EXPECT_EQ(over.ExactFrames(), 44101);
    EXPECT_EQ(over.Frames(), 44688);
    EXPECT_EQ(over.SectorCount(), 76);
}

TEST(TrackStream, EveryFormatTheLoadersReadBecomesCdAudioNotNoise)
{
    LoadMp3DecLibrary();
    klstest::TempFolder dir;
    struct Case {
        const char *Name;
        QString File;
        QStringList SoxOut;
        bool Mp3; // the sox file then goes through lame
    };
    const Case cases[] = {
        {"48 kHz 24-bit mono", dir.file("m48.wav"), {"-r", "48000", "-c", "1", "-b", "24"}, false},
        {"22.05 kHz 8-bit stereo", dir.file("s22.wav"), {"-r", "22050", "-c", "2", "-b", "8"}, false},
        {"96 kHz 32-bit float", dir.file("f96.wav"), {"-r", "96000", "-c", "2", "-e", "floating-point", "-b", "32"},
         false},
        {"44.1 kHz IMA ADPCM", dir.file("ima.wav"), {"-r", "44100", "-c", "2", "-e", "ima-adpcm"}, false},
        {"32 kHz MP3", dir.file("m32.wav"), {"-r", "32000", "-c", "2", "-b", "16"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // sox takes format options for the file named after them, so the order matters: no input
        // file, the output's format, the output, then the effects. -R keeps its random numbers,
        // and so its dither, the same from run to run.
        QStringList args{QStringLiteral("-R"), QStringLiteral("-n")};
        args << c.SoxOut << c.File << QStringLiteral("synth") << QStringLiteral("1.5") << QStringLiteral("sine")
             << QStringLiteral("1000") << QStringLiteral("vol") << QStringLiteral("0.5");
        ASSERT_TRUE(Sox(args));
        QString file = c.File;
        if (c.Mp3) {
            // The name is fixed because there is one MP3 case; a second one would need a name of
            // its own.
            file = dir.file("m32.mp3");
            QProcess lame;
            lame.start(QStringLiteral("lame"), {"--quiet", "-b", "192", c.File, file});
            // The wait also fails when lame cannot be started, so a missing encoder ends the test
            // here and not later as an unreadable track.
            ASSERT_TRUE(lame.waitForFinished(60000) && lame.exitCode() == 0);
        }
        TCDBurnAudioTrack track;
        ASSERT_TRUE(track.Open(file));
        // Seven sectors at a time, so the reads need not end where the stream does and the last
        // piece may be shorter.
        const std::vector<int16_t> s = Samples(ReadStream(track, 2352 * 7));
        // 1.5 s of a 1 kHz tone at half scale, on both channels.
        EXPECT_NEAR(double(track.ExactFrames()), 1.5 * 44100, 4000.0);
        // A file played without rate conversion would miss this by far: 48 kHz samples taken as
        // 44.1 kHz turn 1000 Hz into 918.75 Hz.
        EXPECT_NEAR(ToneOf(s, 0, 44100), 1000.0, 2.0);
        EXPECT_NEAR(ToneOf(s, 1, 44100), 1000.0, 2.0);
        EXPECT_NEAR(Peak(s, 0), 0.5, 0.03);
        EXPECT_NEAR(Peak(s, 1), 0.5, 0.03);
    }
}

TEST(TrackStream, AResampledStreamReadSectorBySectorEqualsOneReadWhole)
{
    klstest::TempFolder dir;
    const QString file = dir.file("tone.wav");
    // Half a second becomes 22050 frames or 37.5 sectors, so the comparison also covers a last
    // sector that is half padding.
    ASSERT_TRUE(Sox({"-R", "-n", "-r", "48000", "-c", "2", "-b", "16", file, "synth", "0.5", "sine", "440"}));
    // Two tracks on the same file, so that neither reading can start from a position or converter
    // state left by the other.
    TCDBurnAudioTrack whole, bySector;
    ASSERT_TRUE(whole.Open(file));
    ASSERT_TRUE(bySector.Open(file));
    const QByteArray all = ReadStream(whole, int(whole.GetSize()));
    QByteArray pieces;
    for (int s = 0; s < bySector.SectorCount(); ++s) {
        QByteArray piece(2352, '\0');
        // Each seek goes to where the previous read ended. It must not restart the conversion, or
        // the samples at the sector borders would differ from the reading in one piece.
        bySector.Seek(int64_t(s) * 2352, 0);
        bySector.Read(piece.data(), 2352);
        pieces += piece;
    }
    EXPECT_EQ(pieces, all);
}

TEST(TrackStream, FilesNoLoaderReadsAreRefusedWithTheReason)
{
    klstest::TempFolder dir;
    klstest::writeAll(dir.file("text.wav"), "this is not a wave file at all");
    // This file begins with the real FLAC marker and is still refused by its type, whereas
    // text.wav has an accepted extension and fails on its content.
    klstest::writeAll(dir.file("song.flac"), "fLaC");
    const QString empty = dir.file("empty.wav");
    // Trimming to zero length leaves a proper WAV header without samples; a track without audio
    // counts as unreadable.
    ASSERT_TRUE(Sox({"-n", "-r", "44100", "-c", "2", "-b", "16", empty, "trim", "0", "0"}));
    const std::pair<QString, TCDBurnTrackError> cases[] = {
        {dir.file("missing.wav"), TCDBurnTrackError::NotFound},
        {dir.file("song.flac"), TCDBurnTrackError::UnsupportedType},
        {dir.file("text.wav"), TCDBurnTrackError::CannotRead},
        {empty, TCDBurnTrackError::CannotRead},
    };
    // One list serves all the cases, so each refusal must set its own reason over the previous one
    // and add no entry.
    TCDBurnAudioTracks tracks;
    for (const auto &[file, error] : cases) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(tracks.AddFile(file), -1);
        EXPECT_EQ(tracks.LastError(), error);
    }
    EXPECT_EQ(tracks.Count(), 0);
    TCDBurnAudioTrack closed;
    char byte = 0;
    EXPECT_EQ(closed.Read(&byte, 4), 0);
    EXPECT_EQ(closed.GetSize(), 0);
}

TEST(TrackStream, TitleAndArtistComeFromTheTags)
{
    LoadMp3DecLibrary();
    klstest::TempFolder dir;
    const QString wav = MakeTrack(dir, QStringLiteral("plain.wav"), 44100, 1);
    const QString mp3 = dir.file("tagged.mp3");
    QProcess lame;
    // The umlauts show that the tag text is decoded and not taken byte by byte.
    lame.start(QStringLiteral("lame"), {"--quiet", "--id3v2-only", "--tt", "Für Elise", "--ta", "Ludwig Ä", wav, mp3});
    ASSERT_TRUE(lame.waitForFinished(60000) && lame.exitCode() == 0) << lame.readAllStandardError().toStdString();
    TCDBurnAudioTrack tagged, plain;
    ASSERT_TRUE(tagged.Open(mp3));
    EXPECT_EQ(tagged.Title, "Für Elise");
    EXPECT_EQ(tagged.Artist, "Ludwig Ä");
    ASSERT_TRUE(plain.Open(wav));
    // A file without tags leaves both texts empty; the file name is not put in as a title.
    EXPECT_EQ(plain.Title, "");
    EXPECT_EQ(plain.Artist, "");
}

TEST(TrackStream, PausesAreWholeSectors)
{
    TCDBurnAudioTrack track;
    EXPECT_EQ(track.Pause(), 2000);
    EXPECT_EQ(track.PauseSectors(), 150);
    // The time is cut to whole sectors of 1/75 s and told in whole ms: 2500 ms is 187.5 sectors,
    // kept as 187 or 2493 ms. 13 ms is less than one sector and gives 0, 14 ms gives one. Negative
    // times become 0, and the upper limit is 5999000 ms, or 99:59.
    const std::pair<int, int> cases[] = {{2500, 2493}, {0, 0}, {13, 0}, {14, 13}, {-500, 0}, {9999999, 5999000}};
    for (const auto &[asked, kept] : cases)
        EXPECT_EQ(track.SetPause(asked), kept) << asked;
    track.SetPause(2500);
    // Working back from the kept 2493 ms and rounding down would give 186 sectors (186.975), so
    // the count must not be derived that way.
    EXPECT_EQ(track.PauseSectors(), 187);
}

TEST(TrackStream, TimeTexts)
{
    // Hundredths are cut, not rounded: 83.456 s shows as 23.45.
    EXPECT_EQ(MsToTimeText(83456), "01:23.45");
    EXPECT_EQ(MsToTimeText(0), "00:00.00");
    EXPECT_EQ(MsToTimeText(4800000), "80:00.00");
    // Reading a text rounds to hundredths, so 0.999 s becomes 1000 ms. Minutes may be left out,
    // seconds alone may pass 59, and digits may be missing on one side of the point.
    const std::pair<const char *, int> good[] = {{"1:02.5", 62500}, {"2", 2000},      {"01:23.45", 83450},
                                                 {"0:00.999", 1000}, {"90", 90000},   {" 2.", 2000},
                                                 {".5", 500},        {"80:00.00", 4800000}};
    for (const auto &[text, ms] : good) {
        int got = -1;
        EXPECT_TRUE(TimeTextToMs(QString::fromUtf8(text), got)) << text;
        EXPECT_EQ(got, ms) << text;
    }
    // Signs, a decimal comma, exponents and a third field are refused, as is a point without
    // digits. The last text would be about 6 x 10^12 ms, more than an int holds.
    for (const char *text : {"-1", "1:x", "", "1:-2", "1,5", "a", "1:2:3", ".", "1e3", "99999999:00"}) {
        // Starting from -1 shows that a refused text sets the result to 0 and does not leave it as
        // it was.
        int got = -1;
        EXPECT_FALSE(TimeTextToMs(QString::fromUtf8(text), got)) << text;
        EXPECT_EQ(got, 0) << text;
    }
}

TEST(TrackStream, TheListKeepsItsOrderThroughMovesAndExchanges)
{
    klstest::TempFolder dir;
    TCDBurnAudioTracks tracks;
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(tracks.AddFile(MakeTrack(dir, QStringLiteral("t%1.wav").arg(i), 588, i)), i);
    // Spells the order as the last digit of each name, which is enough for fewer than ten files.
    auto order = [&tracks] {
        QString names;
        for (int i = 0; i < tracks.Count(); ++i)
            names += tracks.Get(i)->Name().right(1);
        return names;
    };
    tracks.Exchange(0, 1);
    EXPECT_EQ(order(), "1023");
    // The target is the index the entry has afterwards: 1 leaves the front of 1023 and ends at
    // index 3, giving 0231.
    tracks.Move(0, 3);
    EXPECT_EQ(order(), "0231");
    tracks.Move(3, 1);
    EXPECT_EQ(order(), "0123");
    tracks.Delete(2);
    EXPECT_EQ(order(), "013");
    // A target past the end leaves the list as it is; the entry is not moved to the last place.
    tracks.Move(0, 7);
    EXPECT_EQ(order(), "013");
}

} // namespace
