// The filter chooser: every built-in filter by id and by display name, the
// scanned plug-ins after them, creation by library path, another plug-in
// kind added by its host, and the chooser window driven as a user does,
// with its picture.
#include "filters/forms/framework/DlgFilter.h"
#include "filters/forms/framework/KlsFilter.h"

#include "ControlTestSupport.h"
#include "DocTestSupport.h"
#include "FilterTestSupport.h"
#include "PluginTestSupport.h"

#include "filters/forms/framework/KlsFilterForm.h"
#include "filters/core/plugins/FilterPluginList.h"
#include "filters/forms/plugins/KlsFilterPlugin.h"
#include "filters/forms/restoration/KlsFilterClick.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/core/text/Txtrsc.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

using namespace doctest;
using plugintest::CopyBuilt;

namespace {

// Filter forms are made from an id, a display name or a library path, and the same choices are
// then made by clicks in the chooser window. SetUp fills a fresh folder and scans it before each
// test, so all lookups draw on one process-wide list: 22 built-in filters at index 0 to 21, then
// the two plug-ins that load. The creating functions return null when nothing fits. Tests own the
// forms they make, and FOwner outlives them; the window keeps its current form in FilterForm and
// replaces it as the selection changes.
class FilterChooser : public DocTest {
protected:
    void SetUp() override
    {
        DocTest::SetUp();
        FTop = FFolder.path() + QStringLiteral("/Plugins/");
        ASSERT_TRUE(CopyBuilt("gain16", FTop + QStringLiteral("gain16.so")));
        ASSERT_TRUE(CopyBuilt("gainscan", FTop + QStringLiteral("sub/gainscan.so")));
        // This one is refused by the scan, so the counts in the tests do not include it.
        ASSERT_TRUE(CopyBuilt("badconstructor", FTop + QStringLiteral("broken.so")));
        ScanFilterPlugins(FTop);
        // The tests compare with the texts of language 1. Setting it each time also undoes the
        // language 0 of the German test.
        SetProgramLanguage(1);
    }

    filtertest::TSettingsFolder FSettings;
    klstest::TempFolder FFolder;
    // Ends in a slash, as file names are appended to it directly.
    QString FTop;
    QWidget FOwner;
};

TEST_F(FilterChooser, EveryBuiltInFilterComesByIdAndByNameAlike)
{
    // CreateBuiltInFilterForm is handed its own text source. It needs the language SetUp chose, or
    // the names from GetFilterText would not be found in it.
    TTxtRsc texts;
    texts.SetLanguage(1);
    texts.SetFileName(ProgramFolder() + QStringLiteral("klsfilter.txr"));
    // Counts the filters that really gave a form, so the loop cannot pass by skipping them all.
    int made = 0;
    for (int i = 0; i < BuiltInFilterCount(); ++i) {
        const TFilterDef &filter = BuiltInFilter(i);
        const QString id = QLatin1String(filter.Id);
        const QString name = GetFilterText(id);
        // Going from id to name and back gives the same id only while no two filters share a
        // display name.
        EXPECT_EQ(FilterIdByName(name), id);
        std::unique_ptr<TFilterForm> byId(CreateFilterFormById(&FOwner, id));
        std::unique_ptr<TFilterForm> byName(CreateFilterFormByName(&FOwner, name));
        std::unique_ptr<TFilterForm> builtIn(CreateBuiltInFilterForm(&FOwner, texts, name));
        // A built-in filter may have no maker; asking for it gives null, and the checks on its
        // form are skipped.
        EXPECT_EQ(byId != nullptr, filter.Make != nullptr) << filter.Id;
        if (!byId)
            continue;
        ++made;
        // The forms must exist before typeid dereferences them to compare their real classes.
        ASSERT_TRUE(byName && builtIn) << filter.Id;
        EXPECT_EQ(typeid(*byId), typeid(*byName)) << filter.Id;
        EXPECT_EQ(typeid(*byId), typeid(*builtIn)) << filter.Id;
        QString category, listed;
        // Built-in filters have the same index here as in BuiltInFilter, because they stand at the
        // front of the list.
        GetFilterInfo(i, category, listed);
        EXPECT_EQ(listed, name);
        EXPECT_EQ(category, GetFilterText(FilterCategoryKey(filter.Category)));
    }
    EXPECT_GE(made, 11);
    EXPECT_EQ(FilterIdByName(QStringLiteral("No such filter")), QString());
    EXPECT_EQ(CreateFilterFormByName(&FOwner, QStringLiteral("No such filter")), nullptr);
}

TEST_F(FilterChooser, ThePluginsFollowTheBuiltInFilters)
{
    // 22 built-in filters and two plug-ins.
    EXPECT_EQ(GetFilterCount(), 24);
    QString category, name;
    // Index 22 is the first plug-in. The one in the sub-folder comes before the one at the top, as
    // in the scan.
    GetFilterInfo(22, category, name);
    EXPECT_EQ(category, QStringLiteral("Plug-ins"));
    EXPECT_EQ(name, QStringLiteral("Scanning Gain"));
    GetFilterInfo(23, category, name);
    EXPECT_EQ(name, QStringLiteral("Gain 16"));
    // One below the first index and one past the last. Both strings still hold the texts of the
    // call before, so this also shows that they are emptied.
    for (int index : {-1, 24}) {
        GetFilterInfo(index, category, name);
        EXPECT_TRUE(category.isEmpty() && name.isEmpty()) << index;
    }
    // Category numbers run from 1 to 5; the neighbours 0 and 6 give an empty key.
    EXPECT_EQ(FilterCategoryKey(5), QStringLiteral("caPlugin"));
    EXPECT_EQ(FilterCategoryKey(0), QString());
    EXPECT_EQ(FilterCategoryKey(6), QString());

    // By name, ignoring case, a plug-in before any built-in filter.
    std::unique_ptr<TFilterForm> byName(CreateFilterFormByName(&FOwner, QStringLiteral("gain 16")));
    // The cast gives null both for no form and for a form of another class, so one assertion
    // covers the two.
    auto *plugin = dynamic_cast<TPluginFilterForm *>(byName.get());
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->PluginPath(), FTop + QStringLiteral("gain16.so"));
    EXPECT_EQ(CreatePluginFilterFormByName(&FOwner, QStringLiteral("Gain 17")), nullptr);
}

