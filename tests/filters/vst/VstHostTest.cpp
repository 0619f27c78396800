// The VST host with real plug-ins: the lsp plug-ins of the system folder and
// the small ones built beside this suite, good and bad. A bad file is refused
// with its reason and takes nothing else down.
#include "filters/core/plugins/VstHost.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Exercises the host at three levels: probing one file, scanning a folder, and opening a plug-in
// in this process to query it by handle. Probing and scanning return a description whose Valid and
// Error tell the outcome, while opening returns a positive handle, or 0 with the reason left in
// vsthostLastError. Handle calls report failure through their return value, so a bad index or a
// closed handle can be tested without a crash.
const std::string HostTestDir = klstest::paths::VstPluginDir;
// Both folder strings are joined directly to bare file names, so they must end with a separator.
const std::string HostLspDir = KLS_SYSTEM_VST_DIR;

struct BadCase {
    const char *file;
    const char *reason; // a part of the refusal's text
    bool inProcess;     // safe to open in this process too
};

// The two entries marked false go through the probe alone, since opening them here would crash or
// stall the test program itself. The 1500 ms in the text for hang.so is the limit passed to
// vsthostProbe below, so the two must change together.
const BadCase BadCases[] = {
    {"not-a-library.so", "the file is not a shared object", true},
    {"no-entry.so", "exports no VSTPluginMain", true},
    {"many-params.so", "reports 10000 parameters", true},
    {"negative-channels.so", "reports -2 inputs", true},
    {"crash.so", "crashed while starting (signal 11)", false},
    {"hang.so", "did not answer within 1500 ms", false},
    {"missing.so", "No such file", true},
};

TEST(VstHost, BadPluginsAreRefusedWithTheirReasonAndTheGoodOneStillLoads)
{
    for (const BadCase &c : BadCases) {
        SCOPED_TRACE(c.file);
        const TVstPluginInfo info = vsthostProbe(HostTestDir + c.file, 1500);
        EXPECT_FALSE(info.Valid);
        EXPECT_NE(info.Error.find(c.reason), std::string::npos) << info.Error;
        if (c.inProcess) {
            EXPECT_EQ(vstplugOpen((HostTestDir + c.file).c_str()), 0);
            // The in-process open must give the same reason as the probe did.
            EXPECT_NE(vsthostLastError().find(c.reason), std::string::npos) << vsthostLastError();
        }
    }
    const int h = vstplugOpen((HostTestDir + "gain.so").c_str());
    ASSERT_GT(h, 0) << vsthostLastError();
    // A successful open also clears the error text that the last refused file left behind.
    EXPECT_TRUE(vsthostLastError().empty());
    EXPECT_EQ(vstplugNumParams(h), 2);
    vstplugClose(h);
    // A closed handle is refused like any unknown one.
    EXPECT_EQ(vstplugNumParams(h), 0);
    double v = 0;
    // The value comes back through the pointer, which leaves the return value free for the status.
    EXPECT_EQ(vstplugGetParam(h, 0, &v), -1);
}

TEST(VstHost, ScanListsEveryFileWithItsDescriptionOrItsFault)
{
    const std::vector<TVstPluginInfo> list = vsthostScanFolder(HostTestDir, 1500);
    std::vector<std::string> names;
    for (const TVstPluginInfo &i : list)
        names.push_back(i.Path.substr(HostTestDir.size()));
    // The comparison depends on order and expects the names sorted. A library added to this folder
    // must be added here too, and to the good ones below if it loads.
    EXPECT_EQ(names, (std::vector<std::string> {"crash.so", "gain.so", "hang.so", "many-params.so", "mono-out.so",
                                                "negative-channels.so", "no-entry.so", "not-a-library.so",
                                                "rounding.so", "unterminated.so"}));
    for (const TVstPluginInfo &i : list) {
        SCOPED_TRACE(i.Path);
        // The leading slash makes the whole file name count, not just its ending.
        const bool good = i.Path.ends_with("/gain.so") || i.Path.ends_with("/mono-out.so") ||
                          i.Path.ends_with("/rounding.so") || i.Path.ends_with("/unterminated.so");
        EXPECT_EQ(i.Valid, good) << i.Error;
        EXPECT_EQ(i.Error.empty(), good);
    }
    // Relies on the sorted order checked above: index 0 is crash.so and index 1 is gain.so.
    const TVstPluginInfo &gain = list[1];
    EXPECT_EQ(gain.Name, "Test Gain");
    EXPECT_EQ(gain.Vendor, "Klarisonic tests");
    EXPECT_EQ(gain.UniqueId, 0x4B6C5447);
    EXPECT_EQ(gain.NumParams, 2);
    EXPECT_EQ(gain.NumInputs, 2);
    EXPECT_EQ(gain.NumOutputs, 2);
    // A bad file listed by name only.
    EXPECT_EQ(list[0].Name, "crash");
}

TEST(VstHost, RealLspPluginIsDescribed)
{
    const TVstPluginInfo info = vsthostProbe(HostLspDir + "comp-delay-mono.so");
    ASSERT_TRUE(info.Valid) << info.Error;
    EXPECT_EQ(info.Name, "Delay Compensator Mono");
    EXPECT_EQ(info.NumInputs, 1);
    EXPECT_EQ(info.NumOutputs, 1);
    EXPECT_GT(info.NumParams, 5);

    const int h = vstplugOpen((HostLspDir + "comp-delay-mono.so").c_str());
    ASSERT_GT(h, 0) << vsthostLastError();
    char text[256];
    ASSERT_GE(vstplugProductString(h, text, sizeof text), 0);
    EXPECT_STREQ(text, "LSP Delay Compensator Mono [VST]");
    EXPECT_EQ(vstplugHasChunks(h), 1);
    void *data = nullptr;
    EXPECT_GT(vstplugGetChunk(h, 0, &data), 0);
    // Out-of-range indexes are refused before they reach the plug-in.
    double v = 0;
    // Valid indexes run from 0 to the count less one, so the count itself is the first one
    // refused.
    EXPECT_EQ(vstplugGetParam(h, vstplugNumParams(h), &v), -1);
    EXPECT_EQ(vstplugGetParam(h, -1, &v), -1);
    EXPECT_EQ(vstplugGetParamName(h, 100000, text, sizeof text), -1);
    vstplugClose(h);
}

TEST(VstHost, UnterminatedTextsAreCutAtTheBuffersEnd)
{
    const int h = vstplugOpen((HostTestDir + "unterminated.so").c_str());
    ASSERT_GT(h, 0) << vsthostLastError();
    char text[256];
    // A 256-byte buffer holds 255 characters and the terminating zero; the 8-byte one below
    // likewise keeps 7.
    const std::string full(255, 'A');
    ASSERT_GE(vstplugEffectName(h, text, sizeof text), 0);
    EXPECT_EQ(std::string(text), full);
    ASSERT_GE(vstplugGetParamName(h, 1, text, sizeof text), 0);
    EXPECT_EQ(std::string(text), full);
    char small[8];
    ASSERT_GE(vstplugVendorString(h, small, sizeof small), 0);
    EXPECT_EQ(std::string(small), "AAAAAAA");
    vstplugClose(h);
}

} // namespace
