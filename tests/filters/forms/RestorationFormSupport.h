#pragma once
// What the tests of the restoration filters' dialogs share: a document
// holding given audio, a form bound to a range of it and shown, what the
// progress display showed during a run, and the profile list of a form.

#include "DocTestSupport.h"
#include "FilterTestSupport.h"

#include "filters/forms/framework/KlsFilterForm.h"
#include "foundation/core/config/KlsCfgRecord.h"

#include <QComboBox>
#include <QLabel>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace restorationtest {

// A settings folder whose program ini holds Ini, read as the program reads
// it at its start, which also sets the program language (English unless the
// file says otherwise), so that the texts a test expects do not depend on
// what ran before.
class TSettings : public filtertest::TSettingsFolder {
public:
    explicit TSettings(const QByteArray &Ini = {})
    {
        EXPECT_TRUE(WriteIni(Ini));
        TCfg cfg;
        ReadCfg(cfg);
    }
};

// A document that holds Frames (and nothing else).
class TDoc : public doctest::Doc {
public:
    explicit TDoc(const std::vector<TStereoFrame> &Frames, bool Stereo = true)
        : Doc(0, Stereo)
    {
        Model = Frames;
        Wav.Tmp->WriteFrames(0, int(Frames.size()), Frames.data());
        Wav.NumSamples = int(Frames.size());
    }
};

inline void Bind(TFilterForm &Form, doctest::Doc &Doc, int32_t Start, int32_t End)
{
    Form.WavTmp = Doc.Wav.Tmp.get();
    Form.NumSamples = Doc.Wav.NumSamples;
    Form.StartFrame = Start;
    Form.EndFrame = End;
    Form.show();
}

// A run that the test cancels somewhere after it changed the document
// (ChangedBefore, set by the test when it cancels): Process answers false,
// the cancel and no change are reported, and the document holds its frames
// of before again, to the bit.
// A run cancelled after it had changed the document: what it wrote stays,
// and the run says it modified the store. Returns what Process returned.
inline bool ExpectCancelKeepsWhatWasDone(TFilterForm &Form, const doctest::Doc &Doc, const bool &ChangedBefore)
{
    const bool result = Form.Process();
    EXPECT_TRUE(Form.Cancelled);
    EXPECT_TRUE(Form.Modified);
    EXPECT_TRUE(ChangedBefore) << "the run had changed the document before the cancel";
    EXPECT_FALSE(doctest::SameFrames(Doc.Content(), Doc.Model)) << "what was processed stays written";
    return result;
}

// Every percent the form reported, with the texts shown at that moment.
struct TProgressLog {
    struct TStep {
        int Percent;
        QString Status, Position, Eta;
    };
    std::vector<TStep> Steps;

    void Attach(TFilterForm &Form)
    {
        Form.OnProgress = [this, &Form](QObject *, int Percent) {
            Steps.push_back({Percent, Form.StatusPanel->text(), Form.PositionPanel->text(), Form.ETAPanel->text()});
        };
    }
    // No step showed a percent outside 0..100 or a time that is no number.
    void ExpectSane() const
    {
        for (const TStep &s : Steps) {
            EXPECT_GE(s.Percent, 0);
            EXPECT_LE(s.Percent, 100);
            for (const QString &t : {s.Position, s.Eta})
                EXPECT_FALSE(t.contains(QStringLiteral("nan"), Qt::CaseInsensitive) ||
                             t.contains(QStringLiteral("inf"), Qt::CaseInsensitive) || t.contains(QLatin1Char('-')))
                    << t.toStdString();
        }
    }
};

inline QStringList Items(const QComboBox *Box)
{
    QStringList items;
    for (int i = 0; i < Box->count(); ++i)
        items << Box->itemText(i);
    return items;
}

// A new form of TForm run over each range (first and last frame) of a
// document holding Damaged, once as it is and once with loud audio after the
// range: every run completes with sane progress figures, nothing outside the
// range changes or any frame turns infinite, and the range comes out the
// same both times, so nothing past its end was read.
template <class TForm>
void CheckRangeEdges(const std::vector<TStereoFrame> &Damaged, const std::vector<std::pair<int32_t, int32_t>> &Ranges)
{
    for (const auto &[start, end] : Ranges) {
        SCOPED_TRACE(testing::Message() << start << ".." << end);
        TSettings settings;
        std::vector<TStereoFrame> results[2];
        for (int loud = 0; loud < 2; ++loud) {
            std::vector<TStereoFrame> in = Damaged;
            if (loud)
                for (size_t i = size_t(end) + 1; i < in.size(); ++i)
                    in[i] = i % 2 ? TStereoFrame{0.9f, -0.9f} : TStereoFrame{-0.9f, 0.9f};
            TDoc doc(in);
            TForm form;
            Bind(form, doc, start, end);
            TProgressLog log;
            log.Attach(form);
            EXPECT_TRUE(form.Process());
            log.ExpectSane();
            results[loud] = doc.Content();
            for (size_t i = 0; i < in.size(); ++i) {
                ASSERT_TRUE(std::isfinite(results[loud][i].Left) && std::isfinite(results[loud][i].Right)) << i;
                if (int32_t(i) < start || int32_t(i) > end) {
                    ASSERT_EQ(results[loud][i].Left, in[i].Left) << i;
                    ASSERT_EQ(results[loud][i].Right, in[i].Right) << i;
                }
            }
        }
        for (int32_t i = start; i <= end; ++i) {
            ASSERT_EQ(results[0][size_t(i)].Left, results[1][size_t(i)].Left) << i;
            ASSERT_EQ(results[0][size_t(i)].Right, results[1][size_t(i)].Right) << i;
        }
    }
}

// No NaN or infinity anywhere in Frames.
inline bool AllFinite(const std::vector<TStereoFrame> &Frames)
{
    for (const TStereoFrame &f : Frames)
        if (!std::isfinite(f.Left) || !std::isfinite(f.Right))
            return false;
    return true;
}

// The program ini as IniLayout gives it, with the keys of each section in
// alphabetical order: what a save stores, not where a rewrite puts it.
inline QStringList IniKeys()
{
    QStringList lines = filtertest::IniLayout();
    for (QString &line : lines) {
        const qsizetype name = line.indexOf(QLatin1Char(']')) + 1;
        QStringList keys = line.mid(name).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        keys.sort();
        line = line.left(name) + QLatin1Char(' ') + keys.join(QLatin1Char(' '));
    }
    return lines;
}

} // namespace restorationtest
