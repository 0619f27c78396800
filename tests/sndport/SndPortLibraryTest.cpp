// The shared library as programs load it: exactly fifteen exports, and a
// loopback through the PulseAudio test server (played into a null sink,
// captured from its monitor source).
#include "sndport/SndPortApi.h"
#include "support/TestPaths.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The test server, before the library is loaded (it lists devices on load).
const bool serverChosen = (setenv("PULSE_SERVER", klstest::paths::PulseServer, 1), true);

std::set<std::string> definedDynamicSymbols(const char *path)
{
    std::ifstream f(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (bytes.size() < sizeof(Elf64_Ehdr))
        return names;
    const auto *eh = reinterpret_cast<const Elf64_Ehdr *>(bytes.data());
    const auto *sh = reinterpret_cast<const Elf64_Shdr *>(bytes.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
        if (sh[i].sh_type != SHT_DYNSYM)
            continue;
        const char *strtab = bytes.data() + sh[sh[i].sh_link].sh_offset;
        const auto *sym = reinterpret_cast<const Elf64_Sym *>(bytes.data() + sh[i].sh_offset);
        for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf64_Sym); ++k)
            if (sym[k].st_shndx != SHN_UNDEF && ELF64_ST_BIND(sym[k].st_info) != STB_LOCAL && sym[k].st_name)
                names.insert(strtab + sym[k].st_name);
    }
    return names;
}

TEST(SndPortLibrary, ExportsExactlyTheFifteenNames)
{
    const std::set<std::string> want = {
        "sndportGetNumDevices", "sndportGetDeviceInfo", "sndportGetCapDeviceInfo", "sndportOpen",
        "sndportClose",         "sndportGetCaps",       "sndportSetFormat",        "sndportGetFormat",
        "sndportStart",         "sndportStop",          "sndportRead",             "sndportWrite",
        "sndportLive",          "sndportFlush",         "sndportGetPosition"};
    EXPECT_EQ(definedDynamicSymbols(klstest::paths::SndPortLibrary), want);
}

struct Lib {
    void *h = dlopen(klstest::paths::SndPortLibrary, RTLD_NOW | RTLD_LOCAL);
    ~Lib()
    {
        if (h)
            dlclose(h);
    }
    template <class T> T get(const char *name) { return reinterpret_cast<T>(dlsym(h, name)); }
};

// A program that ends with the library loaded and a device open (no close,
// no unload) still ends cleanly: the library's unload code runs after the
// process's static data is gone.
[[noreturn]] void openADeviceAndExit()
{
    void *h = dlopen(klstest::paths::SndPortLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!h)
        std::_Exit(3);
    auto num = reinterpret_cast<TSndportGetNumDevices>(dlsym(h, "sndportGetNumDevices"));
    auto open = reinterpret_cast<TSndportOpen>(dlsym(h, "sndportOpen"));
    int32_t play = 0, cap = 0;
    num(&play, &cap);
    if (play < 1 || open(nullptr, 0, 0) <= 0)
        std::_Exit(4);
    std::exit(0);
}

TEST(SndPortLibrary, ProcessExitsWithTheLibraryLoaded)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(openADeviceAndExit(), ::testing::ExitedWithCode(0), "");
}

int findDevice(Lib &lib, bool capture, const std::string &prefix)
{
    auto num = lib.get<TSndportGetNumDevices>("sndportGetNumDevices");
    auto info = lib.get<TSndportGetDeviceInfo>(capture ? "sndportGetCapDeviceInfo" : "sndportGetDeviceInfo");
    int32_t play = 0, cap = 0;
    num(&play, &cap);
    for (int i = 0; i < (capture ? cap : play); ++i) {
        char desc[65] = {};
        if (info(i, desc, 64, nullptr, 0) && std::string(desc).rfind(prefix, 0) == 0)
            return i;
    }
    return -1;
}

