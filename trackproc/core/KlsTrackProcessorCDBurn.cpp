/*
 * Turns the burn page's choices into a burner's switches, judges the disc before a run and writes
 * the CD list from the session's tracks. The disc check sends three questions in one burner start,
 * parses the one-line answers with the helpers here and returns the first failing condition, which
 * another function maps to a text key. The list length it compares with the free time comes from
 * the caller, for which the length function adds up cuts, files and gaps. Failed number parsing is
 * reported as -1 throughout, so 0 stays a real value.
 */
#include "trackproc/core/KlsTrackProcessorCDBurn.h"

#include "trackproc/core/KlsCDBurnList.h"
#include "trackproc/core/KlsCDBurnerLink.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/store/WavTmp.h"

#include <QDir>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>

namespace {

// The gap a burner puts before a track unless told not to.
constexpr int64_t TrackGapMs = 2000;

// A whole decimal number, or -1.
int64_t DecimalOf(const QString &Text)
{
    // Empty text or trailing letters fail the conversion, and a negative number is folded into the
    // same -1, so callers test a single value.
    bool ok = false;
    const qlonglong value = Text.trimmed().toLongLong(&ok);
    return ok && value >= 0 ? value : -1;
}

// The first line of an answer that came; nothing read counts as no answer.
QString FirstLine(const std::optional<QStringList> &Answer, bool &Came)
{
    Came = Answer.has_value();
    return Came && !Answer->isEmpty() ? Answer->first() : QString();
}

} // namespace

QStringList CDBurnArguments(const TCDBurnChoice &Choice)
{
    // Switches are independent of each other; a choice that is off adds nothing, which leaves that
    // setting to the burner.
    QStringList a{QStringLiteral("-nosplash")};
    if (!Choice.DriveLine.isEmpty())
        a << QStringLiteral("-device") << Choice.DriveLine;
    if (Choice.NoPause)
        a << QStringLiteral("-nopause");
    if (Choice.DiscAtOnce)
        a << QStringLiteral("-dao");
    if (Choice.Simulation)
        a << QStringLiteral("-simulation");
    if (Choice.Speed > 0)
        a << QStringLiteral("-speed") << QString::number(Choice.Speed);
    // A burn the user opens by hand must not start or shut down the machine by itself, so both
    // switches also need ByRun.
    if (Choice.AutoStart && Choice.ByRun)
        a << QStringLiteral("-autostart");
    if (Choice.Shutdown && Choice.ByRun)
        a << QStringLiteral("-shutdown");
    return a;
}

int CDBurnSpeedOfLine(const QString &Line)
{
    // "16x CD-R" is cut to "16" and gives 16; "Max" is cut to "Ma" and gives -1. A line without an
    // "x" must be a number as a whole.
    const int x = int(Line.indexOf(QLatin1Char('x'), 0, Qt::CaseInsensitive));
    const int64_t n = DecimalOf(x < 0 ? Line : Line.left(x));
    // The upper bound also keeps the cast from 64 bits to int exact.
    return n > 0 && n <= 10000 ? int(n) : -1;
}

int SelectCDBurnSpeedIndex(const QStringList &Lines, int N)
{
    if (N <= 0)
        return -1;
    int best = -1, bestSpeed = 0;
    for (int i = 0; i < Lines.size(); ++i) {
        const int speed = CDBurnSpeedOfLine(Lines[i]);
        if (speed == N)
            return i;
        // Strictly greater keeps the first of several lines with the same speed; lines without a
        // number carry -1 and drop out here.
        if (speed > 0 && speed < N && speed > bestSpeed) {
            best = i;
            bestSpeed = speed;
        }
    }
    return best;
}

int64_t CDBurnFreeTimeMs(const QString &Line)
{
    // "79:57.40" becomes "79:57", then 79 * 60000 + 57 * 1000 = 4,797,000 ms. A second colon stays
    // in the seconds part and makes it unreadable, so "1:02:03" gives -1.
    const QString text = Line.left(Line.indexOf(QLatin1Char('.')) < 0 ? Line.size() : Line.indexOf(QLatin1Char('.')));
    const int colon = int(text.indexOf(QLatin1Char(':')));
    if (colon < 0)
        return -1;
    const int64_t minutes = DecimalOf(text.left(colon)), seconds = DecimalOf(text.mid(colon + 1));
    if (minutes < 0 || seconds < 0 || text.left(colon).trimmed().isEmpty() || text.mid(colon + 1).trimmed().isEmpty())
        return -1;
    // Numbers no disc comes near would overflow the sum: no time at all.
    constexpr int64_t Beyond = 1000000000;
    if (minutes > Beyond || seconds > Beyond)
        return -1;
    return minutes * 60000 + seconds * 1000;
}

QString CDBurnDiscCheckTextKey(TCDBurnDiscCheck Result)
{
    switch (Result) {
    case TCDBurnDiscCheck::Ok: return {};
    case TCDBurnDiscCheck::NoDrive: return QStringLiteral("ErrNoCDBurnDriveSelected");
    case TCDBurnDiscCheck::NoDisc: return QStringLiteral("ErrNoCDBurnDisk");
    case TCDBurnDiscCheck::NotEmpty: return QStringLiteral("ErrNoCDBurnDiskEmpty");
    case TCDBurnDiscCheck::TimeUnknown: return QStringLiteral("ErrNoCDBurnTimeUnknown");
    case TCDBurnDiscCheck::DiscFull: return QStringLiteral("ErrNoCDBurnDiskFull");
    case TCDBurnDiscCheck::ListTooLong: return QStringLiteral("ErrCDBurnListTooLong");
    }
    // Reached only by a value outside the enumeration; without a default label a compiler can warn
    // when a new result has no case.
    return {};
}