TEST_F(FilterChooser, ALibraryPathFindsItsPluginWithOrWithoutExtension)
{
    // A path may lack its extension, or name a folder that does not hold the file; then the file
    // name alone, ignoring case, finds the listed plug-in. The broken library is on disk but was
    // refused by the scan, so it gives no form.
    struct Case {
        QString path;
        QString loaded; // empty: no form
    };
    const Case cases[] = {
        {FTop + QStringLiteral("gain16"), FTop + QStringLiteral("gain16.so")},
        {FTop + QStringLiteral("gain16.so"), FTop + QStringLiteral("gain16.so")},
        // The file name of a listed plug-in in another folder.
        {FFolder.path() + QStringLiteral("/elsewhere/GAINSCAN.so"), FTop + QStringLiteral("sub/gainscan.so")},
        {FTop + QStringLiteral("broken.so"), QString()},
        {FTop + QStringLiteral("nothing"), QString()},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TFilterForm> form(CreatePluginFilterFormByDll(&FOwner, c.path));
        auto *plugin = dynamic_cast<TPluginFilterForm *>(form.get());
        // No form is turned into an empty path, which lets one comparison serve found and refused
        // cases alike.
        EXPECT_EQ(plugin ? plugin->PluginPath() : QString(), c.loaded) << c.path.toStdString();
    }
    // Without a VST host there are no VST plug-ins.
    EXPECT_EQ(CreateVstFilterFormByDll(&FOwner, FTop + QStringLiteral("gain16")), nullptr);
}

