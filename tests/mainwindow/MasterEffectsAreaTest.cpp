// The racks' place right of the master panel: shown while the master panel
// is and a rack is open, each rack under its caption bar from the top and as
// wide as the place; the notices placed right of the master area move with
// it; open racks come back at the next start, go before a recording and
// come back after it.
#include "MainFormFixture.h"
#include "RecordPattern.h"

#include "filters/forms/effects/KlsMainEffects.h"
#include "filters/forms/plugins/KlsMainPlugins.h"
#include "editor/forms/WavEditor.h"
#include "foundation/forms/controls/VclxButton.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

namespace {

using namespace mainformtest;

class MasterEffectsArea : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        installPseudostereo();
        setIni("Window", "MasterPanel", "1");
    }
    void click(TVclxButton *Button)
    {
        QTest::mouseClick(Button, Qt::LeftButton, {}, Button->rect().center());
        settle();
    }
    // A widget's rectangle in the effects place.
    static QRect in(const QWidget *W) { return W->geometry(); }
    QWidget *place() const { return form->MasterEffectsPanel; }
    int masterRight() const
    {
        return form->MasterPanel->mapTo(form->centralWidget(), QPoint(form->MasterPanel->width(), 0)).x();
    }
};

TEST_F(MasterEffectsArea, EachRackSitsUnderItsCaptionAcrossTheWholePlace)
{
    start();
    form->resize(900, 640);
    settle();
    ASSERT_TRUE(form->MasterPanel->isVisible());
    EXPECT_FALSE(place()->isVisible());
    EXPECT_EQ(form->GetMasterAreaRight(), masterRight());

    click(form->BtnEffects);
    ASSERT_NE(form->EffectsForm, nullptr);
    ASSERT_TRUE(place()->isVisible());
    EXPECT_TRUE(form->MasterEffectsHSplitPanel->isVisible());
    // 130 pixels, or wider where a name needs it.
    const int width = place()->width();
    EXPECT_GE(width, 130);
    EXPECT_EQ(form->EffectsForm->parentWidget(), place());
    EXPECT_TRUE(form->EffectsForm->isVisible());
    QLabel *effects = form->MasterEffectsVSplitPanel1;
    QLabel *plugins = form->MasterEffectsVSplitPanel2;
    EXPECT_EQ(effects->text(), QStringLiteral("Effects"));
    EXPECT_EQ(in(effects).topLeft(), QPoint(0, 0));
    EXPECT_EQ(in(effects).width(), width);
    EXPECT_FALSE(plugins->isVisible());
    EXPECT_EQ(in(form->EffectsForm), QRect(0, in(effects).bottom() + 1, width, form->EffectsForm->height()));
    // The list inside spans the rack; every one of the eleven rows shows,
    // and every name fits beside its check box.
    const QListWidget *list = form->EffectsForm->CheckListBox;
    EXPECT_EQ(list->width(), width);
    EXPECT_LE(list->visualItemRect(list->item(TEffectsForm::ItemCount - 1)).bottom(), list->viewport()->height());
    const int box = list->style()->pixelMetric(QStyle::PM_IndicatorWidth);
    for (int i = 0; i < list->count(); ++i)
        EXPECT_GE(list->viewport()->width(), box + 8 + list->fontMetrics().horizontalAdvance(list->item(i)->text()))
            << list->item(i)->text().toStdString();
    // The master area reaches to the place's right edge: the place follows
    // the master panel and its splitter, and the documents start after it.
    const int right = place()->mapTo(form->centralWidget(), QPoint(place()->width(), 0)).x();
    EXPECT_EQ(right, masterRight() + form->MasterEffectsHSplitPanel->width() + width);
    EXPECT_EQ(form->GetMasterAreaRight(), right);
    EXPECT_GE(form->MdiArea->mapTo(form->centralWidget(), QPoint(0, 0)).x(), right);

    click(form->BtnPlugins);
    ASSERT_NE(form->PluginRack, nullptr);
    EXPECT_EQ(form->PluginRack->parentWidget(), place());
    ASSERT_TRUE(plugins->isVisible());
    EXPECT_EQ(plugins->text(), QStringLiteral("Plugins"));
    EXPECT_EQ(in(plugins).topLeft(), QPoint(0, in(form->EffectsForm).bottom() + 1));
    EXPECT_EQ(in(plugins).width(), width);
    EXPECT_EQ(in(form->PluginRack), QRect(0, in(plugins).bottom() + 1, width, form->PluginRack->height()));
    EXPECT_EQ(form->PluginRack->PluginCheckListBox->geometry(), form->PluginRack->rect());

    // Without the effects rack the plug-ins move up to the top.
    click(form->BtnEffects);
    EXPECT_EQ(form->EffectsForm, nullptr);
    ASSERT_TRUE(place()->isVisible());
    EXPECT_FALSE(effects->isVisible());
    EXPECT_EQ(in(plugins).topLeft(), QPoint(0, 0));
    EXPECT_EQ(in(form->PluginRack).top(), in(plugins).bottom() + 1);

    // The last rack closed hides the place, its splitter and the captions.
    form->PluginRack->close();
    settle();
    EXPECT_EQ(form->PluginRack, nullptr);
    EXPECT_FALSE(form->BtnPlugins->Down());
    for (QWidget *w : {place(), form->MasterEffectsHSplitPanel, static_cast<QWidget *>(effects),
                       static_cast<QWidget *>(plugins)})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_EQ(form->GetMasterAreaRight(), masterRight());
}

