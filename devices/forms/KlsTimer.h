#pragma once
// Timer recording: the list of entries, kept in the timer list file, checked
// every 750 ms against the wall clock of the process clock. It tells the
// main window when to start and stop a recording (OnStartTimer,
// OnStopTimer) and reloads the file when another instance changed it.

#include "devices/forms/KlsTimerTypes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;
class TKlsTimerEditForm;
class TTxtRsc;

struct TKlsTimerNotifyInfo {
    QString FileName; // expanded target name
    int KBPS = 0;
    int Frequency = 0;
    int BitsPerSample = 16;
    bool Stereo = true;
    QString URL;
    bool StreamerVisible = true;
    int StreamerPreliminary = 0;
    // The scheduled span on the wall clock (ms since the epoch), for a
    // recorder that was made ready ahead and takes it to the frame.
    qint64 StartMs = 0, StopMs = 0;
};

using TKlsTimerNotifyEvent = std::function<void(QObject *Sender, TKlsTimerNotifyInfo &Info)>;

class TKlsTimer : public QObject {
    Q_OBJECT
public:
    explicit TKlsTimer(QObject *Owner = nullptr);
    ~TKlsTimer() override;

    bool Enabled() const;
    int Count() const { return FList->Count(); }
    int NextIndex() const { return FNextIndex; }
    TKlsTimerDataList *List() const { return FList; }
    bool Running() const { return FRunning; }

    QString IniFileName;
    QString WorkDir;
    int KBPS = 192;
    int BitsPerSample = 16;
    int Frequency = 0;
    bool Stereo = true;
    QString DefaultExt = QStringLiteral("wav");
    QString Prefix = QStringLiteral("recorder");
    bool StreamerVisible = true;
    int StreamerPreliminary = 30;
    TKlsTimerNotifyEvent OnStartTimer;
    TKlsTimerNotifyEvent OnStopTimer;

    // Runs the editor modally; the program shows it, tests script it.
    static std::function<int(TKlsTimerEditForm &Form)> RunEditor;

    void Clear();
    // Reads the list file (FileName, when given, becomes IniFileName). A file
    // with a line that is no section, key or comment is refused with a
    // message (a box with ShowErrors) and the list held stays as it was.
    bool Load(const QString &FileName, bool ShowErrors);
    // Writes the list file anew, atomically; false when it could not.
    bool Save();
    bool Validate(bool ShowErrors);
    QString GetDescription(int Index) const;
    // The start (wall clock, ms since the epoch) of the next recording while
    // none runs, 0 when there is none; SoundCard tells whether it records
    // from the sound card (not from a stream).
    qint64 NextStartMs(bool &SoundCard) const;
    bool Edit(QWidget *Owner = nullptr);
    void AdjustPreliminaryStart(TDateTime &Start) const;
    // Why the last Load refused the file; empty when it read it.
    const QString &LoadError() const { return FLoadError; }

    // The clocks' handlers (tests run them as ticks).
    void CheckTimerTimer();
    void ReloadTimerTimer();
    void ErrorTimerTimer();

    QTimer *CheckTimer = nullptr;  // 750 ms
    QTimer *ErrorTimer = nullptr;  // 220 ms, one shot
    QTimer *ReloadTimer = nullptr; // 10 s

private:
    QString Text(const QString &Key) const;
    void StopRunning();
    TKlsTimerNotifyInfo Info(const QString &FileName, const QString &URL) const;
    void ShowError(const QString &Text, const QString &Caption) const;

    // The texts in the language of the timer's making, read at their first use.
    const TTxtRsc &Texts() const;
    const QStringList &DayNames() const;

    TKlsTimerDataList *FList;
    int FLanguage;
    mutable TTxtRsc *FTexts = nullptr;
    mutable QStringList FDayNames;
    TDateTime FFileStamp = 0;
    qint64 FLastCheckMs = 0;     // wall clock of the last start, stop or load
    bool FRunning = false;
    int FRunningIndex = -1;
    TDateTime FRunningStart = 0, FRunningStop = 0;
    QString FRunningFileName, FRunningURL;
    qint64 FRunningSinceMono = 0; // process clock at the start
    qint64 FRunningSpanMs = 0;    // the scheduled time left at the start
    int FNextIndex = 0;
    bool FEditAfterError = false;
    QString FLoadError;
};
