/*
 * Drives a wave reader through reads in order, jumps and a clone, then sends frames through a
 * writer and back, aborting at the first mismatch. exercise needs an opened reader; the vector it
 * gets from readAllFrames is the reference for checkPositioning and checkClone. checkWriteBack
 * opens its own reader on a scratch copy and compares through readAllFrames again. The reader's
 * position is shared state, so readAllFrames and each jump set it before reading. Piece sizes and
 * jumps follow from the seed.
 */
#include "FuzzWave.h"

#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/formats/WavSaveRiff.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace klsfuzz {

namespace {

// Compares bits, not values: 0.0 and -0.0 differ, while a NaN matches the same NaN.
bool sameFrame(const TStereoFrame &A, const TStereoFrame &B)
{
    return sameBits(A.Left, B.Left) && sameBits(A.Right, B.Right);
}

QString frameText(const TStereoFrame &F)
{
    return QStringLiteral("%1/%2").arg(double(F.Left)).arg(double(F.Right));
}

} // namespace

std::vector<TStereoFrame> readAllFrames(TWavLoad &Loader, uint32_t Seed, int64_t Limit)
{
    // The low bit is forced on, so the generator never starts from 0; seeds 4 and 5 therefore give
    // the same pieces.
    std::minstd_rand rng(Seed | 1u);
    std::vector<TStereoFrame> all;
    const int64_t total = std::min<int64_t>(Loader.NumSamples(), Limit);
    all.reserve(size_t(total));
    Loader.SetPosition(0);
    // A guard frame behind each piece shows a write past the count.
    std::vector<TStereoFrame> piece;
    while (int64_t(all.size()) < total) {
        // About one draw in four allows up to 70000 frames, the others up to 3000, so both small
        // and large requests occur.
        const int want = 1 + int(rng() % (rng() % 4 == 0 ? 70000u : 3000u));
        piece.assign(size_t(want) + 1, MakeStereo(1234.5f, -1234.5f));
        const int n = Loader.ReadSamples(piece.data(), want);
        // A read of 0 before the promised end must fail here, or the loop would never finish.
        FUZZ_CHECK(n > 0 && n <= want, QStringLiteral("read %1 of %2 at %3").arg(n).arg(want).arg(all.size()));
        FUZZ_CHECK(int64_t(all.size()) + n <= Loader.NumSamples(), QStringLiteral("past the end: %1").arg(n));
        // The frame checked is the one behind what was delivered, not behind what was asked: for
        // want 3000 and n 1200 it is piece[1200].
        FUZZ_CHECK(sameFrame(piece[size_t(n)], MakeStereo(1234.5f, -1234.5f)), QStringLiteral("wrote past %1").arg(n));
        all.insert(all.end(), piece.begin(), piece.begin() + n);
    }
    // Only a reader whose whole length was wanted is checked at its end; a smaller Limit may leave
    // frames to read. The two calls differ there: ReadSamples must leave the 9.0 frame untouched,
    // ReadSample must overwrite it with silence.
    if (total == Loader.NumSamples()) {
        TStereoFrame f = MakeStereo(9.0f, 9.0f);
        FUZZ_CHECK(Loader.ReadSamples(&f, 1) <= 0 && sameFrame(f, MakeStereo(9.0f, 9.0f)), QStringLiteral("read at the end"));
        Loader.ReadSample(f);
        FUZZ_CHECK(f.Left == 0.0f && f.Right == 0.0f, frameText(f));
    }
    return all;
}

namespace {

void checkPositioning(TWavLoad &Loader, const std::vector<TStereoFrame> &Frames, uint32_t Seed, bool Exact)
{
    // With no frames, the modulo below would divide by zero.
    if (Frames.empty())
        return;
    std::minstd_rand rng(Seed | 1u);
    const int64_t count = int64_t(Frames.size());
    std::vector<TStereoFrame> got;
    for (int jump = 0; jump < 8; ++jump) {
        int64_t at = int64_t(rng() % uint64_t(count));
        // The first jump goes to the last frame kept, the edge a random choice would rarely hit.
        if (jump == 0)
            at = count - 1;
        const int want = 1 + int(rng() % 2000u);
        // Counted against the file's length, as Frames may hold only its beginning. With 10000
        // samples, at 9500 and want 800, exactly 500 must come.
        const int64_t expected = std::min<int64_t>(want, Loader.NumSamples() - at);
        got.assign(size_t(want), MakeStereo(0, 0));
        Loader.SetPosition(at);
        FUZZ_CHECK(Loader.Position() == at, QStringLiteral("position %1 after seeking %2").arg(Loader.Position()).arg(at));
        const int n = Loader.ReadSamples(got.data(), want);
        FUZZ_CHECK(n == expected, QStringLiteral("%1 frames at %2, not %3").arg(n).arg(at).arg(expected));
        if (!Exact)
            continue;
        // The read may run on beyond the frames kept, where there is nothing to compare with.
        for (int i = 0; i < n && at + i < count; ++i)
            FUZZ_CHECK(sameFrame(got[size_t(i)], Frames[size_t(at + i)]),
                       QStringLiteral("frame %1 after seeking %2: %3, read in order %4")
                           .arg(at + i)
                           .arg(at)
                           .arg(frameText(got[size_t(i)]), frameText(Frames[size_t(at + i)])));
        // One frame at a time goes on where the read stopped.
        if (at + n < count) {
            TStereoFrame f;
            Loader.ReadSample(f);
            FUZZ_CHECK(sameFrame(f, Frames[size_t(at + n)]), QStringLiteral("single frame %1").arg(at + n));
        }
    }
}

void checkClone(TWavLoad &Loader, const std::vector<TStereoFrame> &Frames)
{
    // The twin is ours to delete. It is not positioned here, so it must start at frame 0 although
    // the jumps left Loader elsewhere.
    std::unique_ptr<TWavLoad> twin(Loader.Clone(nullptr));
    FUZZ_CHECK(twin && twin->NumSamples() == Loader.NumSamples(), QStringLiteral("clone"));
    std::vector<TStereoFrame> got(std::min<size_t>(Frames.size(), 4096));
    const int n = twin->ReadSamples(got.data(), int(got.size()));
    FUZZ_CHECK(n == int(got.size()), QStringLiteral("clone read %1").arg(n));
    for (size_t i = 0; i < got.size(); ++i)
        FUZZ_CHECK(sameFrame(got[i], Frames[i]), QStringLiteral("clone frame %1").arg(i));
}

} // namespace

