// A session save on its own, for the tests of what a save killed at a
// chosen system call leaves behind: saves its session into the file named
// on the command line. Exit code 0 when the save said it succeeded.
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorSession.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// Pre-processing on (the keys an interrupted save used to lose), and
// tracks with titles.
TTrackProcessorSession Session()
{
    TTrackProcessorSession s;
    InitTrackProcessorSession(s, TTrackProcessorOptions());
    s.SampleFiles = {QStringLiteral("/music/side a.wav")};
    s.TargetDir = QStringLiteral("/music/tracks/");
    s.TrackPrefix = QStringLiteral("side");
    s.Preprocess.iRIAA = true;
    s.Preprocess.Resample = true;
    s.Preprocess.ResampleIndex = 0;
    s.Preprocess.ResamplePercentX100 = 5000;
    s.Preprocess.Equalization = true;
    for (int i = 0; i < 3; ++i) {
        TTrackProcessorTrack t;
        t.Start = 44100 * 10 * i;
        t.Stop = t.Start + 44100 * 9;
        t.ID3v2->SetEnabled(true);
        t.ID3v2->SetTitle(QStringLiteral("Song %1").arg(i + 1));
        s.Tracks.push_back(t);
    }
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QString error;
    const bool saved = SaveTrackProcessorSession(QString::fromLocal8Bit(argv[1]), Session(), error);
    if (!saved)
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    return saved ? 0 : 1;
}
