#include "foundation/core/config/KlsStrLib.h"

#include "support/TestSupport.h"

#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

namespace {

TEST(KlsStrLib, DurationTexts)
{
    struct Case {
        qint64 ms;
        const char *minSecMs, *minSec, *hourMinSec;
    } cases[] = {
        {0, "00:00.000", "00:00", "00:00:00"},
        {3723004, "62:03.004", "62:03", "01:02:03"},
        {59999, "00:59.999", "00:59", "00:00:59"},
        {60000, "01:00.000", "01:00", "00:01:00"},
        {599990, "09:59.990", "09:59", "00:09:59"},
        {-61001, "-01:01.001", "-01:01", "-00:01:01"},
        {360000000, "6000:00.000", "6000:00", "100:00:00"},
        {-1500, "-00:01.500", "-00:01", "-00:00:01"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FormatMsMinSecMs(c.ms).toStdString(), c.minSecMs) << c.ms;
        EXPECT_EQ(FormatMsMinSec(c.ms).toStdString(), c.minSec) << c.ms;
        EXPECT_EQ(FormatMsHourMinSec(c.ms).toStdString(), c.hourMinSec) << c.ms;
    }
}

TEST(KlsStrLib, ZeroPadInt)
{
    EXPECT_EQ(ZeroPadInt(7, 3), "007");
    EXPECT_EQ(ZeroPadInt(1234, 2), "1234");
    EXPECT_EQ(ZeroPadInt(5, 15), "0000000005"); // width capped at 10
    EXPECT_EQ(ZeroPadInt(0, 0), "0");
}

TEST(KlsStrLib, TimeOfDay)
{
    EXPECT_EQ(FormatTimeHMS(QTime(7, 5, 9, 999)), "07:05:09");
    EXPECT_EQ(FormatTimeHMS(QDateTime(QDate(2001, 2, 3), QTime(23, 59, 58))), "23:59:58");
    EXPECT_EQ(MsToDateTime(3723004), QTime(1, 2, 3, 4));
    EXPECT_FALSE(MsToDateTime(24 * 3600000LL).isValid());
}

TEST(KlsStrLib, ParseMinSecTexts)
{
    struct Case {
        const char *text;
        qint32 minSec, minSecMs;
    } cases[] = {
        {"12:05", 725000, 725000},
        {"2:60", -1, -1},
        {"1:05.5", -1, 65005},
        {"1:05.999", -1, 65999},
        {"1:05.1000", -1, -1},
        {"100:05", 6005000, 6005000},
        {"0:00", 0, 0},
        {"-1:00", -1, -1},
        {"+1:00", 60000, 60000},
        {"1:-5", -1, -1},
        {"1:5", 65000, 65000},
        {"1 :05", -1, -1},
        {"105", -1, -1},
        {"", -1, -1},
        {":05", -1, -1},
        {"1:", -1, -1},
        {"1:05.", -1, -1},
        {"1.5:05", -1, -1},
        {"35791:23", 2147483000, 2147483000},
        {"35791:24", -1, -1},      // beyond 32 bits
        {"99999999999:00", -1, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ParseMinSecText(c.text), c.minSec) << c.text;
        EXPECT_EQ(ParseMinSecMsText(c.text), c.minSecMs) << c.text;
    }
}

TEST(KlsStrLib, NormalizeWhitespace)
{
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"a\r\nb", "a b"},
        {"a  b", "a  b"},
        {"  a b  ", "a b"},
        {"a \r\n b", "a b"},
        {"a\tb", "a b"},
        {"a\t\tb", "a b"},
        {"a\t b", "a b"},
        {"\r\n\r\na\r\n", "a"},
        {"line one\nline two\n\nend", "line one line two end"},
        {"", ""},
        {" \t\r\n ", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NormalizeWhitespace(c.in).toStdString(), c.out) << '"' << c.in << '"';
}

TEST(KlsStrLib, TextHash)
{
    EXPECT_EQ(TextHash(QString()), 0u);
    EXPECT_EQ(TextHash(QStringLiteral("abc")), 26499u);
    // Long texts exercise the folding of the top four bits.
    const QString folder = "/home/someone/music/klarisonic/recordings/2024/";
    quint32 h = 0;
    for (char byte : folder.toUtf8()) {
        h = (h << 4) + quint8(byte);
        if (quint32 g = h & 0xF0000000u) {
            h ^= g >> 24;
            h &= ~g;
        }
    }
    EXPECT_EQ(TextHash(folder), h % 1000003u);
    EXPECT_LT(TextHash(folder), 1000003u);
    EXPECT_EQ(TextHash(QString::fromUtf8("ä")), TextHash(QByteArrayView("\xC3\xA4")));
}

} // namespace
