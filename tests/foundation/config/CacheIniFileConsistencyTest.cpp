// A write-behind ini answers reads as the file will once the changes reach
// it, and the rewrite keeps what the plain reader saw.

#include "foundation/core/config/CacheIniFile.h"
#include "platform/core/IniFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using klstest::TempFolder;
using klstest::writeAll;

TEST(CacheIniFileConsistency, PendingValuesReadAsTheFileWillHoldThem)
{
    TempFolder dir;
    const QString path = dir.file("v.ini");
    ASSERT_TRUE(writeAll(path, "[S]\nsame=v\n"));
    struct Case {
        const char *written, *read;
    } cases[] = {{" padded ", "padded"}, {"two\nlines", "two lines"}, {"cr\r\n", "cr"}, {"\tv\t", "v"}};
    TCacheIniFile ini(path);
    for (const Case &c : cases) {
        ini.WriteString("S", "k", c.written);
        EXPECT_EQ(ini.ReadString("S", "k", "d"), c.read) << "pending: " << c.written;
        ini.UpdateFile();
        EXPECT_EQ(ini.ReadString("S", "k", "d"), c.read) << "flushed: " << c.written;
    }
    // What the file holds already, written with blanks around it, changes nothing.
    ini.WriteString("S", "same", " v ");
    EXPECT_EQ(ini.PendingCount(), 0);
}

TEST(CacheIniFileConsistency, ADeletedKeyStaysDeletedBehindALaterBlockOfItsSection)
{
    TempFolder dir;
    const QString path = dir.file("d.ini");
    ASSERT_TRUE(writeAll(path, "[A]\nk=1\n[B]\nb=2\n[a]\nk=hidden\n"));
    {
        TCacheIniFile ini(path);
        ini.DeleteKey("A", "k");
        EXPECT_EQ(ini.ReadString("A", "k", "gone"), "gone");
    }
    TIniFile plain(path);
    EXPECT_EQ(plain.ReadString("A", "k", "gone"), "gone");
    EXPECT_EQ(plain.ReadString("B", "b", ""), "2");
}

TEST(CacheIniFileConsistency, NamesAreTrimmedAsThePlainReaderTrimsThem)
{
    TempFolder dir;
    const QString path = dir.file("n.ini");
    // Control characters are no blanks to the file's rules; a no-break space is.
    const QString names[] = {QStringLiteral("\x01S"), QStringLiteral("S\x01"), QStringLiteral("\u00A0S")};
    {
        TCacheIniFile ini(path);
        for (const QString &name : names) {
            ini.WriteString(name, name + QLatin1Char('k'), name);
            EXPECT_EQ(ini.ReadString(name, name + QLatin1Char('k'), "d"), name.trimmed());
        }
    }
    TIniFile plain(path);
    TCacheIniFile again(path);
    for (const QString &name : names) {
        EXPECT_EQ(plain.ReadString(name, name + QLatin1Char('k'), "d"), name.trimmed());
        EXPECT_EQ(again.ReadString(name, name + QLatin1Char('k'), "d"), name.trimmed());
    }
}

} // namespace