TEST_F(MasterEffectsArea, ALongListOfPlugInsScrollsInsideThePlace)
{
    // Thirty-one copies of the test plug-in: more rows than the place has room.
    installPseudostereo(31);
    start();
    form->resize(900, 500);
    settle();
    click(form->BtnEffects);
    click(form->BtnPlugins);
    ASSERT_NE(form->PluginRack, nullptr);
    QListWidget *list = form->PluginRack->PluginCheckListBox;
    ASSERT_EQ(list->count(), 31);
    EXPECT_EQ(in(form->PluginRack).bottom(), place()->height() - 1);
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    list->scrollToBottom();
    EXPECT_LE(list->visualItemRect(list->item(30)).bottom(), list->viewport()->height());

    // A taller window gives the list more room again.
    form->resize(900, 1100);
    settle();
    EXPECT_GT(in(form->PluginRack).height(), 31 * list->sizeHintForRow(0));
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
}

TEST_F(MasterEffectsArea, ThePlaceFollowsTheMasterPanelAndTheRacksStayOpen)
{
    start();
    click(form->BtnEffects);
    ASSERT_TRUE(place()->isVisible());
    form->EffectsForm->SetEffectState(TEffectsChain::Limiter, 1, 0);

    form->MnuViewMasterClick();
    EXPECT_FALSE(form->MasterPanel->isVisible());
    EXPECT_FALSE(place()->isVisible());
    EXPECT_EQ(form->GetMasterAreaRight(), 0);
    ASSERT_NE(form->EffectsForm, nullptr) << "the rack stays open, out of sight";
    EXPECT_TRUE(form->EffectsForm->HasActiveEffects());

    // Out of sight the plug-in rack opens too, and shows with the panel.
    click(form->BtnPlugins);
    ASSERT_NE(form->PluginRack, nullptr);
    EXPECT_FALSE(place()->isVisible());
    form->MnuViewMasterClick();
    ASSERT_TRUE(place()->isVisible());
    EXPECT_TRUE(form->EffectsForm->isVisible());
    EXPECT_TRUE(form->PluginRack->isVisible());
    EXPECT_EQ(in(form->MasterEffectsVSplitPanel2).top(), in(form->EffectsForm).bottom() + 1);
}