TCDBurnDiscCheck CheckCDBurnDisc(int Typ, const QString &DriveLine, int64_t ListLengthMs, int64_t *FreeTimeMs,
                                 int TimeoutMs)
{
    // Set before the first return, so the caller never reads an old value when no drive is
    // selected.
    if (FreeTimeMs)
        *FreeTimeMs = -1;
    if (DriveLine.isEmpty())
        return TCDBurnDiscCheck::NoDrive;
    // The answers are read by position below: 0 is time, 1 is disc, 2 is empty. Changing the order
    // of the questions means changing the indices too.
    const auto answers = QueryCDBurnerAll(Typ, {QStringLiteral("time"), QStringLiteral("disk"), QStringLiteral("empty")},
                                          {QStringLiteral("-device"), DriveLine}, TimeoutMs);
    bool timeCame = false, discCame = false, emptyCame = false;
    const QString time = FirstLine(answers[0], timeCame);
    const QString disc = FirstLine(answers[1], discCame);
    const QString empty = FirstLine(answers[2], emptyCame);
    const int64_t free = timeCame ? CDBurnFreeTimeMs(time) : -1;
    // Stored before the verdict, so the free time is available even when the disc is refused.
    if (FreeTimeMs)
        *FreeTimeMs = free;
    if (!discCame || DecimalOf(disc) <= 0)
        return TCDBurnDiscCheck::NoDisc;
    // A missing empty answer counts as empty; "0" or no number as not.
    if (emptyCame && DecimalOf(empty) <= 0)
        return TCDBurnDiscCheck::NotEmpty;
    if (free < 0)
        return TCDBurnDiscCheck::TimeUnknown;
    // Tested apart from the length comparison, since a list of 0 ms would otherwise pass on a full
    // disc.
    if (free == 0)
        return TCDBurnDiscCheck::DiscFull;
    // Refused before anything is burnt: the burn would fail near its end.
    if (ListLengthMs > free)
        return TCDBurnDiscCheck::ListTooLong;
    return TCDBurnDiscCheck::Ok;
}

int64_t AudioFileLengthMs(const QString &FileName)
{
    QObject owner;
    TWav probe;
    // The probe needs a valid starting format; the length below is computed from the rate and
    // sample count it holds after opening.
    InitWav(probe, FileName, 44100, 16, true, TWavFileType::Riff, TWavFileFormat::PCM, false);
    TWavLoad *loader = nullptr;
    // A rate of 0 would divide by zero, so it counts as a file that cannot be opened.
    if (OpenAudioFileByExtension(&owner, FileName, probe, loader) != oaOpened || probe.Frequency <= 0)
        return 0;
    return std::llrint(double(probe.NumSamples) / probe.Frequency * 1000.0);
}

int64_t TrackProcessorCDListLengthMs(const TTrackProcessorSession &Session, int Rate, bool NoPause,
                                     const std::function<int64_t(const QString &File)> &FileLengthMs)
{
    // Without this an empty session with NoPause would still be charged one gap.
    if (Session.Tracks.empty())
        return 0;
    int64_t frames = 0, ms = 0;
    for (const TTrackProcessorTrack &t : Session.Tracks) {
        if (!t.FileName.isEmpty())
            ms += FileLengthMs ? std::max<int64_t>(0, FileLengthMs(t.FileName)) : 0;
        else
            frames += std::max<int64_t>(0, int64_t(t.Stop) - t.Start + 1);
    }
    // Cuts are summed in frames and rounded up once, so the rounding does not add up per track:
    // 44,101 frames at 44,100 Hz give 1001 ms. Without a positive rate the cuts add no time.
    if (Rate > 0)
        ms += (frames * 1000 + Rate - 1) / Rate;
    // Two cuts of one second each take 2000 + 2 * 2000 = 6000 ms, or 4000 ms with NoPause.
    const int64_t gaps = NoPause ? 1 : int64_t(Session.Tracks.size());
    return ms + gaps * TrackGapMs;
}

QString CreateTempCDListFile(const QString &Folder)
{
    const QString folder = Folder.isEmpty() ? QDir::tempPath() : Folder;
    QTemporaryFile file(folder + QStringLiteral("/~klsXXXXXXXX.tmp"));
    // The file must outlive this object, whose destructor would otherwise delete it; removing it
    // is left to whoever uses the list.
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    return file.fileName();
}

bool WriteTrackProcessorCDList(const TTrackProcessorSession &Session, TWavFileType FileType, const QString &FileName,
                               bool Append,
                               const std::function<void(QObject *Sender, const QString &FileName, int &Action)> &OnDuplicate)
{
    TKlsCDBurnList list;
    for (int i = 0; i < int(Session.Tracks.size()); ++i) {
        const TTrackProcessorTrack &t = Session.Tracks[size_t(i)];
        // Chosen per field, so a track can take its title from ID3v2 and its artist from ID3v1.
        // Both tag objects must exist for each track.
        const auto pick = [](const QString &v2, const QString &v1) { return v2.isEmpty() ? v1 : v2; };
        list.AddTrack(TrackTargetFileName(Session, i, FileType), pick(t.ID3v2->Title(), t.ID3v1->Title()),
                      pick(t.ID3v2->Artist(), t.ID3v1->Artist()));
    }
    return list.WriteList(FileName, Append ? 1 : 0, OnDuplicate);
}
