// The generic parameter editor over real plug-ins, under the offscreen
// platform: its rows, the delayed write of a slider move, following the
// plug-in's own changes without writing them back.
#include "filters/forms/plugins/KlsVSTParamsEditor.h"

#include "VstTestSupport.h"

#include "FilterTestSupport.h"
#include "foundation/support/ControlTestSupport.h"

#include "filters/core/plugins/VstHost.h"
#include "filters/core/plugins/VstPluginFilter.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "support/TestPaths.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

using vsttest::Param;

namespace {

// Drives the editor by calling its timer handlers directly, so the tests need not wait for real
// time to pass. A plug-in is loaded and its handle given to the form, and one InitTimerTimer call
// precedes any use of the rows. After that, values travel two ways: a slider move waits for
// ChangeDelayTimerTimer to write it, and ScanChangesTimerTimer brings the plug-in's values back to
// sliders and labels. The checks make sure that neither direction overwrites the other.
const QString TestGain = QString::fromUtf8(klstest::paths::VstPluginDir) + QStringLiteral("gain.so");
const QString LspEqualizer = QStringLiteral(KLS_SYSTEM_VST_DIR "para-equalizer-x32-mono.so");

QString LabelText(TKlsVSTParamsEditorForm &Form, const QString &Name)
{
    auto *l = Form.ScrollBox->widget()->findChild<QLabel *>(Name);
    // A missing label yields a text of its own, so a failed comparison shows that the name was not
    // found.
    return l ? l->text() : QStringLiteral("(none)");
}

class VstParamsEditor : public ::testing::Test {
protected:
    filtertest::TSettingsFolder FSettings;
};

TEST_F(VstParamsEditor, ManyParametersGetRowsOf18PixelsInAScrollingFormOfLimitedHeight)
{
    TVstPluginFilter plugin;
    ASSERT_TRUE(plugin.LoadPlugin(LspEqualizer)) << plugin.LoadError().toStdString();
    const int count = vstplugNumParams(plugin.Handle());
    ASSERT_GE(count, 200);
    // On the heap because the form deletes itself when closed. The other tests keep theirs on the
    // stack and therefore must not close it.
    auto *form = new TKlsVSTParamsEditorForm;
    QPointer<TKlsVSTParamsEditorForm> alive(form);
    form->setWindowTitle(plugin.GetName());
    form->SetPlugin(plugin.Handle());
    const int workHeight = QGuiApplication::primaryScreen()->availableGeometry().height();
    EXPECT_LE(form->height(), workHeight * 3 / 4);
    EXPECT_EQ(form->width(), 408);
    form->show();
    EXPECT_TRUE(form->InitTimer->isActive());
    EXPECT_TRUE(form->ScanChangesTimer->isActive());
    form->InitTimerTimer();
    EXPECT_FALSE(form->InitTimer->isActive());
    QCoreApplication::processEvents(); // the scroll box lays itself out
    QWidget *content = form->ScrollBox->widget();
    ASSERT_NE(content, nullptr);
    // With at least 200 parameters this is 3600 pixels or more, which is why the rows have to
    // scroll.
    EXPECT_EQ(content->height(), count * 18);
    for (int n : {0, 1, count / 2, count - 1}) {
        SCOPED_TRACE(n);
        TVclxHTrackBar *bar = form->Bar(n);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->parentWidget()->geometry(), QRect(0, n * 18, content->width(), 18));
        // The slider has whole steps from 0 to 100, so the value is clamped to 0..1 first and then
        // rounded: 0.333 gives 33, and 1.5 gives 100.
        EXPECT_EQ(bar->Pos(), int(std::nearbyint(std::clamp(Param(plugin.Handle(), n), 0.0, 1.0) * 100)));
    }
    // The rows leave room for the scroll bar they need.
    EXPECT_TRUE(form->ScrollBox->verticalScrollBar()->isVisible());
    EXPECT_LE(content->width() + form->ScrollBox->verticalScrollBar()->width(), form->ScrollBox->width());
    // Only the height follows a resize.
    form->resize(600, 300);
    EXPECT_EQ(form->width(), 408);
    EXPECT_EQ(form->height(), 300);
    form->resize(408, 400);
    QCoreApplication::processEvents();
    ctltest::saveArtifact(form, QStringLiteral("vst-parameter-editor"));
    form->close();
    // Qt holds a deferred delete back until its event is delivered, so the test delivers it here
    // before looking at the pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()); // it frees itself when closed
}

