// Every built-in filter found by its id and run from a profile in the
// program ini over a store, with no window anywhere: this suite does not
// link Qt Widgets and runs under a QCoreApplication.
#include "FilterRunTable.h"

#include "filters/core/framework/FilterRegistry.h"
#include "platform/core/MemIniFile.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

using namespace filterruns;

namespace {

// The ids and their order are those of stored profiles and of the filter
// numbers of the remote control: they never change.
const char *const TableIds[] = {"fiClickPop", "fiGap", "fiDCOffs", "fiFFTNoise", "fiFFTDNR", "fiDNR",
                                "fiEqu10", "fiEqu", "fiLoPass", "fiHiPass", "fiBandPass", "fiBandStop",
                                "fiRumpel", "fiNotch", "fiStereoExpander", "fiVibratoTremolo", "fiDynamic",
                                "fiMultiBandDynamic", "fiEcho", "fiReverb", "fiLimiter", "fiDeEsser"};

const TFilterDescriptor &DescriptorOf(const TRunCase &C)
{
    const TFilterDescriptor *d = FindFilterDescriptor(QLatin1String(C.Id));
    if (!d)
        std::abort();
    return *d;
}

class HeadlessFilters : public ::testing::Test {
protected:
    TSteppingClock FClock;
    kls::ScopedClock FUseClock{FClock};
};

} // namespace

TEST_F(HeadlessFilters, NoGuiIsThere)
{
    EXPECT_STREQ(QCoreApplication::instance()->metaObject()->className(), "QCoreApplication");
}

TEST_F(HeadlessFilters, TheRegistryHoldsTheFilterTableByIdAndEveryFilterHasARun)
{
    ASSERT_EQ(FilterDescriptorCount(), int(std::size(TableIds)));
    for (int i = 0; i < FilterDescriptorCount(); ++i) {
        const QString id = QLatin1String(TableIds[i]);
        EXPECT_EQ(FilterDescriptorAt(i).Id(), id);
        EXPECT_EQ(FilterDescriptorIndex(id), i);
        // Ids are looked up as text keys: any case finds them.
        EXPECT_EQ(FindFilterDescriptor(id.toUpper()), &FilterDescriptorAt(i));
        bool ran = false;
        for (const TRunCase &c : Cases)
            ran = ran || id == QLatin1String(c.Id);
        EXPECT_TRUE(ran) << TableIds[i] << " has no row in the table of runs";
    }
    EXPECT_EQ(FindFilterDescriptor(QStringLiteral("fiNone")), nullptr);
    EXPECT_EQ(FindFilterDescriptor(QString()), nullptr);
}

// Each run changes its range in the channels chosen and nothing else, and
// reports its progress inside the range.
TEST_F(HeadlessFilters, EachRunsFromItsProfileOverTheRangeOnly)
{
    const std::vector<TStereoFrame> material = Material();
    for (const TRunCase &c : Cases) {
        SCOPED_TRACE(CaseName(c).toStdString());
        const TFilterDescriptor &descriptor = DescriptorOf(c);
        TProgramIni ini(IniText(descriptor, c));
        ASSERT_TRUE(ini.Written);
        TMaterialStore store;
        ASSERT_TRUE(store.Opened);
        int reports = 0;
        bool inside = true;
        TFilterJobEvents events;
        events.OnProgress = [&](int Stage, int32_t Position) {
            ++reports;
            inside = inside && Stage >= 0 && Stage < descriptor.StageCount() && Position >= 0 && Position < Frames;
        };
        bool modified = false;
        ASSERT_EQ(RunHeadless(descriptor, c, store.Store, events, modified), TFilterRunResult::Done);
        EXPECT_TRUE(modified);
        EXPECT_GT(reports, 0);
        EXPECT_TRUE(inside) << "a progress report named an unknown stage or a frame outside the document";

        const std::vector<TStereoFrame> out = store.Content();
        EXPECT_EQ(FirstDifference(out, material, 0, Start - 1), -1) << "before the range";
        EXPECT_EQ(FirstDifference(out, material, End + 1, Frames - 1), -1) << "after the range";
        EXPECT_NE(FirstDifference(out, material, Start, End, c.Left, c.Right), -1) << "the range is as it was";
        if (!c.Left) {
            EXPECT_EQ(FirstDifference(out, material, 0, Frames - 1, true, false), -1) << "left channel";
        }
        if (!c.Right) {
            EXPECT_EQ(FirstDifference(out, material, 0, Frames - 1, false, true), -1) << "right channel";
        }
    }
}