TEST_F(FilterChooser, AnotherPluginKindJoinsTheListAndMakesItsOwnForms)
{
    // Declared before the registration is undone, as the maker below keeps a reference to it and
    // must not outlive it.
    int made = 0;
    const QString path = plugintest::Built("gainfloat");
    // The kind is process-wide: the tests after this one must not see it.
    struct TForgetKind {
        QString Top;
        // Runs even when an assertion leaves the test early. The kind goes first and the scan
        // second; the other way round the scan would list its entry again.
        ~TForgetKind()
        {
            UnregisterFilterPluginKind(QStringLiteral("VST:"));
            ScanFilterPlugins(Top);
        }
    } forget{FTop};
    RegisterFilterPluginKind(
        QStringLiteral("VST:"),
        [path](std::vector<TFilterPluginEntry> &Entries) {
            // The name carries the kind's prefix, and the third field puts the entry among the
            // real-time plug-ins.
            Entries.push_back({QStringLiteral("VST:Other Gain"), path, true, QStringLiteral("VST:Other Gain")});
        },
        [&made](QWidget *Owner) {
            ++made;
            return new TPluginFilterForm(Owner);
        });
    // SetUp scanned before the kind was registered, so its entry appears only after another scan.
    // It lands behind the plug-ins found in the folder.
    ScanFilterPlugins(FTop);
    QStringList names;
    EXPECT_EQ(ListFilterPlugins(&names), 3);
    EXPECT_EQ(names.last(), QStringLiteral("VST:Other Gain"));
    QStringList paths, shortNames;
    ListRealTimePlugins(paths, shortNames, true);
    EXPECT_EQ(shortNames, (QStringList{QStringLiteral("gain sixteen"), QStringLiteral("VST:Other Gain")}));

    std::unique_ptr<TFilterForm> byName(CreatePluginFilterFormByName(&FOwner, QStringLiteral("vst:other gain")));
    ASSERT_NE(byName, nullptr);
    // The count shows that the kind's own maker was called, which the class of the form could not
    // tell, as it is the same as for other plug-ins.
    EXPECT_EQ(made, 1);
    // Found by the path given in the entry, and made by the same maker.
    std::unique_ptr<TFilterForm> byDll(CreateVstFilterFormByDll(&FOwner, path));
    ASSERT_NE(byDll, nullptr);
    EXPECT_EQ(made, 2);
}

TEST_F(FilterChooser, TheWindowListsACategoryAndMakesTheChosenForm)
{
    // Declared before the dialog, which only points to its Wav, so the document is destroyed after
    // it.
    Doc doc(1000);
    TDlgFilter dialog;
    dialog.Wav = &doc.Wav;
    dialog.show();
    // Nothing is chosen yet, so there is nothing to apply.
    EXPECT_FALSE(dialog.BtnApply->isEnabled());
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    ASSERT_EQ(dialog.lBoxFilter->count(), 3);
    EXPECT_EQ(dialog.lBoxFilter->item(0)->text(), QStringLiteral("Clicks and pops"));
    // Selecting a row is enough to make the form; no further click is needed.
    dialog.lBoxFilter->setCurrentRow(0);
    EXPECT_NE(dynamic_cast<TClickFilter *>(dialog.FilterForm), nullptr);
    EXPECT_TRUE(dialog.BtnApply->isEnabled() && dialog.BtnConfig->isEnabled());

    QTest::mouseClick(dialog.Button5, Qt::LeftButton);
    EXPECT_TRUE(dialog.PluginCategory);
    // Changing the category drops the form chosen before, and applying is disabled until a new
    // choice is made.
    EXPECT_EQ(dialog.FilterForm, nullptr);
    EXPECT_FALSE(dialog.BtnApply->isEnabled());
    ASSERT_EQ(dialog.lBoxFilter->count(), 2);
    // Row 0 is the plug-in from the sub-folder, so gain16 is row 1.
    dialog.lBoxFilter->setCurrentRow(1);
    auto *plugin = dynamic_cast<TPluginFilterForm *>(dialog.FilterForm);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->PluginPath(), FTop + QStringLiteral("gain16.so"));

    int applied = 0;
    // The button only calls this handler. The filter itself runs further down, when RunFilter is
    // called.
    dialog.OnApply = [&applied](QObject *) { ++applied; };
    QTest::mouseClick(dialog.BtnApply, Qt::LeftButton);
    EXPECT_EQ(applied, 1);

    // The chosen plug-in runs over the range the editor sets.
    plugin->SetParameter(2, -600);
    plugin->StartFrame = 0;
    plugin->EndFrame = 999;
    ASSERT_TRUE(dialog.RunFilter());
    // -6 dB is a factor of 10^-0.3, about 0.501. The plug-in works in 16 bits, so the result may
    // be off by rounding, here up to one and a half steps of 1/32768.
    EXPECT_NEAR(doc.Content()[500].Left, doc.Model[500].Left * std::pow(10.0, -0.3), 1.5 / 32768);
    EXPECT_FALSE(dialog.Running);
}

