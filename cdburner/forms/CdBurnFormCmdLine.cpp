// The main window's command line: the answers it writes for the main
// program, the drive and speed it selects, what it runs at start and on a
// remote command line, and the remote commands themselves.
#include "cdengine/core/SCSIUnit.h"
#include "cdengine/core/CdBurnCommands.h"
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
    WriteCDBurnSwitchAnswer(FCommandLine, QStringLiteral("devicelist"), [this]() -> std::optional<QStringList> {
        QStringList lines;
        for (int i = 0; FDevices && i < FDevices->Count(); ++i)
            lines << DriveLine(i);
        return lines;
    });
}

QString TKlsCDBurnForm::DriveLine(int Index) const
{
    const TCDBurnerInfo &a = FDevices->GetDevice(Index)->Address();
    return QString(QChar(a.DriveLetter)) + QStringLiteral(": ") + a.VendorId.trimmed() + QLatin1Char(' ') +
           a.ProductId.trimmed();
}

void TKlsCDBurnForm::WriteTimeAnswer()
{
    WriteCDBurnSwitchAnswer(FCommandLine, QStringLiteral("time"), [this]() -> std::optional<QStringList> {
        TCDBurnDevice *device = AnswerDevice();
        if (!device)
            return std::nullopt;
        TCDBurnTrackRecord record;
        if (device->DiskInfo()->ReadTrackRecord(255, record) != TScsiError::Err_None)
            record.TrackSize = 0;
        return QStringList{TCDBurnCommandLine::FreeTimeText(record.TrackSize)};
    });
}

void TKlsCDBurnForm::WriteEmptyAnswer()
{
    WriteCDBurnSwitchAnswer(FCommandLine, QStringLiteral("empty"), [this]() -> std::optional<QStringList> {
        TCDBurnDevice *device = AnswerDevice();
        if (!device)
            return std::nullopt;
        return CDBurnFlagAnswer(device->DiskInfo()->IsEmpty());
    });
}

void TKlsCDBurnForm::WriteDiskAnswer()
{
    WriteCDBurnSwitchAnswer(FCommandLine, QStringLiteral("disk"), [this]() -> std::optional<QStringList> {
        TCDBurnDevice *device = AnswerDevice();
        if (!device)
            return std::nullopt;
        TScsiProfileDeviceDiscTypes profile;
        device->DiskInfo()->GetProfile(profile);
        // The row for "no current profile" reads "NONE" in its text column.
        return CDBurnFlagAnswer(profile.Text.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0);
    });
}

void TKlsCDBurnForm::WriteSpeedListAnswer()
{
    WriteCDBurnSwitchAnswer(FCommandLine, QStringLiteral("speedlist"), [this]() -> std::optional<QStringList> {
        TCDBurnDevice *device = AnswerDevice();
        // The speeds are found by setting each on the drive: one that burns
        // or blanks is not touched, and its list is not answered.
        if (!device || device->Busy())
            return std::nullopt;
        QStringList lines;
        for (int speed : device->GetWriteSpeeds())
            lines << QString::number(speed) + QStringLiteral(" x");
        return lines;
    });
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
