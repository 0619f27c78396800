#pragma once
// The window's session files: saving the session it holds into a ".ktp"
// file and loading one into it. A file is read into a record of its own and
// its recording opened beside the document first; only when both succeeded
// does the window's session give way, so a damaged file, a missing
// recording or a cancelled question leave the session and document as they
// were.

#include <QObject>
#include <QString>

#include <functional>

class TTrackProcessorForm;

class TTrackProcessorSessionFiles : public QObject {
public:
    explicit TTrackProcessorSessionFiles(TTrackProcessorForm &Form);

    // Loads FileName (empty: asks the save question when needed, then the
    // open dialog). True when the session and its recording were loaded.
    bool LoadSession(const QString &FileName);
    // Writes the session into FileName (empty: asks with the save dialog).
    // True when the file was written.
    bool SaveSession(const QString &FileName = QString());

    // After a session was loaded: the pages show its settings.
    std::function<void()> OnSessionLoaded;

private:
    // Caption: the window's, or the one given, + " " + "Error".
    void ShowError(const QString &Text, const QString &Caption = QString());

    TTrackProcessorForm &FForm;
};