std::vector<TStereoFrame> exercise(TWavLoad &Loader, uint32_t Seed, int64_t Limit, TValues Values,
                                   bool ExactPositioning)
{
    const std::vector<TStereoFrame> all = readAllFrames(Loader, Seed, Limit);
    for (size_t i = 0; i < all.size() && Values != TValues::Any; ++i) {
        const TStereoFrame &f = all[i];
        // A NaN fails the bounded test too, since comparing it with 1.0f gives false.
        const bool ok = Values == TValues::Bounded ? std::fabs(f.Left) <= 1.0f && std::fabs(f.Right) <= 1.0f
                                                   : std::isfinite(f.Left) && std::isfinite(f.Right);
        FUZZ_CHECK(ok, QStringLiteral("frame %1: ").arg(i) + frameText(f));
    }
    checkPositioning(Loader, all, Seed * 7, ExactPositioning);
    checkClone(Loader, all);
    return all;
}

void checkWriteBack(TWavSave &Saver, TWavLoad &Loader, const std::vector<TStereoFrame> &Frames, int32_t Rate)
{
    const QString path = freshFile(".out");
    Saver.SetFrequency(Rate);
    FUZZ_CHECK(Saver.Open(path), QStringLiteral("cannot write the copy"));
    // Blocks of 5000 frames: 12000 frames go out as 5000, 5000 and 2000, and none at all for an
    // empty vector.
    for (size_t at = 0; at < Frames.size(); at += 5000)
        FUZZ_CHECK(Saver.WriteSamples(Frames.data() + at, int(std::min<size_t>(5000, Frames.size() - at))),
                   QStringLiteral("write at %1").arg(at));
    Saver.Close();
    // Asked after Close, so that an error met while closing counts as well.
    FUZZ_CHECK(Saver.LastError() == TWavError::None, QStringLiteral("close"));
    const bool opened = Loader.Open(path);
    // An empty copy has nothing to open.
    FUZZ_CHECK(opened == !Frames.empty(), QStringLiteral("the copy of %1 frames does not open").arg(Frames.size()));
    if (opened) {
        FUZZ_CHECK(Loader.NumSamples() == int64_t(Frames.size()),
                   QStringLiteral("%1 frames back of %2").arg(Loader.NumSamples()).arg(Frames.size()));
        FUZZ_CHECK(Loader.Frequency() == Rate, QStringLiteral("rate %1 back as %2").arg(Rate).arg(Loader.Frequency()));
        const std::vector<TStereoFrame> back = readAllFrames(Loader, 7, int64_t(Frames.size()));
        for (size_t i = 0; i < back.size(); ++i)
            FUZZ_CHECK(sameFrame(back[i], Frames[i]), QStringLiteral("frame %1 written as %2, read back as %3")
                                                          .arg(i)
                                                          .arg(frameText(Frames[i]), frameText(back[i])));
        Loader.Close();
    }
    // A failed check aborts before this, and abort skips the exit handlers, so the copy then stays
    // in the scratch folder.
    QFile::remove(path);
}

void checkWriteBackAsFloat(bool Stereo, int32_t Rate, const std::vector<TStereoFrame> &Frames)
{
    // Samples are stored as floats, so no rounding excuses a changed bit. Both channels are
    // compared, so Stereo must match the source of the frames.
    TWavSaveRiffFloat saver;
    saver.SetStereo(Stereo);
    TWavLoadRiffFloat loader;
    checkWriteBack(saver, loader, Frames, Rate);
}

} // namespace klsfuzz