TEST_F(MasterEffectsArea, AnEffectsWindowOpensBesideItsRowOfTheRack)
{
    start();
    click(form->BtnEffects);
    ASSERT_NE(form->EffectsForm, nullptr);
    const int index = TEffectsChain::Limiter;
    form->EffectsForm->SetEffectState(index, 1, 1);
    QWidget *window = form->EffectsForm->EffectWindow(index);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    const QListWidget *list = form->EffectsForm->CheckListBox;
    const QPoint row = form->EffectsForm->mapToGlobal(
        QPoint(form->EffectsForm->width(), list->y() + list->visualItemRect(list->item(index)).top()));
    EXPECT_EQ(window->pos(), row);
}

TEST_F(MasterEffectsArea, OpenRacksAreKeptForTheNextStart)
{
    start();
    click(form->BtnEffects);
    click(form->BtnPlugins);
    EXPECT_EQ(ini("Flags", "EffectsOn"), QStringLiteral("1"));
    EXPECT_EQ(ini("Flags", "PluginsOn"), QStringLiteral("1"));
    form.reset();

    start();
    ASSERT_NE(form->EffectsForm, nullptr);
    ASSERT_NE(form->PluginRack, nullptr);
    EXPECT_TRUE(form->BtnEffects->Down());
    EXPECT_TRUE(form->BtnPlugins->Down());
    EXPECT_TRUE(place()->isVisible());
    EXPECT_EQ(in(form->MasterEffectsVSplitPanel2).top(), in(form->EffectsForm).bottom() + 1);

    form->MnuToolsEffectsOffClick();
    settle();
    EXPECT_EQ(form->EffectsForm, nullptr);
    EXPECT_FALSE(form->BtnEffects->Down());
    EXPECT_EQ(ini("Flags", "EffectsOn"), QStringLiteral("0"));
    form.reset();

    start();
    EXPECT_EQ(form->EffectsForm, nullptr);
    EXPECT_NE(form->PluginRack, nullptr);
}

TEST_F(MasterEffectsArea, ARecordingSwitchesTheRacksAndTheSignalDeskOff)
{
    setIni("Default", "FileType", "0");
    setIni("Flags", "QueryRecord", "0");
    setIni("Path", "Recorder", folder.path());
    vb().SetInputGenerator(recordtest::PatternGenerator(2));
    start();
    holdTimers();
    click(form->BtnEffects);
    click(form->BtnPlugins);
    form->ShowSpecials(1);
    ASSERT_NE(form->Specials, nullptr);
    form->BtnRecord->SetDown(true);
    form->BtnRecordClick();
    settle();
    ASSERT_TRUE(form->IsRecording());
    EXPECT_EQ(form->EffectsForm, nullptr);
    EXPECT_EQ(form->PluginRack, nullptr);
    EXPECT_EQ(form->Specials, nullptr);
    EXPECT_FALSE(form->BtnEffects->Down());
    EXPECT_FALSE(form->BtnPlugins->Down());
    EXPECT_FALSE(place()->isVisible());
    form->BtnRecord->SetDown(false);
    form->BtnRecordClick();
    settle();
    // They come back once the recording is over, and the next start opens them.
    EXPECT_NE(form->EffectsForm, nullptr);
    EXPECT_NE(form->PluginRack, nullptr);
    EXPECT_TRUE(form->BtnEffects->Down());
    EXPECT_TRUE(form->BtnPlugins->Down());
    EXPECT_TRUE(place()->isVisible());
    EXPECT_EQ(ini("Flags", "EffectsOn"), QStringLiteral("1"));
    EXPECT_EQ(ini("Flags", "PluginsOn"), QStringLiteral("1"));
}

TEST_F(MasterEffectsArea, Pictures)
{
    for (int language : {1, 0}) {
        form.reset();
        setIni("Default", "Language", QString::number(language));
        setIni("Flags", "EffectsOn", "1");
        setIni("Flags", "PluginsOn", "1");
        start();
        form->resize(900, 640);
        ASSERT_NE(form->EffectsForm, nullptr);
        ASSERT_NE(form->PluginRack, nullptr);
        form->EffectsForm->SetEffectState(TEffectsChain::Limiter, 1, 0);
        settle();
        EXPECT_TRUE(form->grab().save(klstest::artifactsFolder()
                                      + (language ? QStringLiteral("master-effects-area-en.png")
                                                  : QStringLiteral("master-effects-area-de.png"))));
    }
}

