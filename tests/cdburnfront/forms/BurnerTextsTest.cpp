// The two burner programs say the same thing the same way: a user who meets
// one and then the other reads one name for one setting.
#include "foundation/core/text/Txtrsc.h"

#include "support/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

TEST(BurnerTexts, BothBurnersNameTheBufferProtectionAlike)
{
    const QString bin = QFileInfo(klstest::programFile()).absolutePath() + "/";
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        TTxtRsc front, burner;
        front.SetLanguage(language);
        front.SetFileName(bin + "KlarisonicCDBurn.txr");
        burner.SetLanguage(language);
        burner.SetFileName(bin + "KlarisonicCDBurner.txr");
        const QString a = front.GetText(QStringLiteral("cbBup")), b = burner.GetText(QStringLiteral("BUP"));
        EXPECT_FALSE(a.startsWith('?')) << a.toStdString();
        EXPECT_EQ(a, b);
    }
}
