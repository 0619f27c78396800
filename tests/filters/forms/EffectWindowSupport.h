#pragma once
// What the tests of the effects' windows share: the texts that do not fit
// their controls, a picture of a window in German, the window an offline
// filter opens in its settings dialog, and a sox burst in a document.

#include "SoxToneSupport.h"
#include "support/TestSupport.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace effecttest {

// The controls of Window whose text is wider than they are, or that still
// show a text key ("#…", "?(…").
inline QStringList TextsThatDoNotFit(const QWidget &Window)
{
    QStringList bad;
    const auto check = [&bad](const QWidget *W, const QString &Text, int Need) {
        if (Text.startsWith(QLatin1Char('#')) || Text.startsWith(QLatin1Char('?')) || Need > W->width())
            bad << W->objectName() + QStringLiteral(": ") + Text;
    };
    for (const QLabel *l : Window.findChildren<QLabel *>())
        if (!l->text().isEmpty())
            check(l, l->text(), l->fontMetrics().horizontalAdvance(l->text()) + l->indent() + 2);
    for (const QAbstractButton *b : Window.findChildren<QAbstractButton *>())
        if (!b->text().isEmpty())
            check(b, b->text(), b->sizeHint().width());
    for (const TVclxButton *b : Window.findChildren<TVclxButton *>())
        if (!b->Caption().isEmpty())
            check(b, b->Caption(), b->fontMetrics().horizontalAdvance(b->Caption()) + 4);
    // (Presets are listed as "# name #".)
    for (const QComboBox *c : Window.findChildren<QComboBox *>())
        for (int i = 0; i < c->count(); ++i)
            if (c->itemText(i).startsWith(QLatin1Char('?')))
                bad << c->objectName() + QStringLiteral(": ") + c->itemText(i);
    return bad;
}

// Makes Window (in German), checks its texts fit, and saves its picture
// as Name in the test artifacts.
template <class TWindow>
void GermanPicture(const QString &Name, const std::function<void(TWindow &)> &Prepare = {})
{
    const int language = GetProgramLanguage();
    SetProgramLanguage(0);
    {
        TWindow window;
        if (Prepare)
            Prepare(window);
        window.show();
        EXPECT_EQ(TextsThatDoNotFit(window), QStringList()) << Name.toStdString();
        EXPECT_TRUE(window.grab().save(klstest::artifactsFolder() + Name)) << Name.toStdString();
        window.hide();
    }
    SetProgramLanguage(language);
}

// Acts in the window of type TWindow that Owner opens modally (once it is up),
// as the user would.
template <class TWindow>
void InTheWindow(QObject *Owner, const std::function<void(TWindow &)> &Act)
{
    QTimer::singleShot(0, Owner, [Owner, Act] {
        auto *window = Owner->findChild<TWindow *>();
        ASSERT_NE(window, nullptr);
        Act(*window);
    });
}

// Seconds of silence with a sox sine burst of BurstFrames at its start, in
// the left channel or both.
inline std::vector<TStereoFrame> Burst(int BurstFrames, double Seconds, bool BothChannels)
{
    std::vector<TStereoFrame> v = tonetest::SoxSine(1000, 0.5, 1);
    v.resize(size_t(Seconds * tonetest::Rate));
    for (size_t i = 0; i < v.size(); ++i) {
        if (i >= size_t(BurstFrames))
            v[i] = {0.0f, 0.0f};
        else if (!BothChannels)
            v[i].Right = 0.0f;
    }
    return v;
}

// The RMS of the left (Right: right) channel over frames [First, Last).
inline double Rms(const std::vector<TStereoFrame> &V, size_t First, size_t Last, bool Right = false)
{
    double sum = 0;
    for (size_t i = First; i < Last; ++i) {
        const double x = Right ? V[i].Right : V[i].Left;
        sum += x * x;
    }
    return std::sqrt(sum / double(Last - First));
}

} // namespace effecttest
