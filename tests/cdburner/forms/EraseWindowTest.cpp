// The erase window: an erase with its result, a picture, closing while the
// drive blanks (the window waits and goes when the result is in), and a
// window taken away mid-erase, which the result must not reach.
#include "BurnerFormFixture.h"

#include "ControlTestSupport.h"
#include "cdengine/core/CdBurnDevice.h"
#include "cdburner/forms/CdBurnEraseProcessForm.h"
#include "cdengine/core/CdBurnLog.h"
#include "foundation/forms/controls/VclxButton.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPointer>

using namespace kls::cdrom;
using cdbtest::WaitFor;

namespace {

class EraseWindow : public BurnerForms {
protected:
    void SetUp() override
    {
        BurnerForms::SetUp();
        Rig.reset(); // its bus and clock go before the next ones come
        Rig = std::make_unique<cdbtest::WriterRig>(SimMedia::CdRw);
        SimDisc written;
        written.Tracks.push_back(SimTrack::FromBytes(std::vector<uint8_t>(2352 * 500, 3)));
        Rig->Writer->InsertWritten(SimMedia::CdRw, Sectors74Min, written);
        Rig->MakeDevices();
    }
    TKlsCDBurnEraseProcessForm *Open(int EraseType)
    {
        auto *w = new TKlsCDBurnEraseProcessForm;
        w->SetTxr(&Texts);
        w->Device = Rig->Device();
        w->BurnSettings.EraseType = EraseType;
        w->InfoLabel->setText(QStringLiteral("Quick erase"));
        w->show();
        return w;
    }
};

TEST_F(EraseWindow, StartErasesAndShowsTheResult)
{
    TKlsCDBurnEraseProcessForm *w = Open(1);
    QPointer<TKlsCDBurnEraseProcessForm> alive(w);
    ctltest::saveArtifact(w, QStringLiteral("cdburner-erase-window"));
    EXPECT_EQ(w->Btn->Caption(), T("Start"));
    EXPECT_EQ(w->windowTitle(), T("Erasing"));
    w->BtnClick();
    ASSERT_TRUE(WaitFor([w] { return !w->Erasing(); }));
    EXPECT_EQ(w->InfoLabel->text(), T("MsgEraseSuccess"));
    EXPECT_EQ(w->Btn->Caption(), T("Close"));
    EXPECT_FALSE(w->BtnCancel->isVisible());
    EXPECT_EQ(Rig->Writer->DiscState(), SimulatedCdWriter::State::Blank);
    TScsiError reported = TScsiError::Err_Unknown;
    w->OnResult = [&reported](TScsiError E) { reported = E; };
    w->BtnClick();
    ASSERT_TRUE(WaitFor([&alive] { return alive.isNull(); }));
    EXPECT_EQ(reported, TScsiError::Err_None);

    // A CD-R is refused: the window names the result.
    Rig->Writer->InsertBlank(SimMedia::CdR, Sectors74Min);
    w = Open(0);
    w->BtnClick();
    ASSERT_TRUE(WaitFor([w] { return !w->Erasing(); }));
    EXPECT_EQ(w->InfoLabel->text(), "Err_Unknown\n\n" + T("MsgEraseFail"));
    w->close();
}

// While the drive blanks, the window shows how far it got and for how long
// it has run. The log is the last burn's: an erase, failed or not, neither
// writes to it nor deletes it.
TEST_F(EraseWindow, TheEraseShowsItsProgressAndLeavesTheLastBurnsLog)
{
    const QByteArray burnLog = "01.01.27 10:00\nbtStartBurn\nbtDone\n";
    QDir().mkpath(QFileInfo(CDBurnLogFileName()).path());
    {
        QFile f(CDBurnLogFileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(burnLog);
    }
    // Held: the fifth question after the BLANK how far the drive got.
    Rig->Writer->HoldAt([n = 0, blanked = false](const uint8_t *Cdb) mutable {
        blanked |= Cdb[0] == 0xA1;
        return blanked && Cdb[0] == 0x00 && ++n == 5;
    });
    TKlsCDBurnEraseProcessForm *w = Open(0);
    w->BtnClick();
    ASSERT_TRUE(WaitFor([this] { return Rig->Writer->Held(); }));
    QCoreApplication::processEvents(); // the reports posted before
    ASSERT_TRUE(WaitFor([w] { return w->EraseGauge->value() > 0; }));
    EXPECT_LT(w->EraseGauge->value(), 100);
    EXPECT_TRUE(w->InfoLabel->text().startsWith(T("etErase"))) << w->InfoLabel->text().toStdString();
    EXPECT_TRUE(w->InfoLabel->text().contains(QStringLiteral("00:0"))) << w->InfoLabel->text().toStdString();
    ctltest::saveArtifact(w, QStringLiteral("cdburner-erase-window-running"));
    Rig->Writer->Release();
    ASSERT_TRUE(WaitFor([w] { return !w->Erasing(); }));
    EXPECT_EQ(w->EraseGauge->value(), 100);
    EXPECT_EQ(ReadLog().toUtf8(), burnLog);
    w->close();

    // A failed erase leaves it as well.
    Rig->Writer->InsertBlank(SimMedia::CdR, Sectors74Min);
    w = Open(1);
    w->BtnClick();
    ASSERT_TRUE(WaitFor([w] { return !w->Erasing(); }));
    EXPECT_EQ(w->InfoLabel->text(), "Err_Unknown\n\n" + T("MsgEraseFail"));
    EXPECT_EQ(ReadLog().toUtf8(), burnLog);
    w->close();
}

TEST_F(EraseWindow, ClosingDuringTheEraseWaitsForItsEnd)
{
    Rig->Writer->HoldAt([](const uint8_t *Cdb) { return Cdb[0] == 0xA1; });
    TKlsCDBurnEraseProcessForm *w = Open(0);
    QPointer<TKlsCDBurnEraseProcessForm> alive(w);
    TScsiError reported = TScsiError::Err_Unknown;
    int reports = 0;
    w->OnResult = [&](TScsiError E) {
        reported = E;
        ++reports;
    };
    w->BtnClick();
    ASSERT_TRUE(WaitFor([this] { return Rig->Writer->Held(); }));
    w->close();
    QCoreApplication::processEvents();
    ASSERT_FALSE(alive.isNull());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->InfoLabel->text().contains(T("MsgEraseClosesWhenDone")));
    Rig->Writer->Release();
    ASSERT_TRUE(WaitFor([&alive] { return alive.isNull(); }));
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(reported, TScsiError::Err_None);
    EXPECT_FALSE(Rig->Device()->Busy());
}

TEST_F(EraseWindow, AWindowTakenAwayMidEraseIsNotReachedByTheResult)
{
    Rig->Writer->HoldAt([](const uint8_t *Cdb) { return Cdb[0] == 0xA1; });
    TKlsCDBurnEraseProcessForm *w = Open(1);
    w->BtnClick();
    ASSERT_TRUE(WaitFor([this] { return Rig->Writer->Held(); }));
    delete w; // as when its owner goes
    Rig->Writer->Release();
    ASSERT_TRUE(WaitFor([this] { return !Rig->Device()->Busy(); }));
    EXPECT_EQ(Rig->Writer->DiscState(), SimulatedCdWriter::State::Blank);
}

} // namespace
