/*
 * Puts an editor on an in-memory document whose samples encode their frame number, and reads back
 * frames, clipboard and event counts for comparison with plain vectors. Settings must be written
 * before open() reads them. The editor gets plain pointers to the fixture's document, settings and
 * clipboard, so it is deleted before the document and clipboard go.
 */
#include "EditorFixture.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "wavedata/core/store/KlsClipBoardManager.h"

#include <QApplication>
#include <QFile>

namespace editortest {

TStereoFrame IndexFrame(int64_t Index)
{
    // The two periods share no factor, so a left/right pair first repeats after 65521 x 4099
    // frames. Frame 70000 gives left 4479/65536 and right -317/8192 - 0.25.
    return {float(Index % 65521) / 65536.0f, -float(Index % 4099) / 8192.0f - 0.25f};
}

std::vector<TStereoFrame> IndexFrames(int64_t First, int64_t Count)
{
    std::vector<TStereoFrame> frames;
    frames.reserve(size_t(Count));
    for (int64_t i = 0; i < Count; ++i)
        frames.push_back(IndexFrame(First + i));
    return frames;
}

void EditorTest::SetUp()
{
    data.emplace("XDG_DATA_HOME", folder.file(QStringLiteral("data")).toUtf8().constData());
    tmp.emplace("TMPDIR", folder.path().toUtf8().constData());
    InitKlsCfg(klstest::programFile());
    dialogs.emplace();
}

void EditorTest::TearDown()
{
    // The scripted answers outlive the editor, so a box raised while it closes still meets them.
    // After closeDocument() both pointers are null and the deletes do nothing.
    ClearWavTempSettings();
    delete editor.data();
    settle();
    wav = TWav{};
    delete clip;
    dialogs.reset();
    InitKlsCfg();
}

void EditorTest::setIni(const QByteArray &Text)
{
    // Truncating means each call replaces all earlier ini lines.
    QFile f(CfgIniFileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Text);
    f.close();
    // The program hands the stores their settings as it reads them.
    TCfg cfg;
    ReadCfg(cfg);
    SetWavTempSettings(cfg);
}

TWavEditor &EditorTest::open(int Frames, bool Stereo, int Rate)
{
    ReadCfg(cfg);
    // Overwrites the pointer, so a second open() needs closeDocument() first.
    clip = new TKlsClipBoard();
    InitWav(wav, folder.file(QStringLiteral("doc.wav")), Rate, 16, Stereo,
            FileTypeFromNumber(1), FileFormatFromNumber(1), true);
    // The document in memory, whatever the settings say of other stores.
    wav.Tmp->Open(QString(), nullptr, true);
    std::vector<TStereoFrame> frames = IndexFrames(0, Frames);
    if (!Stereo)
        for (TStereoFrame &f : frames)
            f.Right = f.Left;
    fill(frames);
    editor = new TWavEditor();
    editor->Wav = &wav;
    editor->Cfg = &cfg;
    editor->ClipBoard = clip;
    // Attached before BindWav, so events raised while binding are recorded too.
    editor->OnPositionChange = [this](QObject *, int32_t Sample) { positions.push_back(Sample); };
    editor->OnLengthChange = [this](QObject *) { ++lengthChanges; };
    editor->OnProcessStart = [this](QObject *) { ++processStarts; };
    editor->OnProcessEnd = [this](QObject *) { ++processEnds; };
    editor->OnEditorClose = [this](QObject *) { ++closes; };
    editor->resize(900, 400);
    editor->show();
    editor->BindWav(false);
    settle();
    return *editor;
}

// The editor is not told; with one already open, call BindWav afterwards.
void EditorTest::fill(const std::vector<TStereoFrame> &Frames)
{
    wav.Tmp->WriteFrames(0, int(Frames.size()), Frames.data());
    wav.NumSamples = int32_t(Frames.size());
}

std::vector<TStereoFrame> EditorTest::content() const
{
    std::vector<TStereoFrame> frames(size_t(std::max(wav.NumSamples, 0)));
    wav.Tmp->ReadFrames(0, int(frames.size()), frames.data());
    return frames;
}

std::vector<TStereoFrame> EditorTest::clipboard() const
{
    std::vector<TStereoFrame> frames(size_t(std::max(clip->Count(), 0)));
    clip->Buffer()->ReadFrames(0, int(frames.size()), frames.data());
    return frames;
}

void EditorTest::closeDocument()
{
    delete editor.data();
    wav = TWav{};
    delete clip;
    clip = nullptr;
    // Only the positions are cleared; the event counters run on into the next document.
    positions.clear();
}

void EditorTest::settle()
{
    // Handling one event may post another, hence several passes.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

void EditorTest::press(TVclxButton *Button)
{
    // Down first, so the handler sees the toggled state.
    Button->SetDown(true);
    if (Button->OnClick)
        Button->OnClick(Button);
}

std::vector<TStereoFrame> Without(std::vector<TStereoFrame> Model, int First, int Last)
{
    // Last is inclusive: removing 2 to 4 from ten frames leaves seven.
    Model.erase(Model.begin() + First, Model.begin() + Last + 1);
    return Model;
}

std::vector<TStereoFrame> With(std::vector<TStereoFrame> Model, int Position, const std::vector<TStereoFrame> &Insert)
{
    // A Position equal to the size appends.
    Model.insert(Model.begin() + Position, Insert.begin(), Insert.end());
    return Model;
}

} // namespace editortest