TEST(SndPortLibrary, LoopbackThroughPulseAudio)
{
    Lib lib;
    ASSERT_TRUE(lib.h) << dlerror();
    auto open = lib.get<TSndportOpen>("sndportOpen");
    auto close = lib.get<TSndportClose>("sndportClose");
    auto start = lib.get<TSndportStart>("sndportStart");
    auto write = lib.get<TSndportWrite>("sndportWrite");
    auto read = lib.get<TSndportTransfer>("sndportRead");
    auto pos = lib.get<TSndportGetPosition>("sndportGetPosition");
    auto setFormat = lib.get<TSndportSetFormat>("sndportSetFormat");

    const int sink = findDevice(lib, false, "Klarisonic-Loopback");
    const int monitor = findDevice(lib, true, "Monitor of Klarisonic-Loopback");
    ASSERT_GE(sink, 0) << "the test server's null sink is listed";
    ASSERT_GE(monitor, 0);

    const int32_t in = open(nullptr, monitor, 1);
    const int32_t out = open(nullptr, sink, 0);
    ASSERT_GT(in, 0);
    ASSERT_GT(out, 0);
    ASSERT_EQ(setFormat(in, 44100, 16, 2), 1);
    ASSERT_EQ(setFormat(out, 44100, 16, 2), 1);
    ASSERT_EQ(start(in, 176400, 0), 1);
    ASSERT_EQ(start(out, 88200, -1), 1);

    // 1 kHz on the left, silence on the right, for up to 3 s; capture alongside.
    const double amp = 0.5 * 32767;
    int64_t frame = 0;
    std::vector<int16_t> captured;
    std::vector<int16_t> block(2 * 441), got(2 * 441);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (captured.size() < 2 * 44100 * 2 && std::chrono::steady_clock::now() < deadline) {
        for (;;) {
            for (int i = 0; i < 441; ++i) {
                block[size_t(2 * i)] = int16_t(std::lrint(amp * std::sin(2 * M_PI * 1000 * double(frame + i) / 44100)));
                block[size_t(2 * i + 1)] = 0;
            }
            if (!write(out, block.data(), int32_t(block.size() * 2)))
                break;
            frame += 441;
        }
        while (read(in, got.data(), int32_t(got.size() * 2)))
            captured.insert(captured.end(), got.begin(), got.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    uint32_t played = 0, written = 0;
    ASSERT_EQ(pos(out, &played, &written), 1);
    EXPECT_GT(played, 0u);
    EXPECT_EQ(written, uint32_t(frame * 4));
    EXPECT_EQ(close(out), 1);
    EXPECT_EQ(close(in), 1);
    ASSERT_GE(captured.size(), size_t(2 * 44100)) << "at least one second captured";

    // Find the tone in the last second: level and frequency of the left side,
    // silence on the right. A loaded machine can starve the sound server for
    // a moment, so the level is taken over the 10 ms windows that carry sound
    // and the frequency from the median distance between zero crossings.
    const size_t n = 44100;
    const int16_t *last = captured.data() + captured.size() - 2 * n;
    double sumR = 0;
    std::vector<double> windowLevels;
    for (size_t w = 0; w + 441 <= n; w += 441) {
        double sumL = 0;
        for (size_t i = w; i < w + 441; ++i)
            sumL += double(last[2 * i]) * last[2 * i];
        const double rms = std::sqrt(sumL / 441);
        if (rms > amp * 0.1)
            windowLevels.push_back(rms);
    }
    std::vector<size_t> crossingAt;
    for (size_t i = 0; i < n; ++i) {
        sumR += double(last[2 * i + 1]) * last[2 * i + 1];
        if (i > 0 && (last[2 * i - 2] < 0) != (last[2 * i] < 0))
            crossingAt.push_back(i);
    }
    ASSERT_GE(windowLevels.size(), size_t(50)) << "at least half of the last second carries the tone";
    std::sort(windowLevels.begin(), windowLevels.end());
    EXPECT_NEAR(windowLevels[windowLevels.size() / 2], amp / std::sqrt(2.0), amp * 0.05);
    EXPECT_LT(std::sqrt(sumR / n), 10.0);
    ASSERT_GE(crossingAt.size(), size_t(100));
    // 1 kHz at 44.1 kHz: half periods of 22.05 frames on average; a gap
    // between two stretches of tone is not a half period.
    double sum = 0;
    int count = 0;
    for (size_t i = 1; i < crossingAt.size(); ++i) {
        const size_t d = crossingAt[i] - crossingAt[i - 1];
        if (d >= 15 && d <= 30) {
            sum += double(d);
            ++count;
        }
    }
    ASSERT_GT(count, 100);
    EXPECT_NEAR(sum / count, 44100.0 / 2000.0, 0.2);
}

} // namespace
