#pragma once
// The session list: several saved sessions (".ktp") processed one after the
// other with nobody there. The list is checked as a whole first (each file
// read into a record of its own, so the session in use stays as it is);
// then each entry is loaded, its recording opened and its run made
// unattended. An entry that cannot be loaded or whose sources are missing
// is reported and skipped; the list goes on with the next one.

#include <QString>
#include <QStringList>

class QObject;
struct TCfg;
struct TTrackProcessorOptions;
struct TTrackProcessorSession;
struct TWav;
class TTrackProcessorRunEvents;

struct TSessionListCheck {
    QString File;
    // Empty when the entry may run.
    QString Error;
};

// The question before a list overwrites Files: the first 20 of them, one a
// line, and "..." when there are more.
QString SessionListOverwriteQuestion(const QStringList &Files);

class TTrackProcessorSessionList {
public:
    TTrackProcessorSessionList(const TTrackProcessorOptions &Options, const TCfg &Cfg,
                               TTrackProcessorRunEvents &Events);

    // In processing order; an entry leaves the list when its turn comes.
    QStringList Files;
    // Appends File unless the list holds it (in any letter case).
    bool Add(const QString &File);

    // Reads every entry without changing any session in use: its ID, its
    // sources, its tracks and target folder. Entries sharing a target folder
    // are asked about (Events' question), and so are track files that are
    // there already, once for the whole list; No makes the whole check fail.
    // Returns one record per entry; false when the list may not start.
    bool Check(QList<TSessionListCheck> &Result);

    // Runs every entry in turn (the check's failures are reported and
    // skipped). Shutdown: after the last run, when it finished, the
    // count-down and power-off. Returns the number of sessions run to their
    // end; a stopped run ends the list, its later entries stay.
    int RunAll(bool Shutdown = false, bool LogFile = false);
    // Asks the running session to stop (the list ends after it).
    void Stop();
    bool Running() const { return FRunning; }
    // The entries skipped in the last RunAll, with their reasons.
    const QList<TSessionListCheck> &Skipped() const { return FSkipped; }

private:
    // Existing: when given, gathers the entry's track files that are there
    // already (each name once, in any letter case).
    bool CheckEntry(const QString &File, QString &Target, QString &Error, QStringList *Existing = nullptr) const;
    // The session's recording into Recording's store: one file, several
    // joined, or an audio CD. False with Error saying why.
    bool OpenRecording(const TTrackProcessorSession &Session, QObject &Owner, TWav &Recording, QString &Error) const;
    void Report(const QString &Text);

    const TTrackProcessorOptions &FOptions;
    const TCfg &FCfg;
    TTrackProcessorRunEvents &FEvents;
    bool FRunning = false;
    bool FStop = false;
    class TTrackProcessorRun *FCurrent = nullptr;
    QList<TSessionListCheck> FSkipped;
};
