// Every filter and effect the editor's Filters page offers, its settings
// opened as a user opens them: the entry clicked, then the Settings button.
// The settings window must come up usable (enabled, OK and Cancel too),
// take a change, keep it after OK and drop it after Cancel, in the window
// and in the settings file. Without a selection the page shows its hint.
#include "EditorFixture.h"

#include "filters/forms/framework/DlgFilter.h"
#include "filters/forms/framework/KlsFilter.h"
#include "filters/forms/framework/KlsFilterForm.h"
#include "filters/forms/plugins/KlsFilterPlugin.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/controls/VclxVTrackBar.h"

#include "ControlTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <functional>

#include <dlfcn.h>

using namespace editortest;

namespace {

// What a settings window shows: each value control's state, in order.
QStringList Values(const QWidget *Window)
{
    QStringList values;
    for (const QWidget *w : Window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(Window) || w->objectName() == u"coBoxUserCfg")
            continue;
        if (auto *spin = qobject_cast<const TVclxSpinEdit *>(w))
            values << w->objectName() + '=' + spin->text();
        else if (auto *box = qobject_cast<const QCheckBox *>(w))
            values << w->objectName() + '=' + QString::number(box->checkState());
        else if (auto *combo = qobject_cast<const QComboBox *>(w))
            values << w->objectName() + '=' + combo->currentText();
        else if (auto *bar = qobject_cast<const TVclxHTrackBar *>(w))
            values << w->objectName() + '=' + QString::number(bar->Pos());
    }
    return values;
}

// The visible button of Window that closes it with Result: the one with
// that modal result, else the one named so (some windows close
// themselves from their buttons' handlers).
TVclxButton *ButtonFor(QWidget *Window, int Result)
{
    const QStringList names = Result == mrOk ? QStringList{"BtnCfgOk", "BtnOk"} : QStringList{"BtnCfgCancel", "BtnCancel"};
    TVclxButton *named = nullptr;
    for (TVclxButton *b : Window->findChildren<TVclxButton *>()) {
        if (!b->isVisibleTo(Window))
            continue;
        if (b->ModalResult() == Result)
            return b;
        if (!named && names.contains(b->objectName()))
            named = b;
    }
    return named;
}

// Changes one setting as a user would: a spin edit's arrow, else a check
// box, else a track bar from the keyboard. False when there is none.
bool ChangeOneSetting(QWidget *Window)
{
    for (TVclxSpinEdit *spin : Window->findChildren<TVclxSpinEdit *>()) {
        if (!spin->isVisibleTo(Window) || !spin->isEnabled() || spin->isReadOnly() || !spin->Button())
            continue;
        const bool atTop = spin->MinValue() != spin->MaxValue() && spin->Value() >= spin->MaxValue();
        QTest::mouseClick(atTop ? spin->Button()->DownButton() : spin->Button()->UpButton(), Qt::LeftButton);
        return true;
    }
    for (QCheckBox *box : Window->findChildren<QCheckBox *>()) {
        if (!box->isVisibleTo(Window) || !box->isEnabled())
            continue;
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        return true;
    }
    for (TVclxHTrackBar *bar : Window->findChildren<TVclxHTrackBar *>()) {
        if (!bar->isVisibleTo(Window) || !bar->isEnabled())
            continue;
        bar->setFocus();
        QTest::keyClick(bar, bar->Pos() >= bar->Max() ? Qt::Key_Left : Qt::Key_Right);
        return true;
    }
    return false;
}

// Whether the plug-in of Form brings a settings window of its own.
bool HasConfig(const TPluginFilterForm &Form)
{
    void *handle = dlopen(QFile::encodeName(Form.PluginPath()).constData(), RTLD_NOW | RTLD_LOCAL);
    const bool config = handle && dlsym(handle, "Config");
    if (handle)
        dlclose(handle);
    return config;
}

// Windows that keep their settings only as named profiles: OK takes the
// chosen profile, an unnamed change is not kept.
const QStringList NamedProfilesOnly = {"Equalizer", "Equalizer10", "MultiBandDynamicCompressor"};

class FilterSettings : public EditorTest {
protected:
    // The editor on the Filters page with a selection, the chooser shown.
    TDlgFilter &filtersPage()
    {
        TWavEditor &e = open(44100);
        e.SetSelection(1000, 30000);
        e.pgc->setCurrentWidget(e.TabFilter);
        settle();
        EXPECT_EQ(e.pgc->currentWidget(), e.TabFilter);
        EXPECT_NE(e.FilterDialog, nullptr);
        return *e.FilterDialog;
    }

    // Clicks the entry Row of category Category as a user does.
    static void choose(TDlgFilter &Chooser, int Category, int Row)
    {
        TVclxButton *buttons[] = {Chooser.Button1, Chooser.Button2, Chooser.Button3, Chooser.Button4, Chooser.Button5};
        QTest::mouseClick(buttons[Category], Qt::LeftButton);
        QListWidgetItem *item = Chooser.lBoxFilter->item(Row);
        ASSERT_NE(item, nullptr);
        Chooser.lBoxFilter->scrollToItem(item);
        QTest::mouseClick(Chooser.lBoxFilter->viewport(), Qt::LeftButton, {},
                          Chooser.lBoxFilter->visualItemRect(item).center());
        settle();
    }

    // Clicks Settings; Act runs on the settings window once it shows,
    // from inside its modal loop. False when no window came up.
    static bool openSettings(TDlgFilter &Chooser, const std::function<void(QWidget *)> &Act)
    {
        bool shown = false;
        ctltest::whenModalShows([&](QWidget *Window) {
            shown = true;
            Act(Window);
            return true;
        });
        QTest::mouseClick(Chooser.BtnConfig, Qt::LeftButton);
        settle();
        return shown;
    }
};