TEST_F(FilterChooser, TheFadeLengthIsKeptInTheIniAfterASecond)
{
    // Written before the dialog is made, since it reads the value while being built.
    ASSERT_TRUE(FSettings.WriteIni("[Editor]\nFilterFading=120\n"));
    {
        TDlgFilter dialog;
        EXPECT_EQ(dialog.sedFading->Value(), 120);
        // Showing the stored value must not count as a change by the user, or opening the window
        // would already start a write.
        EXPECT_FALSE(dialog.FadingChangeTimer->isActive());
        dialog.sedFading->SetValue(300);
        EXPECT_TRUE(dialog.FadingChangeTimer->isActive());
        // The change waits for the timer, so the file still holds the old value.
        EXPECT_EQ(ReadIniFileInteger(CfgIniFileName(), QStringLiteral("Editor"), QStringLiteral("FilterFading"), 0), 120);
        // Freed before the timer fired: the value is written all the same.
    }
    // The dialog was destroyed at the end of the block and wrote the pending value then.
    EXPECT_EQ(ReadIniFileInteger(CfgIniFileName(), QStringLiteral("Editor"), QStringLiteral("FilterFading"), 0), 300);
    ASSERT_TRUE(FSettings.WriteIni("[Editor]\nFilterFading=abc\n"));
    TDlgFilter dialog;
    // Text that is not a number gives the default of 50.
    EXPECT_EQ(dialog.sedFading->Value(), 50);
}

TEST_F(FilterChooser, ClosingIsRefusedWhileAFilterRunsOrIsSetUp)
{
    TDlgFilter dialog;
    dialog.show();
    EXPECT_TRUE(dialog.FormCloseQuery());
    // The flag is set by hand in place of a running filter. The close is refused, so the dialog
    // stays usable for the next steps.
    dialog.Running = true;
    EXPECT_FALSE(dialog.close());
    dialog.Running = false;
    dialog.Configuring = true;
    EXPECT_FALSE(dialog.FormCloseQuery());
    dialog.Configuring = false;
    EXPECT_TRUE(dialog.close());
}

TEST_F(FilterChooser, TheGermanTextsFitAndTheButtonsShowEqualWidths)
{
    // Set before the dialog is built, so that it comes up with the German texts.
    SetProgramLanguage(0);
    Doc doc(1000);
    TDlgFilter dialog;
    dialog.Wav = &doc.Wav;
    dialog.show();
    QTest::mouseClick(dialog.Button3, Qt::LeftButton);
    dialog.lBoxFilter->setCurrentRow(2);
    EXPECT_TRUE(dialog.BtnApply->isEnabled());
    // Trimmed, because the captions are padded with spaces to equal widths.
    EXPECT_EQ(dialog.Button5->Caption().trimmed(), QStringLiteral("Plug-Ins"));
    // Widths are measured in the font of the dummy control, with the first button as the
    // reference. Padding goes by whole spaces, so the captions may differ by up to the width of
    // one.
    const QFontMetrics metrics(dialog.dummy->font());
    const int width = metrics.horizontalAdvance(dialog.Button1->Caption());
    for (TVclxButton *b : {dialog.Button2, dialog.Button3, dialog.Button4, dialog.Button5})
        EXPECT_NEAR(metrics.horizontalAdvance(b->Caption()), width, metrics.horizontalAdvance(QLatin1Char(' ')));
    for (QLabel *label : {dialog.lblFading, dialog.lblFadingAtStartAndEnd})
        EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
    EXPECT_LE(dialog.cbFilterWindowsVisible->sizeHint().width(), dialog.cbFilterWindowsVisible->width());
    // Here the padding is left out: the bare text and 8 pixels of margin must fit the button.
    for (TVclxButton *b : {dialog.BtnConfig, dialog.BtnApply, dialog.BtnPreview, dialog.Button1, dialog.Button2,
                           dialog.Button3, dialog.Button4, dialog.Button5})
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->Caption().trimmed()) + 8, b->width())
            << b->Caption().toStdString();
    ctltest::saveArtifact(&dialog, QStringLiteral("filter-chooser"));
}

} // namespace
