#pragma once
// The track processor window on a real editor under the offscreen platform:
// the scratch folders, the scripted dialogs, an editor on a document of its
// own and a session started as the editor starts one. The window's tests
// derive from it.

#include "trackproc/forms/KlsTrackProcessorForm.h"

#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/store/KlsClipBoardManager.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

class TrackProcessorWindowFixture : public ::testing::Test {
public:
    // The rate of the documents and recordings the tests make.
    static constexpr int Rate = 44100;

protected:
    void SetUp() override
    {
        data.emplace("XDG_DATA_HOME", folder.file(QStringLiteral("data")).toUtf8().constData());
        tmp.emplace("TMPDIR", folder.path().toUtf8().constData());
        InitKlsCfg(klstest::programFile());
        FLanguage = GetProgramLanguage();
        dialogs.emplace();
        InstallTrackProcessor();
    }
    void TearDown() override
    {
        close();
        dialogs.reset();
        SetProgramLanguage(FLanguage);
        TWavEditor::TrackProcessorFactory = nullptr;
        InitKlsCfg();
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // Runs events until Done holds (a safety limit of Ms only).
    template <class F>
    static bool waitFor(F Done, int Ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!Done() && t.elapsed() < Ms)
            QTest::qWait(20);
        return Done();
    }
    // An editor on an empty document, or on Frames frames of silence.
    TWavEditor &open(int32_t Frames = 0)
    {
        ReadCfg(cfg);
        clip = new TKlsClipBoard();
        InitWav(wav, folder.file(QStringLiteral("doc.wav")), Rate, 16, true,
                FileTypeFromNumber(1), FileFormatFromNumber(1), true);
        wav.Tmp->Open(QString(), nullptr, true);
        if (Frames > 0) {
            std::vector<TStereoFrame> zero(size_t(Frames), TStereoFrame{0, 0});
            wav.Tmp->WriteFrames(0, Frames, zero.data());
            wav.NumSamples = Frames;
        }
        editor = new TWavEditor();
        editor->Wav = &wav;
        editor->Cfg = &cfg;
        editor->ClipBoard = clip;
        editor->resize(1000, 640);
        editor->show();
        editor->BindWav(false);
        settle();
        return *editor;
    }
    // Closes the editor (and the window on it) and forgets the document.
    void close()
    {
        delete editor.data();
        settle();
        wav = TWav{};
        delete clip;
        clip = nullptr;
    }
    // Starts a session as the editor does and waits for the first Next.
    TTrackProcessorForm &start(int Method, const QStringList &Files = {})
    {
        // The window is made inside StartTrackMode: the file choice is
        // scripted through the factory.
        auto factory = TWavEditor::TrackProcessorFactory;
        TWavEditor::TrackProcessorFactory = [=](TWavEditor *E, QWidget *Page) {
            TEditorTrackProcessor *p = factory(E, Page);
            auto *f = dynamic_cast<TTrackProcessorForm *>(p);
            f->ChooseFilesToJoin = [Files] { return Files; };
            f->ChooseScanMode = [] { return 1; };
            return p;
        };
        editor->StartTrackMode(Method);
        TWavEditor::TrackProcessorFactory = factory;
        TTrackProcessorForm *f = form();
        EXPECT_NE(f, nullptr);
        waitFor([f] { return !f->PostBtnNextTimer->isActive(); });
        settle();
        return *f;
    }
    TTrackProcessorForm *form() const { return dynamic_cast<TTrackProcessorForm *>(editor->TrackProcessor); }
    QString page() const { return form()->Page(form()->GetPageIndex())->objectName(); }

    klstest::TempFolder folder;
    std::optional<klstest::ScopedEnv> data, tmp;
    std::optional<klstest::ScriptedDialogs> dialogs;
    TCfg cfg;
    TWav wav;
    TKlsClipBoard *clip = nullptr;
    QPointer<TWavEditor> editor;

private:
    int FLanguage = 0;
};
