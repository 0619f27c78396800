/*
 * Checks that tags can be written to a file by copying it or by updating it in place, without
 * harming the audio. Real MP3 data is made with sox and lame, and the results are read back both
 * through the program's own tag classes and through eyeD3. The copy tests reuse one target across
 * their cases, so what an earlier case left there must not show in a later one. Failures are
 * judged by the target's bytes, the reported reason and the folder's listing.
 */
#include "SavingFixture.h"

#include "saving/core/FileTagCopy.h"
#include "support/Mp3Tools.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace savingtest;
using klstest::TempFolder;

namespace {

// An MP3 made by lame from a sox tone: Bytes of audio frames, no tags.
QByteArray lameAudio(const TempFolder &Tmp)
{
    // Both files stay in Tmp, so a test that lists the folder must expect them. An empty result
    // means that sox or lame failed, and callers assert against it.
    const QString wav = Tmp.file(QStringLiteral("tone.wav"));
    const QString mp3 = Tmp.file(QStringLiteral("tone.mp3"));
    if (!mp3tools::soxTone(wav, 44100, 2, 1.0) || !mp3tools::lame({QStringLiteral("-b"), QStringLiteral("128")}, wav, mp3))
        return {};
    return klstest::readAll(mp3);
}

QByteArray tagBytes(TMP3ID3v2 &Tag)
{
    return RenderTagBytes(Tag);
}

// Empty when no tag loads, so a missing tag and a blank title look the same here.
QString v1Title(const QString &File)
{
    TMP3ID3v1 t;
    return t.LoadFromFile(File) ? t.Title() : QString();
}

QString v2Title(const QString &File)
{
    TMP3ID3v2 t;
    return t.LoadFromFile(File) ? t.Title() : QString();
}

} // namespace

