// The main window's command line: the answers it writes for the main
// program, the drive and speed it selects, what it runs at start and on a
// remote command line, and the remote commands themselves.
#include "cdengine/core/SCSIUnit.h"
#include "cdengine/core/CdBurnDevice.h"
#include "cdengine/core/CdBurnRemote.h"
#include "cdburner/forms/CdBurnForm.h"

#include <QComboBox>
#include <QFileInfo>
#include <QTimer>

void TKlsCDBurnForm::StartCommandLine(const QStringList &Arguments)
{
    FCommandLine.Parse(Arguments);
    WriteDeviceListAnswer();
    if (FCommandLine.time || FCommandLine.HasSwitch(QStringLiteral("speedlist")))
        SelectDeviceSwitch();
    WriteTimeAnswer();
    WriteEmptyAnswer();
    WriteDiskAnswer();
    WriteSpeedListAnswer();
    FHalted = FCommandLine.AnswersOnly();
    if (!FHalted) {
        FRemote = new TCDBurnRemote(this);
        FRemote->OnCommandLine = [this](const QString &Text) { return RemoteCommandLine(Text); };
        FRemote->Listen(QLatin1String(CDBurnerWindowClass));
    }
}

void TKlsCDBurnForm::WriteDeviceListAnswer()
{
    const QString file = FCommandLine.GetSwitchValue(QStringLiteral("devicelist"));
    if (file.isEmpty())
        return;
    QStringList lines;
    for (int i = 0; FDevices && i < FDevices->Count(); ++i)
        lines << DriveLine(i);
    TCDBurnCommandLine::WriteAnswer(file, lines);
}

QString TKlsCDBurnForm::DriveLine(int Index) const
{
    const TCDBurnerInfo &a = FDevices->GetDevice(Index)->Address();
    return QString(QChar(a.DriveLetter)) + QStringLiteral(": ") + a.VendorId.trimmed() + QLatin1Char(' ') +
           a.ProductId.trimmed();
}

void TKlsCDBurnForm::WriteTimeAnswer()
{
    const QString file = FCommandLine.GetSwitchValue(QStringLiteral("time"));
    TCDBurnDevice *device = AnswerDevice();
    if (file.isEmpty() || !device)
        return;
    TCDBurnTrackRecord record;
    if (device->DiskInfo()->ReadTrackRecord(255, record) != TScsiError::Err_None)
        record.TrackSize = 0;
    TCDBurnCommandLine::WriteAnswer(file, {TCDBurnCommandLine::FreeTimeText(record.TrackSize)});
}

void TKlsCDBurnForm::WriteEmptyAnswer()
{
    const QString file = FCommandLine.GetSwitchValue(QStringLiteral("empty"));
    TCDBurnDevice *device = AnswerDevice();
    if (file.isEmpty() || !device)
        return;
    TCDBurnCommandLine::WriteAnswer(file, {device->DiskInfo()->IsEmpty() ? QStringLiteral("1") : QStringLiteral("0")});
}

void TKlsCDBurnForm::WriteDiskAnswer()
{
    const QString file = FCommandLine.GetSwitchValue(QStringLiteral("disk"));
    TCDBurnDevice *device = AnswerDevice();
    if (file.isEmpty() || !device)
        return;
    TScsiProfileDeviceDiscTypes profile;
    device->DiskInfo()->GetProfile(profile);
    // The row for "no current profile" reads "NONE" in its text column.
    const bool none = profile.Text.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0;
    TCDBurnCommandLine::WriteAnswer(file, {none ? QStringLiteral("0") : QStringLiteral("1")});
}

void TKlsCDBurnForm::WriteSpeedListAnswer()
{
    const QString file = FCommandLine.GetSwitchValue(QStringLiteral("speedlist"));
    TCDBurnDevice *device = AnswerDevice();
    // The speeds are found by setting each on the drive: one that burns or
    // blanks is not touched, and its list is not answered.
    if (file.isEmpty() || !device || device->Busy())
        return;
    QStringList lines;
    for (int speed : device->GetWriteSpeeds())
        lines << QString::number(speed) + QStringLiteral(" x");
    TCDBurnCommandLine::WriteAnswer(file, lines);
}

void TKlsCDBurnForm::SelectDeviceSwitch()
{
    const QString value = FCommandLine.GetSwitchValue(QStringLiteral("device"));
    if (value.isEmpty())
        return;
    // The main program names a drive by a line of the drive list it got;
    // its first character, the drive letter, counts.
    const QChar letter = value[0].toUpper();
    int match = -1;
    for (int i = 0; FDevices && i < FDevices->Count() && i < cbxDevice->count(); ++i) {
        const QString item = DriveLine(i);
        if (!item.isEmpty() && item[0].toUpper() == letter)
            match = i;
    }
    if (match < 0)
        return;
    if (JobRunning()) {
        FAnswerDevice = FDevices->GetDevice(match);
        return;
    }
    const bool changed = match != cbxDevice->currentIndex();
    cbxDevice->setCurrentIndex(match);
    // Before the window is shown the box's change handler is quiet.
    if (!changed || !FShown)
        cbxDeviceChange();
}

void TKlsCDBurnForm::SelectSpeedSwitch()
{
    const int wanted = TCDBurnCommandLine::SpeedValue(FCommandLine.GetSwitchValue(QStringLiteral("speed")));
    TCDBurnDevice *device = AnswerDevice();
    if (wanted <= 0 || !device || device->Busy())
        return;
    std::vector<int> speeds = device->GetWriteSpeeds();
    if (speeds.size() > 99)
        speeds.resize(99);
    int chosen = 0;
    for (int s : speeds)
        if (s <= wanted && s > chosen)
            chosen = s;
    int currentRead = 0, maxRead = 0, maxWrite = 0, currentWrite = 0;
    if (chosen > 0 && device->GetSpeeds(currentRead, maxRead, maxWrite, currentWrite))
        device->SetSpeeds(currentRead, chosen);
}

qint64 TKlsCDBurnForm::RemoteCommandLine(const QString &Text)
{
    FCommandLine.Parse(TCDBurnCommandLine::SplitCommandLine(Text));
    if (FCommandLine.Any())
        ExecuteSwitches();
    return 0;
}

TCDBurnDevice *TKlsCDBurnForm::AnswerDevice() const { return FAnswerDevice ? FAnswerDevice : SelectedDevice(); }

void TKlsCDBurnForm::ExecuteSwitches()
{
    FAnswerDevice = nullptr;
    WriteDeviceListAnswer();
    if (FCommandLine.device)
        SelectDeviceSwitch();
    if (FCommandLine.time)
        WriteTimeAnswer();
    if (FCommandLine.empty)
        WriteEmptyAnswer();
    if (FCommandLine.disk)
        WriteDiskAnswer();
    WriteSpeedListAnswer();
    SelectSpeedSwitch();
    FAnswerDevice = nullptr;
    // The list named on the command line, then a burn without the start
    // dialog. A list that could not be read whole starts no burn, and while
    // a job runs (its tracks are being read) neither the list nor a second
    // job is taken: the request is dropped, the running job goes on.
    bool listOk = true;
    TCDBurnDevice *device = SelectedDevice();
    const bool busy = JobRunning() || (device && device->Busy());
    if (!FCommandLine.ListFile.isEmpty() && QFileInfo::exists(FCommandLine.ListFile) && !busy)
        listOk = LoadProject(FCommandLine.ListFile);
    else if (!FCommandLine.ListFile.isEmpty())
        listOk = false;
    if (FCommandLine.autostart && listOk && !busy)
        AutostartTimer->start();
}
