/*
 * Appends several audio files to one store in list order, chunk by chunk, and reports the common
 * format. Callbacks decide about files that do not open or have another rate, and can stop the run
 * through progress. The running total moves on only after a file is complete, and any cancel or
 * read failure empties the store at the end.
 */
#include "trackproc/core/KlsTrackProcessorJoin.h"

#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/store/WavTmp.h"

#include <QObject>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int Chunk = 65536;

int percentOf(int Index, double Part, int Count)
{
    // Part is the finished share of the current file: index 1 of 2 files, half read, gives 100 *
    // 1.5 / 2 = 75.
    return int(std::lrint(100.0 * (Index + Part) / Count));
}

} // namespace

TTrackProcessorJoinResult JoinRecordingFiles(const QStringList &Files, TWavTmp &Store,
                                             const TTrackProcessorJoinEvents &Events)
{
    TTrackProcessorJoinResult result;
    std::vector<TStereoFrame> buffer(Chunk);
    int64_t total = 0;
    bool cancelled = false;
    for (int index = 0; index < Files.size() && !cancelled; ++index) {
        const QString &file = Files[index];
        QObject owner;
        TWav wav;
        TWavLoad *loader = nullptr;
        int code = OpenAudioFileByExtension(&owner, file, wav, loader);
        while (code != oaOpened) {
            using C = TTrackProcessorJoinEvents::TOpenChoice;
            // Without a handler the file is skipped. Abort sets the flag and leaves this loop; the
            // outer loop then ends on its own condition.
            const C choice = Events.OnOpenError ? Events.OnOpenError(file, code) : C::Skip;
            if (choice == C::Abort)
                cancelled = true;
            if (choice != C::Retry)
                break;
            code = OpenAudioFileByExtension(&owner, file, wav, loader);
        }
        if (code != oaOpened)
            continue;
        // The first file actually joined sets the format, not the first in the list. Only the rate
        // must match afterwards; bit depth and channels may differ.
        if (result.Joined.isEmpty()) {
            result.Frequency = wav.Frequency;
            result.BitsPerSample = wav.BitsPerSample;
            result.Stereo = wav.Stereo;
        } else if (wav.Frequency != result.Frequency) {
            // Without a handler another rate ends the join.
            if (!Events.OnOtherRate || !Events.OnOtherRate(file))
                cancelled = true;
            continue;
        }
        const int64_t frames = loader->NumSamples();
        // Store positions and the result are 32-bit, about 13.5 hours at 44,100 Hz. Testing before
        // writing keeps the later casts in range.
        if (total + frames > std::numeric_limits<int32_t>::max()) {
            result.FailedFile = file;
            cancelled = true;
            break;
        }
        if (Events.OnProgress && !Events.OnProgress(percentOf(index, 0, int(Files.size())), file)) {
            cancelled = true;
            break;
        }
        loader->SetPosition(0);
        int64_t done = 0;
        // A file of 0 frames skips the loop, which also avoids dividing by zero in the progress,
        // and still counts as joined.
        while (done < frames) {
            const int want = int(std::min<int64_t>(Chunk, frames - done));
            const int got = loader->ReadSamples(buffer.data(), want);
            if (got <= 0)
                break;
            Store.WriteFrames(int32_t(total + done), got, buffer.data());
            // Short reads are fine: the next one continues after the frames received.
            done += got;
            if (Events.OnProgress
                && !Events.OnProgress(percentOf(index, double(done) / double(frames), int(Files.size())), file)) {
                cancelled = true;
                break;
            }
        }
        if (cancelled)
            break;
        // Reading stopped early, which fails the whole join and not just this file.
        if (done < frames) {
            result.FailedFile = file;
            cancelled = true;
            break;
        }
        total += frames;
        result.Joined << file;
    }
    // After a failure Frames and Joined still tell what was complete, although the store is
    // emptied, so callers must check Ok first.
    result.Frames = int32_t(total);
    result.Ok = !cancelled && !result.Joined.isEmpty();
    if (!result.Ok)
        Store.Truncate(0);
    return result;
}
