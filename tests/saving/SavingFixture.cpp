/*
 * Makes test signals, puts them into documents held in memory, and reads saved files back through
 * the program's own loader or the sox tools. Frames from gridNoise or tone fill a TDoc's store;
 * after a save, readBack, soxS32 or soxF32 returns the samples, and snrDb compares two runs of
 * frames. The reading helpers report failure by an empty or false result rather than a test
 * failure, so the calling test must check it.
 */
#include "SavingFixture.h"

#include "foundation/core/config/KlsCfg.h"
#include "support/Mp3Tools.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QDir>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include <gtest/gtest.h>

namespace savingtest {

namespace {

// The texts of the save driver lie in the build's program folder.
class TProgramFolder : public ::testing::Environment {
public:
    void SetUp() override { InitKlsCfg(klstest::programFile()); }
    void TearDown() override { InitKlsCfg(); }
};
// The variable exists so that the registration runs during static initialization, before the tests
// start. GoogleTest takes ownership of the object, so nothing here deletes it.
const auto *const ProgramFolderEnvironment = ::testing::AddGlobalTestEnvironment(new TProgramFolder);

} // namespace

TDoc::TDoc(int Rate, int Bits, bool Stereo, const std::vector<TStereoFrame> &Frames, bool Float)
{
    InitWav(Wav, QStringLiteral("doc.wav"), Rate, Bits, Stereo,
            FileTypeFromNumber(1), FileFormatFromNumber(Float ? 3 : 1), true);
    Wav.Float = Float;
    Wav.Tmp->Open(QString(), nullptr, true);
    Wav.Tmp->WriteFrames(0, int(Frames.size()), Frames.data());
    // Counts frames, not single channel values: a stereo pair is one. The count is set by hand
    // after writing to the store.
    Wav.NumSamples = int32_t(Frames.size());
    Wav.Modified = true;
}

TDoc::~TDoc()
{
    Wav = TWav{};
}

std::vector<TStereoFrame> gridNoise(int Count, int Bits, bool Stereo, uint32_t Seed)
{
    // The standard fixes the engine's sequence but not how the distributions map it, so the values
    // repeat with one standard library but should not be compared with stored numbers.
    std::mt19937 gen(Seed);
    std::vector<TStereoFrame> out(static_cast<size_t>(Count));
    auto value = [&]() -> float {
        if (Bits == 0)
            return std::uniform_real_distribution<float>(-0.99f, 0.99f)(gen);
        // At most 24 significant bits, so the value is exact in a float.
        const int bits = std::min(Bits, 24);
        // For 16 bits top is 32768 and k runs from -32768 to 32767, so -1.0 can occur but +1.0
        // cannot.
        const int64_t top = int64_t(1) << (bits - 1);
        const int64_t k = std::uniform_int_distribution<int64_t>(-top, top - 1)(gen);
        return float(double(k) / double(top));
    };
    for (TStereoFrame &f : out) {
        f.Left = value();
        f.Right = Stereo ? value() : f.Left;
    }
    return out;
}

std::vector<TStereoFrame> tone(int Count, int Rate, double Hz)
{
    std::vector<TStereoFrame> out(static_cast<size_t>(Count));
    for (int i = 0; i < Count; ++i) {
        // The product is a double before the division by Rate, so i / Rate is never cut to an
        // integer.
        const float v = float(0.5 * std::sin(2 * M_PI * Hz * i / Rate));
        out[size_t(i)] = {v, v};
    }
    return out;
}

std::vector<TStereoFrame> readBack(const QString &File, int *Rate, int *Channels)
{
    QObject owner;
    TWav wav;
    TWavLoad *loader = nullptr;
    std::vector<TStereoFrame> out;
    if (OpenAudioFileByExtension(&owner, File, wav, loader) == oaOpened && loader) {
        if (Rate)
            *Rate = loader->Frequency();
        if (Channels)
            *Channels = loader->Stereo() ? 2 : 1;
        loader->SetPosition(0);
        std::vector<TStereoFrame> piece(4096);
        // Only the first n frames of piece are fresh on each turn: 10000 frames arrive as 4096,
        // 4096 and 1808 if every read fills up.
        for (int n; (n = loader->ReadSamples(piece.data(), int(piece.size()))) > 0;)
            out.insert(out.end(), piece.begin(), piece.begin() + n);
    }
    // Goes before wav and owner leave scope; it is still null if no loader was made, and deleting
    // null does nothing.
    delete loader;
    return out;
}

namespace {

template <class T> bool soxRaw(const QString &File, const QStringList &Format, std::vector<T> &Out)
{
    QByteArray bytes;
    if (!mp3tools::run(QStringLiteral("sox"), QStringList{File, QStringLiteral("-t"), QStringLiteral("raw")} + Format
                                                  + QStringList{QStringLiteral("-")},
                       &bytes))
        return false;
    // An incomplete value at the end is dropped: 10 bytes give two 4-byte values. On failure
    // above, Out keeps its old contents.
    Out.resize(size_t(bytes.size()) / sizeof(T));
    std::memcpy(Out.data(), bytes.constData(), Out.size() * sizeof(T));
    return true;
}

} // namespace

bool soxS32(const QString &File, std::vector<int32_t> &Out)
{
    return soxRaw(File, {QStringLiteral("-e"), QStringLiteral("signed"), QStringLiteral("-b"), QStringLiteral("32")},
                  Out);
}

bool soxF32(const QString &File, std::vector<float> &Out)
{
    return soxRaw(File, {QStringLiteral("-e"), QStringLiteral("floating-point"), QStringLiteral("-b"),
                         QStringLiteral("32")},
                  Out);
}

QString soxi(const QString &File, const QString &Option)
{
    QByteArray out;
    if (!mp3tools::run(QStringLiteral("soxi"), {Option, File}, &out))
        return {};
    return QString::fromLocal8Bit(out).trimmed();
}

QStringList filesIn(const QString &Folder)
{
    // System adds entries such as dangling links, which a plain file listing would leave out.
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Delay must not be negative. Without common frames the signal is 0 and the result minus infinity,
// so a check for a minimum fails on an empty B.
double snrDb(const std::vector<TStereoFrame> &A, const std::vector<TStereoFrame> &B, int Delay)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i < A.size() && i + size_t(Delay) < B.size(); ++i) {
        const TStereoFrame &a = A[i], &b = B[i + size_t(Delay)];
        signal += double(a.Left) * a.Left + double(a.Right) * a.Right;
        noise += double(a.Left - b.Left) * (a.Left - b.Left) + double(a.Right - b.Right) * (a.Right - b.Right);
    }
    // The floor keeps identical signals finite. With 0.5 in A and 0.49 in B on both channels, each
    // frame adds 0.5 to signal and 0.0002 to noise, a ratio of 2500 or about 34 dB.
    return 10 * std::log10(signal / std::max(noise, 1e-30));
}

} // namespace savingtest
