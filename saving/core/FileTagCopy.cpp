/*
 * Puts a document's ID3 tags into a file, either through a fresh copy or in place. The copy goes
 * into a reserved temporary file in a fixed order: new ID3v2 tag, source bytes in pieces, new
 * ID3v1 tag, close, Commit. One ok flag links these stages, so after a failure the later ones are
 * skipped and the reason is handed to the caller.
 */
#include "saving/core/FileTagCopy.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/text/Txtrsc.h"
#include "platform/core/TextUtil.h"
#include "saving/core/SaveTarget.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

// Also sets how often an abort can take effect, since the copy loop makes one progress step per
// piece.
constexpr qint64 CopyBufferBytes = 4096;

} // namespace

bool CopyFileWithTags(QObject *Owner, const QString &SourceFile, const QString &TargetFile, const TWavTagGroup &Tags,
                      const QString &DisplayName, TSaveProgressWindow *ProgressWindow,
                      const TSaveProgressEvent &OnProgress, QString *Reason)
{
    TTxtRsc texts;
    texts.SetLanguage(GetProgramLanguage());
    texts.SetFileName(ProgramFolder() + QStringLiteral("klsgeneral.txr"));
    if (ProgressWindow)
        ProgressWindow->SetCaption(texts.GetText(QStringLiteral("saving")) + QLatin1Char(' ') + DisplayName
                                   + QStringLiteral(" ..."));
    QString reason;
    // Reason is written only on failure; after a success the caller's string is as it was.
    auto failed = [&](const QString &Why) {
        if (Reason)
            *Reason = Why;
        return false;
    };

    QFile source(SourceFile);
    if (!source.open(QIODevice::ReadOnly))
        return failed(source.errorString());
    TSaveTarget target(TargetFile);
    if (!target.Reserve()) {
        qWarning().noquote() << "copying" << DisplayName << ":" << target.Error();
        return failed(kls::systemErrorText(target.SystemError()));
    }
    QFile out(target.TempFile());
    // Unbuffered, so a write error shows at the write that met it, where outError can still fetch
    // its text.
    if (!out.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return failed(out.errorString());
    const qint64 size = source.size();

    auto step = [&]() {
        // Counted from the start of the source, so a skipped old tag counts as done: position 4096
        // of 10000 gives 41. An empty source gives 0 without dividing.
        const int percent = size < 1 ? 0 : int(std::lrint(100.0 * double(source.pos()) / double(size)));
        return SaveProgressStep(Owner, texts, DisplayName, ProgressWindow, OnProgress, percent);
    };
    // A write that the system cuts short is tried on, so that its reason
    // shows (a full disk answers the next try with an error).
    auto writeAll = [&out](const char *Data, qint64 Length) {
        while (Length > 0) {
            const qint64 n = out.write(Data, Length);
            if (n <= 0)
                return false;
            Data += n;
            Length -= n;
        }
        return true;
    };
    auto outError = [&out]() {
        return out.error() != QFileDevice::NoError ? out.errorString() : QString();
    };

    bool ok = true;
    // With no new ID3v2 tag to write, or an empty one, nothing is skipped: the source is copied
    // from byte 0, including any old tag.
    if (Tags.ID3v2 && Tags.ID3v2->Enabled() && !Tags.ID3v2->IsEmpty()) {
        // The copy starts behind an old ID3v2 tag, which the new one replaces.
        TMP3ID3v2 old;
        if (!old.LoadFromStream(&source))
            source.seek(0);
        ok = Tags.ID3v2->SaveToStream(&out);
        if (!ok)
            reason = outError();
    }
    char buffer[CopyBufferBytes];
    while (ok && source.pos() < size) {
        if (!step()) {
            ok = false;
            break;
        }
        // 10000 bytes from position 0 go as 4096, 4096 and 1808. The size was taken before the
        // loop, so a source that shrinks meanwhile gives a short read and fails the copy.
        const qint64 want = std::min(size - source.pos(), CopyBufferBytes);
        if (source.read(buffer, want) != want) {
            reason = source.errorString();
            ok = false;
        } else if (!writeAll(buffer, want)) {
            reason = outError();
            ok = false;
        }
    }
    if (ok && Tags.ID3v1 && Tags.ID3v1->Enabled() && !Tags.ID3v1->IsEmpty()) {
        ok = Tags.ID3v1->SaveToStream(&out);
        if (!ok)
            reason = outError();
    }
    // The answer is ignored: all bytes are written by now, so an abort here no longer stops the
    // copy.
    if (ok)
        step();
    // Closing can itself fail, so its error is checked before Commit may replace the target.
    out.close();
    if (ok && out.error() != QFileDevice::NoError) {
        reason = out.errorString();
        ok = false;
    }
    if (ok && !target.Commit()) {
        qWarning().noquote() << "copying" << DisplayName << ":" << target.Error();
        reason = kls::systemErrorText(target.SystemError());
        ok = false;
    }
    return ok || failed(reason);
}

bool UpdateFileTags(QObject *Owner, const QString &FileName, TWavFileType FileType, const TWavTagGroup &Tags)
{
    Q_UNUSED(Owner);
    if (FileType != TWavFileType::Kls && FileType != TWavFileType::MP3)
        return false;
    bool result = true;
    // Unlike the copy, this does not test IsEmpty: an enabled but empty tag is passed to
    // WriteToFile too.
    if (Tags.ID3v2 && Tags.ID3v2->Enabled())
        result = Tags.ID3v2->WriteToFile(FileName);
    if (result && Tags.ID3v1 && Tags.ID3v1->Enabled())
        result = Tags.ID3v1->WriteToFile(FileName);
    return result;
}