TEST_F(FilterSettings, EverySettingsWindowIsUsableTakesAChangeAndOkKeepsItCancelDropsIt)
{
    TDlgFilter &chooser = filtersPage();
    int checked = 0;
    for (int category = 0; category < FilterCategoryCount; ++category) {
        TVclxButton *buttons[] = {chooser.Button1, chooser.Button2, chooser.Button3, chooser.Button4, chooser.Button5};
        QTest::mouseClick(buttons[category], Qt::LeftButton);
        const int count = chooser.lBoxFilter->count();
        for (int row = 0; row < count; ++row) {
            choose(chooser, category, row);
            const QString name = chooser.lBoxFilter->item(row)->text();
            SCOPED_TRACE(name.toStdString());
            ASSERT_NE(chooser.FilterForm, nullptr);
            ASSERT_TRUE(chooser.BtnConfig->isEnabled());

            // A plug-in without settings of its own says so.
            if (auto *plugin = dynamic_cast<TPluginFilterForm *>(chooser.FilterForm); plugin && !HasConfig(*plugin)) {
                dialogs->answer(kls::MsgResult::Ok);
                QTest::mouseClick(chooser.BtnConfig, Qt::LeftButton);
                settle();
                ASSERT_FALSE(dialogs->asked().isEmpty());
                EXPECT_EQ(dialogs->asked().last().Text, "This plug-in has no settings.");
                EXPECT_TRUE(chooser.lBoxFilter->isEnabled());
                ++checked;
                continue;
            }
            const bool kept = !NamedProfilesOnly.contains(chooser.FilterForm->GetSectionName());

            QStringList before, changed;
            const klstest::FileSnapshot fileBefore = klstest::snapshotOf(CfgIniFileName());
            ASSERT_TRUE(openSettings(chooser, [&](QWidget *w) {
                QString file = name;
                file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
                ctltest::saveArtifact(w, QStringLiteral("filter-settings-") + file);
                EXPECT_TRUE(w->isEnabled()) << "the settings window is usable";
                TVclxButton *ok = ButtonFor(w, mrOk), *cancel = ButtonFor(w, mrCancel);
                EXPECT_TRUE(ok && ok->isEnabled()) << "OK";
                EXPECT_TRUE(cancel && cancel->isEnabled()) << "Cancel";
                before = Values(w);
                EXPECT_TRUE(ChangeOneSetting(w));
                changed = Values(w);
                EXPECT_NE(changed, before) << "the change shows";
                if (ok)
                    QTest::mouseClick(ok, Qt::LeftButton);
                if (w->isVisible()) {
                    ADD_FAILURE() << "OK did not close the window";
                    w->close();
                }
            }));
            EXPECT_FALSE(chooser.Configuring);
            EXPECT_TRUE(chooser.lBoxFilter->isEnabled()) << "the chooser is usable again";
            if (!kept) {
                ++checked;
                continue;
            }
            EXPECT_NE(klstest::snapshotOf(CfgIniFileName()).bytes, fileBefore.bytes) << "OK stored the change";

            // Opened again: the change is there; changed once more and
            // cancelled, it is gone again.
            const klstest::FileSnapshot fileAfterOk = klstest::snapshotOf(CfgIniFileName());
            ASSERT_TRUE(openSettings(chooser, [&](QWidget *w) {
                EXPECT_EQ(Values(w), changed);
                EXPECT_TRUE(ChangeOneSetting(w));
                EXPECT_NE(Values(w), changed);
                if (TVclxButton *cancel = ButtonFor(w, mrCancel))
                    QTest::mouseClick(cancel, Qt::LeftButton);
                if (w->isVisible()) {
                    ADD_FAILURE() << "Cancel did not close the window";
                    w->close();
                }
            }));
            EXPECT_EQ(klstest::snapshotOf(CfgIniFileName()).bytes, fileAfterOk.bytes) << "Cancel stored nothing";
            ASSERT_TRUE(openSettings(chooser, [&](QWidget *w) {
                EXPECT_EQ(Values(w), changed) << "Cancel dropped the second change";
                if (TVclxButton *cancel = ButtonFor(w, mrCancel))
                    QTest::mouseClick(cancel, Qt::LeftButton);
                if (w->isVisible())
                    w->close();
            }));
            ++checked;
        }
    }
    EXPECT_GE(checked, BuiltInFilterCount()) << "every built-in filter and effect";
}

// Without a selection the page is left again at once; with one it shows
// the chooser.
TEST_F(FilterSettings, WithoutASelectionTheFiltersPageIsLeft)
{
    TWavEditor &e = open(44100);
    ASSERT_FALSE(e.HasSelection());
    e.pgc->setCurrentWidget(e.TabFilter);
    settle();
    EXPECT_EQ(e.pgc->currentWidget(), e.TabEditor);

    QTest::mouseClick(e.BtnSelectAll, Qt::LeftButton);
    settle();
    ASSERT_TRUE(e.HasSelection());
    e.pgc->setCurrentWidget(e.TabFilter);
    settle();
    EXPECT_EQ(e.pgc->currentWidget(), e.TabFilter);
    EXPECT_FALSE(e.TabFilterNoSelectLabel->isVisible());
    ASSERT_NE(e.FilterDialog, nullptr);
    EXPECT_TRUE(e.FilterDialog->isVisible());
}

} // namespace