// At the window's own size the racks' place takes its room beside the
// documents: the window keeps its size and an editor stays whole in sight,
// its right edge and window buttons too.
TEST_F(MasterEffectsArea, OpeningARackKeepsTheEditorWholeInSight)
{
    const QString tone = file(QStringLiteral("tone.wav"));
    ASSERT_TRUE(SoxWav(tone, {"2", "sine", "440"}));
    setIni("Flags", "AutoOpenEditor", "0");
    start();
    ASSERT_TRUE(form->OpenFileIntoSlot(tone, true, false, 1.0f));
    form->BtnEdit->SetDown(true);
    form->BtnEditClick();
    settle();
    TWavEditor *editor = form->CurrentEditor();
    ASSERT_NE(editor, nullptr);
    QWidget *frame = editor->Frame();
    ASSERT_TRUE(frame->isVisible());
    const QSize size = form->size();
    click(form->BtnEffects);
    ASSERT_NE(form->EffectsForm, nullptr);
    ASSERT_TRUE(place()->isVisible());
    settle();
    EXPECT_EQ(form->size(), size);
    const QRect area = form->MdiArea->viewport()->rect();
    const QRect shown(frame->mapTo(form->MdiArea->viewport(), QPoint()), frame->size());
    EXPECT_TRUE(area.contains(shown)) << shown.x() << ',' << shown.y() << ' ' << shown.width() << 'x'
                                      << shown.height() << " in " << area.width() << 'x' << area.height();
}

// With the racks' place taking its room, the documents' windows stay inside
// the area that shows them: an editor opened afterwards (placed where it
// was left in a wider area), and every window after Window > Cascade.
TEST_F(MasterEffectsArea, EditorsOpenedOrCascadedBesideTheRacksStayInsideTheArea)
{
    QStringList takes;
    for (int i = 0; i < 3; ++i) {
        takes << file(QStringLiteral("take%1.wav").arg(i));
        ASSERT_TRUE(SoxWav(takes.last(), {"1", "sine", "440"}));
    }
    setIni("Flags", "SaveMDIPositions", "1");
    // Where the first editor was left, in a larger main window.
    setIni("MDI", "00", "300,40,900,560");
    setIni("MDI", "01", "300,40,900,560");
    start();
    form->resize(900, 640);
    settle();
    click(form->BtnEffects);
    ASSERT_TRUE(place()->isVisible());
    settle();
    const QRect area = form->MdiArea->viewport()->rect();
    ASSERT_LT(area.width(), 900);
    auto expectInside = [&](const char *When) {
        for (QMdiSubWindow *frame : form->MdiArea->subWindowList()) {
            const QRect shown = frame->geometry();
            EXPECT_TRUE(area.contains(shown)) << When << ": " << shown.x() << ',' << shown.y() << ' '
                                              << shown.width() << 'x' << shown.height() << " in " << area.width()
                                              << 'x' << area.height();
        }
    };
    form->WMDropFiles(takes);
    settle();
    ASSERT_EQ(form->MdiArea->subWindowList().size(), 3);
    expectInside("opened");

    form->Item("MnuWindowCascade")->trigger();
    settle();
    expectInside("cascaded");
    // Still a cascade: each window starts further right and down.
    QList<QPoint> corners;
    for (QMdiSubWindow *frame : form->MdiArea->subWindowList(QMdiArea::StackingOrder))
        corners << frame->geometry().topLeft();
    for (int i = 1; i < corners.size(); ++i) {
        EXPECT_GT(corners[i].x(), corners[i - 1].x());
        EXPECT_GT(corners[i].y(), corners[i - 1].y());
    }
}

} // namespace
