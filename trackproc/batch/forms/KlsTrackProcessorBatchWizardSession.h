#pragma once
// The batch wizard's session files (.ktb): the whole list with every
// file's settings and tracks written in one go (a failed write keeps the
// old file), and read back after a check that leaves the list as it was
// when the file is no session.

#include <QString>

class TCustomIniFile;
class TTrackProcessorBatchWizard;

class TTrackProcessorBatchWizardSession {
public:
    explicit TTrackProcessorBatchWizardSession(TTrackProcessorBatchWizard &Wizard) : W(Wizard) {}

    // Without a usable Name the session dialog asks for one. False when the
    // dialog was cancelled or the file was refused.
    bool LoadSession(const QString &Name);
    void WriteSession(TCustomIniFile &Ini) const;
    // Asks for a file name and writes the session there.
    bool SaveSession();

private:
    TTrackProcessorBatchWizard &W;
};