TEST_F(VstParamsEditor, ASliderMoveReachesThePluginOnceAfterTheDelay)
{
    TVstPluginFilter plugin;
    ASSERT_TRUE(plugin.LoadPlugin(TestGain));
    TKlsVSTParamsEditorForm form;
    form.SetPlugin(plugin.Handle());
    form.show();
    form.InitTimerTimer();
    TVclxHTrackBar *bar = form.Bar(0);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Pos(), 25);
    // The test gain amplifies by twice its parameter: 0.25 gives x0.5, which is -6.02 dB. The 0.6
    // written later gives x1.2, or 1.58 dB.
    EXPECT_EQ(LabelText(form, QStringLiteral("lbu0")), QStringLiteral(" -6.02 dB"));
    for (int p : {30, 40, 60})
        bar->SetPos(p); // as a drag moves it
    // Nothing is written while the drag goes on, nor scanned over it.
    EXPECT_TRUE(form.ChangeDelayTimer->isActive());
    EXPECT_EQ(form.ChangeDelayTimer->interval(), 200);
    // The plug-in still holds 0.25 at this point, so a scan that ignored the pending move would
    // pull the slider back to 25.
    form.ScanChangesTimerTimer();
    EXPECT_EQ(bar->Pos(), 60);
    EXPECT_DOUBLE_EQ(Param(plugin.Handle(), 0), 0.25);
    form.ChangeDelayTimerTimer();
    EXPECT_FALSE(form.ChangeDelayTimer->isActive());
    // Just the last position, 60 of 100, arrives. The tolerance is there because 0.6 has no exact
    // float form, unlike 0.25.
    EXPECT_NEAR(Param(plugin.Handle(), 0), 0.6, 1e-7);
    // The next scan of that parameter shows the plug-in's new text.
    form.ScanChangesTimerTimer();
    EXPECT_EQ(LabelText(form, QStringLiteral("lbu0")), QStringLiteral(" 1.58 dB"));
}

TEST_F(VstParamsEditor, ThePluginsOwnChangesMoveTheSlidersWithoutBeingWrittenBack)
{
    TVstPluginFilter plugin;
    ASSERT_TRUE(plugin.LoadPlugin(TestGain));
    TKlsVSTParamsEditorForm form;
    form.SetPlugin(plugin.Handle());
    form.show();
    form.InitTimerTimer();
    // Program 1 sets the gain to 0.5 and the spare parameter beyond 1.
    vstplugSetProgram(plugin.Handle(), 1);
    // Set after the program switch, which would otherwise replace it with 0.5.
    vstplugSetParam(plugin.Handle(), 0, 0.333);
    // One tick for each parameter, so that both rows are brought up to date.
    for (int tick = 0; tick < form.ParamCount(); ++tick)
        form.ScanChangesTimerTimer();
    EXPECT_EQ(form.Bar(0)->Pos(), 33);
    EXPECT_EQ(form.Bar(1)->Pos(), 100);
    // A scan that moves a slider must not start the delayed write. If it did, the rounded
    // positions would go back to the plug-in, turning 0.333 into 0.33 and 1.5 into 1.
    EXPECT_FALSE(form.ChangeDelayTimer->isActive());
    EXPECT_NEAR(Param(plugin.Handle(), 0), 0.333, 1e-7);
    EXPECT_DOUBLE_EQ(Param(plugin.Handle(), 1), 1.5);
    EXPECT_EQ(LabelText(form, QStringLiteral("lbu0")), QStringLiteral(" -3.53 dB"));
    // The label shows the plug-in's real value, although the slider stops at 100.
    EXPECT_EQ(LabelText(form, QStringLiteral("lbu1")), QStringLiteral(" 150 %"));
}

} // namespace