// The copy: new ID3v2 in front of the audio behind the old one, the old one
// kept when none is given, the new ID3v1 over the old one; eyeD3 reads both.
TEST(CopyFileWithTags, WritesNewTagsAroundTheSameAudio)
{
    TempFolder tmp;
    const QByteArray audio = lameAudio(tmp);
    ASSERT_FALSE(audio.isEmpty());
    TMP3ID3v2 oldV2;
    oldV2.SetTitle(QStringLiteral("Old title"));
    TMP3ID3v1 oldV1;
    oldV1.SetTitle(QStringLiteral("Old v1"));
    const QByteArray v1Old = RenderTagBytes(oldV1);
    const QString source = tmp.file(QStringLiteral("source.mp3"));
    // The order matters: ID3v2 stands at the front of an MP3 and ID3v1 is its last 128 bytes.
    ASSERT_TRUE(klstest::writeAll(source, tagBytes(oldV2) + audio + v1Old));

    TMP3ID3v2 v2;
    v2.SetEnabled(true);
    v2.SetTitle(QStringLiteral("Neuer Titel äöü"));
    v2.SetArtist(QStringLiteral("Artist"));
    TMP3ID3v1 v1;
    v1.SetEnabled(true);
    v1.SetTitle(QStringLiteral("New v1"));
    // Enabled but without a single field, which must count as no tag given rather than wipe the
    // old one.
    TMP3ID3v2 empty;
    empty.SetEnabled(true);

    struct Case {
        const char *name;
        TMP3ID3v2 *v2;
        TMP3ID3v1 *v1;
        QString wantV2, wantV1;
    };
    const Case cases[] = {
        {"both tags new", &v2, &v1, QStringLiteral("Neuer Titel äöü"), QStringLiteral("New v1")},
        {"no ID3v2 given: the old one is copied", nullptr, &v1, QStringLiteral("Old title"), QStringLiteral("New v1")},
        {"an empty ID3v2 is not written", &empty, nullptr, QStringLiteral("Old title"), QStringLiteral("Old v1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same name each time: the first case leaves "Neuer Titel äöü" here, so "Old title" in
        // the second can come from the source alone.
        const QString target = tmp.file(QStringLiteral("target.mp3"));
        TWavTagGroup tags;
        tags.ID3v2 = c.v2;
        tags.ID3v1 = c.v1;
        std::vector<int> steps;
        ASSERT_TRUE(CopyFileWithTags(nullptr, source, target, tags, QStringLiteral("target"), nullptr,
                                     [&](QObject *, int p) { steps.push_back(p); }));
        EXPECT_EQ(steps.back(), 100);
        EXPECT_EQ(v2Title(target), c.wantV2);
        EXPECT_EQ(v1Title(target), c.wantV1);
        const QByteArray bytes = klstest::readAll(target);
        // The audio follows the tag unchanged; one ID3v1 record at the end.
        EXPECT_TRUE(bytes.contains(audio));
        // What remains after the audio is exactly one ID3v1 record of 128 bytes; had the new one
        // been appended to the old, it would be 256.
        EXPECT_EQ(bytes.size() - bytes.indexOf(audio) - audio.size(), 128);
        const QString eye = mp3tools::eyeD3(target);
        EXPECT_TRUE(eye.contains(c.wantV2)) << eye.toStdString();
        // The -1 option limits eyeD3 to ID3v1, which its plain call need not show when both tags
        // exist.
        const QString eye1 = mp3tools::eyeD3(target, {QStringLiteral("-1")});
        EXPECT_TRUE(eye1.contains(c.wantV1)) << eye1.toStdString();
    }
}

// A failed copy (full disk, missing source, missing folder) leaves the
// target as it was and nothing beside it.
TEST(CopyFileWithTags, AFailedCopyKeepsTheTarget)
{
    TempFolder tmp;
    const QString source = tmp.file(QStringLiteral("source.mp3"));
    // Larger than the 100000 byte limit below, so that the copy breaks off part way through its
    // writing.
    ASSERT_TRUE(klstest::writeAll(source, QByteArray(300000, 'a')));
    const QString target = tmp.file(QStringLiteral("target.mp3"));
    TMP3ID3v1 v1;
    v1.SetEnabled(true);
    v1.SetTitle(QStringLiteral("x"));
    TWavTagGroup tags;
    tags.ID3v1 = &v1;
    struct Case {
        const char *name;
        QString source, target;
        // In bytes; 0 sets no limit.
        long long limit;
        int error; // what the system says went wrong
    };
    const Case cases[] = {
        {"the file grows beyond what it may", source, target, 100000, EFBIG},
        {"the source is missing", tmp.file(QStringLiteral("none.mp3")), target, 0, ENOENT},
        {"the folder is missing", source, tmp.file(QStringLiteral("no/target.mp3")), 0, ENOENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, before any size limit applies.
        ASSERT_TRUE(klstest::writeAll(target, "old target"));
        {
            // The limit's object ends with this block, before the checks and the next case's
            // setup.
            std::unique_ptr<klstest::FileSizeLimit> limit;
            if (c.limit)
                limit = std::make_unique<klstest::FileSizeLimit>(c.limit);
            QString reason;
            EXPECT_FALSE(CopyFileWithTags(nullptr, c.source, c.target, tags, QStringLiteral("t"), nullptr, {}, &reason));
            // Compares the system's message, not a number, so both sides must be made under the
            // same locale.
            EXPECT_EQ(reason, QString::fromLocal8Bit(std::strerror(c.error)));
        }
        EXPECT_EQ(klstest::readAll(target), QByteArray("old target"));
        // An exact listing, so a temporary file left under any name fails the case.
        EXPECT_EQ(filesIn(tmp.path()), (QStringList{QStringLiteral("source.mp3"), QStringLiteral("target.mp3")}));
    }
}

TEST(UpdateFileTags, WritesEnabledTagsIntoKlsAndMp3FilesOnly)
{
    TempFolder tmp;
    const QByteArray audio = lameAudio(tmp);
    ASSERT_FALSE(audio.isEmpty());
    const QString file = tmp.file(QStringLiteral("song.mp3"));
    TMP3ID3v2 v2;
    v2.SetEnabled(true);
    v2.SetTitle(QStringLiteral("A title"));
    TMP3ID3v1 v1;
    v1.SetEnabled(true);
    v1.SetTitle(QStringLiteral("V1 title"));
    // The group points at v1 and v2, so enabling or changing them later takes effect without
    // building it again.
    TWavTagGroup tags{&v1, &v2, true, true};

    // A WAV file, and both tags disabled: the file is untouched.
    ASSERT_TRUE(klstest::writeAll(file, audio));
    const klstest::FileSnapshot before = klstest::snapshotOf(file);
    // The type passed in decides, not the name: song.mp3 is refused as type 1.
    EXPECT_FALSE(UpdateFileTags(nullptr, file, FileTypeFromNumber(1), tags));
    v1.SetEnabled(false);
    v2.SetEnabled(false);
    // With nothing enabled there is nothing to do, and that counts as success.
    EXPECT_TRUE(UpdateFileTags(nullptr, file, FileTypeFromNumber(3), tags));
    // One comparison covers both calls above.
    EXPECT_EQ(klstest::snapshotOf(file), before);

    // Both written; then a longer title that outgrows the tag's room goes
    // through a new file and a rename, with no leftover beside it.
    v1.SetEnabled(true);
    v2.SetEnabled(true);
    ASSERT_TRUE(UpdateFileTags(nullptr, file, FileTypeFromNumber(3), tags));
    EXPECT_EQ(v2Title(file), QStringLiteral("A title"));
    EXPECT_EQ(v1Title(file), QStringLiteral("V1 title"));
    v2.SetComment(QString(3000, 'c'));
    // Type 2 is the .kls type, accepted here for the same file that was just written as type 3.
    ASSERT_TRUE(UpdateFileTags(nullptr, file, FileTypeFromNumber(2), tags));
    const QByteArray bytes = klstest::readAll(file);
    // The audio has to move behind the larger tag and still be the same bytes.
    EXPECT_TRUE(bytes.contains(audio));
    EXPECT_TRUE(mp3tools::eyeD3(file).contains(QStringLiteral("A title")));
    // The two tone files come from lameAudio; anything further would be a leftover of the rewrite.
    EXPECT_EQ(filesIn(tmp.path()), (QStringList{QStringLiteral("song.mp3"), QStringLiteral("tone.mp3"),
                                                QStringLiteral("tone.wav")}));
}
