// The table of runs of every built-in filter (FilterRunTable.h), once through
// the filter's window as the editor runs it and once from the filter's
// descriptor with no window: both give the same bits.
#include "FilterRunTable.h"

#include "filters/core/framework/FilterRegistry.h"
#include "filters/forms/framework/KlsFilter.h"
#include "filters/forms/framework/KlsFilterForm.h"
#include "filters/forms/restoration/KlsFilterFFTNoise.h"
#include "support/TestPaths.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace filterruns;

const char *filterruns::ProgramFolder()
{
    return klstest::paths::BinDir;
}

namespace {

class FilterRunTable : public ::testing::Test {
protected:
    TSteppingClock FClock;
    kls::ScopedClock FUseClock{FClock};
};

// The run of the editor's filter page: the window with the settings it
// loads itself, bound to the range, shown, run unattended.
bool RunWindow(const TRunCase &C, TWavTmp &Store, bool &Modified)
{
    const std::unique_ptr<TFilterForm> form(CreateFilterFormById(nullptr, QLatin1String(C.Id)));
    if (!form)
        return false;
    form->SetFrequency(Rate);
    form->SetStereo(true);
    form->WavTmp = &Store;
    form->StartFrame = Start;
    form->EndFrame = End;
    form->NumSamples = Frames;
    form->SetChannelSelected(0, C.Left);
    form->SetChannelSelected(1, C.Right);
    form->Unattended = true;
    if (auto *noise = dynamic_cast<TFFTNoiseFilterForm *>(form.get()))
        noise->Seed = NoiseSeed;
    form->show();
    const bool done = form->Process();
    Modified = form->Modified;
    return done;
}

} // namespace

TEST_F(FilterRunTable, EachWindowRunEqualsTheHeadlessRunBitForBit)
{
    const std::vector<TStereoFrame> material = Material();
    for (const TRunCase &c : Cases) {
        SCOPED_TRACE(CaseName(c).toStdString());
        const TFilterDescriptor *descriptor = FindFilterDescriptor(QLatin1String(c.Id));
        ASSERT_NE(descriptor, nullptr);
        TProgramIni ini(IniText(*descriptor, c));
        ASSERT_TRUE(ini.Written);

        TMaterialStore windowStore;
        ASSERT_TRUE(windowStore.Opened);
        bool windowModified = false;
        ASSERT_TRUE(RunWindow(c, windowStore.Store, windowModified));
        EXPECT_TRUE(windowModified);

        TMaterialStore headlessStore;
        ASSERT_TRUE(headlessStore.Opened);
        const qsizetype widgets = QApplication::allWidgets().size();
        bool headlessModified = false;
        ASSERT_EQ(RunHeadless(*descriptor, c, headlessStore.Store, {}, headlessModified), TFilterRunResult::Done);
        EXPECT_TRUE(headlessModified);
        EXPECT_EQ(QApplication::allWidgets().size(), widgets) << "the headless run made a widget";

        const std::vector<TStereoFrame> window = windowStore.Content();
        EXPECT_NE(FirstDifference(window, material), -1) << "the window's run changed nothing";
        EXPECT_EQ(FirstDifference(window, headlessStore.Content()), -1);
    }
}
