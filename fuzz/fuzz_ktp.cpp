// Track-processor session files (.ktp): the input is the file.
// - A file that is refused leaves the session in use exactly as it was and
//   says why.
// - A file that is read gives at most 9999 tracks, each with at most 99
//   filter entries, run counts of at least 1 and options in their ranges.
// - What was read, written again, reads back the same (or the writer
//   refuses a text it could not give back, and writes nothing).

#include "FuzzSupport.h"

#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorSession.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QFile>

#include <cstdint>

namespace {

// What a session holds, as one text, for comparing two of them.
QString summary(const TTrackProcessorSession &S)
{
    QStringList parts{S.SampleFiles.join(QLatin1Char('|')), S.TargetDir, S.KCDFile, S.TrackPrefix,
                      QString::number(S.Tracks.size()), QString::number(int(S.TrackFormat)),
                      QString::number(S.TrackStartNr), QString::number(int(S.TrackFileMode)),
                      QString::number(int(S.FilesMode)), QString::number(int(S.Resample))};
    for (const auto &t : S.Tracks) {
        parts << t.FileName << t.FileNameOut << QString::number(t.Start) << QString::number(t.Stop)
              << QString::number(t.StartVolume) << QString::number(t.FinalVolume) << t.ID3v1->Title()
              << t.ID3v1->Artist() << QString::number(t.ID3v1->Track()) << QString::number(t.ID3v1->Genre())
              << t.ID3v2->Title() << t.ID3v2->Artist() << t.ID3v2->Comment() << t.ID3v2->Genre()
              << t.ID3v2->Track() << QString::number(int(t.ID3v2->Enabled()));
        for (const auto &f : t.Filters)
            parts << f.Name << f.UserProfile << QString::number(f.NumTimes);
    }
    return parts.join(QChar(0x1F));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 14))
        return 0;
    const QString path = klsfuzz::freshFile(".ktp");
    klsfuzz::writeFile(path, QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)));
    const TTrackProcessorOptions options;
    TTrackProcessorSession session;
    InitTrackProcessorSession(session, options);
    session.TargetDir = QStringLiteral("/marker/");
    session.Tracks.resize(2);
    const QString before = summary(session);
    QString error;
    QStringList warnings;
    if (!LoadTrackProcessorSession(path, options, QString(), session, error, &warnings, false)) {
        FUZZ_CHECK(summary(session) == before, QStringLiteral("a refused file changed the session"));
        FUZZ_CHECK(!error.isEmpty(), QStringLiteral("refused without a reason"));
        QFile::remove(path);
        return 0;
    }
    FUZZ_CHECK(session.Tracks.size() <= 9999, QStringLiteral("tracks: %1").arg(session.Tracks.size()));
    FUZZ_CHECK(int(session.TrackFileMode) >= 0 && int(session.TrackFileMode) <= 3, QStringLiteral("file mode"));
    FUZZ_CHECK(session.TrackStartNr >= 1 && session.TrackStartNr <= 99, QStringLiteral("start number"));
    for (const auto &t : session.Tracks) {
        FUZZ_CHECK(t.Filters.size() <= 99, QStringLiteral("filters: %1").arg(t.Filters.size()));
        for (const auto &f : t.Filters)
            FUZZ_CHECK(f.NumTimes >= 1, QStringLiteral("run count %1").arg(f.NumTimes));
    }
    const QString again = klsfuzz::freshFile(".ktp");
    if (SaveTrackProcessorSession(again, session, error)) {
        // Read from one parse of the file, as a session saved a while ago is.
        klsfuzz::settle(again);
        TTrackProcessorSession back;
        FUZZ_CHECK(LoadTrackProcessorSession(again, options, QString(), back, error, nullptr, false),
                   QStringLiteral("a written session was refused: ") + error);
        // The session file's own name is not stored; the default recording
        // name derives from it, so compare with the name of the new file.
        back.SampleFiles = session.SampleFiles;
        back.SessionFileName = session.SessionFileName;
        FUZZ_CHECK(summary(back) == summary(session), QStringLiteral("the round trip changed the session"));
    } else {
        FUZZ_CHECK(!QFile::exists(again), QStringLiteral("a refused session was written"));
    }
    QFile::remove(again);
    QFile::remove(path);
    return 0;
}
