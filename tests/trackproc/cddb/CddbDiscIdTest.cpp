// FREEDB disc ids of tables of contents, checked against libdiscid (the
// outside reference every FREEDB client and database agrees with) and
// against cases worked out by hand; the year of a record's extended data.

#include "trackproc/core/CddbHttp.h"

#include <gtest/gtest.h>

#include <discid/discid.h>

#include <vector>

namespace {

struct TToc {
    const char *Name;
    std::vector<int> Offsets; // with the 150-frame lead-in
    int LeadOut;
};

std::vector<int> EvenTracks(int Count, int First, int Frames)
{
    std::vector<int> offsets;
    for (int i = 0; i < Count; ++i)
        offsets.push_back(First + i * Frames);
    return offsets;
}

std::vector<TToc> Tocs()
{
    std::vector<TToc> tocs;
    tocs.push_back({"one track of five minutes", {150}, 150 + 5 * 60 * 75});
    tocs.push_back({"two tracks", {150, 20000}, 30000});
    tocs.push_back({"twelve tracks", {150, 17477, 33710, 50915, 68012, 84005, 100732, 118023, 133401, 150222,
                                      167345, 182600},
                    200318});
    tocs.push_back({"99 tracks of four seconds", EvenTracks(99, 150, 300), 150 + 99 * 300});
    tocs.push_back({"short disc", {150, 450}, 900});
    tocs.push_back({"79 minutes", EvenTracks(15, 150, 23700), 79 * 60 * 75 + 150});
    // An enhanced CD: nine audio tracks, then the data track after the
    // 11,400-frame gap of the second session.
    std::vector<int> enhanced = EvenTracks(9, 150, 18000);
    enhanced.push_back(150 + 9 * 18000 + 11400);
    tocs.push_back({"audio tracks and a data track", enhanced, 150 + 9 * 18000 + 11400 + 30000});
    // A first track that does not start on a whole second: the length term
    // counts whole seconds of both positions.
    tocs.push_back({"first track off a second", {182, 20000}, 30000});
    tocs.push_back({"first track after a long pause", {33000, 40000, 52000}, 90010});
    return tocs;
}

QString ReferenceId(const TToc &Toc)
{
    int offsets[100] = {};
    offsets[0] = Toc.LeadOut;
    for (size_t i = 0; i < Toc.Offsets.size(); ++i)
        offsets[i + 1] = Toc.Offsets[i];
    DiscId *disc = discid_new();
    EXPECT_EQ(discid_put(disc, 1, int(Toc.Offsets.size()), offsets), 1) << discid_get_error_msg(disc);
    const QString id = QString::fromLatin1(discid_get_freedb_id(disc)).toUpper();
    discid_free(disc);
    return id;
}

} // namespace

TEST(CddbDiscId, MatchesLibdiscidForEveryTableOfContents)
{
    for (const TToc &toc : Tocs()) {
        SCOPED_TRACE(toc.Name);
        const uint32_t id = CddbDiscId(int(toc.Offsets.size()), toc.Offsets.data(), toc.LeadOut);
        EXPECT_EQ(CddbDiscIdText(id), ReferenceId(toc));
        TCDDBhttp client;
        EXPECT_EQ(client.DiscId(int(toc.Offsets.size()), toc.Offsets.data(), toc.LeadOut), id);
    }
}

TEST(CddbDiscId, HandComputedCases)
{
    // Digit sums 2 + (2+6+6) = 16, (30000 - 150) / 75 = 398 = 0x18E, 2 tracks.
    const int two[] = {150, 20000};
    EXPECT_EQ(CddbDiscIdText(CddbDiscId(2, two, 30000)), QStringLiteral("10018E02"));
    // 182 frames are 2 whole seconds: 400 - 2 = 398 seconds, not 29818 / 75 = 397.
    const int late[] = {182, 20000};
    EXPECT_EQ(CddbDiscIdText(CddbDiscId(2, late, 30000)), QStringLiteral("10018E02"));
    // One track at 2 s, lead-out at 60 s: digit sum 2, 58 s = 0x3A.
    const int one[] = {150};
    EXPECT_EQ(CddbDiscIdText(CddbDiscId(1, one, 4500)), QStringLiteral("02003A01"));
    // Always eight digits, upper case.
    EXPECT_EQ(CddbDiscIdText(0x0a0b0c01u), QStringLiteral("0A0B0C01"));
}

TEST(CddbDiscId, YearOfTheExtendedData)
{
    struct TCase {
        const char *Extd;
        int Year;
    };
    const TCase cases[] = {
        {"YEAR: 1999 ID3G: 17", 1999},
        {"  year:1999", 1999},
        {"Jahr: 1985.", 0}, // the full stop spoils the number
        {"JAHR 1985 aufgenommen", 1985},
        {"YEAR: 07", 7},
        {"recorded live", 0},
        {"YEAR:", 0},
        {"YEAR: 1999, live", 0},
    };
    for (const TCase &c : cases) {
        TCDDBhttpInfo info;
        info.Extd = QString::fromLatin1(c.Extd);
        EXPECT_EQ(CddbYearOf(info), c.Year) << c.Extd;
    }
}
