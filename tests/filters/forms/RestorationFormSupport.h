#pragma once
// What the tests of the restoration filters' dialogs share: a document
// holding given audio, a form bound to a range of it and shown, what the
// progress display showed during a run, and the profile list of a form.

#include "DocTestSupport.h"
#include "FilterTestSupport.h"

#include "filters/framework/forms/KlsFilterForm.h"
#include "foundation/config/KlsCfgRecord.h"

#include <QComboBox>
#include <QLabel>
#include <QStringList>

#include <gtest/gtest.h>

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

// The document holds Frames from frame 0 on (and nothing else).
inline void SetContent(doctest::Doc &Doc, const std::vector<TStereoFrame> &Frames)
{
    Doc.Model = Frames;
    Doc.Wav.Tmp->WriteFrames(0, int(Frames.size()), Frames.data());
    Doc.Wav.NumSamples = int(Frames.size());
}

inline void Bind(TFilterForm &Form, doctest::Doc &Doc, int32_t Start, int32_t End)
{
    Form.WavTmp = Doc.Wav.Tmp;
    Form.NumSamples = Doc.Wav.NumSamples;
    Form.StartFrame = Start;
    Form.EndFrame = End;
    Form.show();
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