// The settings read from the profile are the profile's keys, as they are
// written back: no window stands between the ini and the settings.
TEST_F(HeadlessFilters, TheProfileKeysAreTheSettings)
{
    for (const TRunCase &c : Cases) {
        if (c.Preset >= 0)
            continue;
        SCOPED_TRACE(CaseName(c).toStdString());
        const TFilterDescriptor &descriptor = DescriptorOf(c);
        TProgramIni ini(IniText(descriptor, c));
        ASSERT_TRUE(ini.Written);
        const std::unique_ptr<TFilterSetup> setup = descriptor.NewSetup();
        EXPECT_EQ(setup->LoadProfile(QString()), QStringLiteral("Table"));
        TMemIniFile out(QStringLiteral("out.ini"));
        setup->Save(out, QStringLiteral("Out"));
        for (const QString &line : QString::fromLatin1(c.Keys).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString key = line.section(QLatin1Char('='), 0, 0);
            EXPECT_EQ(out.ReadString(QStringLiteral("Out"), key, QStringLiteral("(none)")),
                      line.section(QLatin1Char('='), 1))
                << key.toStdString();
        }
    }
}

// A cancel at the first report stops the run where it is: what was written
// stays, and a run that wrote says so (the editor counts the document as
// modified by it); the frames past the range are never touched.
TEST_F(HeadlessFilters, ACancelledRunKeepsWhatItWroteAndSaysSo)
{
    const std::vector<TStereoFrame> material = Material();
    for (const TRunCase &c : Cases) {
        SCOPED_TRACE(CaseName(c).toStdString());
        const TFilterDescriptor &descriptor = DescriptorOf(c);
        TProgramIni ini(IniText(descriptor, c));
        TMaterialStore store;
        ASSERT_TRUE(store.Opened);
        bool reported = false;
        TFilterJobEvents events;
        events.OnProgress = [&](int, int32_t) { reported = true; };
        events.OnCancelQuery = [&] { return reported; };
        bool modified = false;
        EXPECT_EQ(RunHeadless(descriptor, c, store.Store, events, modified), TFilterRunResult::Cancelled);
        const std::vector<TStereoFrame> after = store.Content();
        if (FirstDifference(after, material) != -1) {
            EXPECT_TRUE(modified);
        }
        EXPECT_EQ(FirstDifference(after, material, 0, Start - 1), -1);
        EXPECT_EQ(FirstDifference(after, material, End + 1, Frames - 1), -1);
    }
}

// A channel choice a filter cannot work with fails before the store is
// touched: the offset is removed from both channels or none, echo and reverb
// mix the channels.
TEST_F(HeadlessFilters, AChannelChoiceThatDoesNotSuitIsRefused)
{
    const std::vector<TStereoFrame> material = Material();
    for (const char *id : {"fiDCOffs", "fiEcho", "fiReverb"}) {
        SCOPED_TRACE(id);
        const TRunCase c{id, "", -1, true, false};
        const TFilterDescriptor &descriptor = DescriptorOf(c);
        TProgramIni ini("");
        TMaterialStore store;
        ASSERT_TRUE(store.Opened);
        bool modified = true;
        EXPECT_EQ(RunHeadless(descriptor, c, store.Store, {}, modified), TFilterRunResult::Failed);
        EXPECT_FALSE(modified);
        EXPECT_EQ(FirstDifference(store.Content(), material), -1);
    }
}
