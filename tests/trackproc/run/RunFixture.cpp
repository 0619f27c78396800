/*
 * Gives the run tests their surroundings. An environment initialises the configuration before the
 * first test, sox and soxi run as outside programs, and a recording is opened into a TWav with its
 * temporary buffer. The run log gathers lines and questions, and can stop its run from inside a
 * callback.
 */
#include "RunFixture.h"

#include "foundation/core/config/KlsCfg.h"
#include "support/Mp3Tools.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"

#include <gtest/gtest.h>

namespace tprun {

namespace {

class TProgramFolder : public ::testing::Environment {
public:
    void SetUp() override { InitKlsCfg(klstest::programFile()); }
};
const auto *const programFolder = ::testing::AddGlobalTestEnvironment(new TProgramFolder);

} // namespace

bool sox(const QStringList &Args)
{
    return mp3tools::run(QStringLiteral("sox"), QStringList{QStringLiteral("-q")} + Args);
}

qint64 soxiNumber(const QString &File, const QString &Option)
{
    QByteArray out;
    if (!mp3tools::run(QStringLiteral("soxi"), {Option, File}, &out))
        return -1;
    bool ok = false;
    const qint64 v = QString::fromUtf8(out).trimmed().toLongLong(&ok);
    return ok ? v : -1;
}

TRecording::TRecording(const QString &File)
{
    TWavLoad *loader = nullptr;
    InitWav(Wav, QString(), 44100, 16, true, TWavFileType::None, TWavFileFormat::PCM, true);
    // The loader is tested before the buffer is opened, so a null loader leaves Opened false.
    Opened = OpenAudioFileByExtension(&Owner, File, Wav, loader) == oaOpened && loader &&
             OpenWaveTempBuffer(Wav.Tmp.get(), loader);
}

TRecording::~TRecording()
{
    Wav = TWav{};
}

void TRunLog::StatusLine(const QString &Line)
{
    Lines.append(Line);
    // An empty StopAt would match any line, so it is ruled out first.
    if (Run && !StopAt.isEmpty() && Line.contains(StopAt))
        Run->Stop();
}

bool TRunLog::AskYesNo(const QString &Text)
{
    Questions.append(Text);
    return Answer;
}

bool TRunLog::Has(const QString &Text) const
{
    for (const QString &line : Lines)
        if (line.contains(Text))
            return true;
    return false;
}

} // namespace tprun
