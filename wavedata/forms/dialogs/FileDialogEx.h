#pragma once
// The suite's file dialog: Qt's own (not the desktop's) file dialog with a
// row below the standard controls whose combo box offers fixed folders and
// the recently used ones. The audio open and save dialogs add their preview
// and option pages to it.
//
// Execute asks through the dialog service: the program's service shows this
// dialog, tests answer with scripted file names and filters. Questions the
// dialog asks on its own (overwrite, missing file) go through the service too.

#include "platform/core/DialogService.h"
#include "wavedata/forms/dialogs/OpenDialogExUtils.h"

#include <QFileDialog>

class QComboBox;
class QGridLayout;
class QLabel;

class TFileDialogEx : public QFileDialog {
    Q_OBJECT
public:
    // The classic dialog options that mean something here.
    enum TOpenOption : unsigned {
        ofOverwritePrompt = 1,   // ask before a save replaces a file
        ofAllowMultiSelect = 2,  // open several files
        ofFileMustExist = 4,     // open only existing files
        ofPathMustExist = 8,     // save only into existing folders
    };

    // Save: a save dialog, else an open dialog.
    TFileDialogEx(QWidget *Parent, bool Save);
    ~TFileDialogEx() override;

    QString Title() const { return FTitle; }
    void SetTitle(const QString &Value) { FTitle = Value; }
    QString InitialDir() const { return FInitialDir; }
    void SetInitialDir(const QString &Value) { FInitialDir = Value; }
    // The chosen file (the first of several); before Execute the name shown.
    QString FileName() const { return FFileName; }
    void SetFileName(const QString &Value) { FFileName = Value; }
    QStringList Files() const { return FFiles; }
    // Qt's form: "RIFF (*.wav);;MP3 (*.mp3)".
    QString Filter() const { return FFilter; }
    void SetFilter(const QString &Value) { FFilter = Value; }
    // Counted from 1.
    int FilterIndex() const { return FFilterIndex; }
    void SetFilterIndex(int Value) { FFilterIndex = Value; }
    // Appended to a typed name without extension when the chosen filter
    // names none of its own.
    QString DefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const QString &Value) { FDefaultExt = Value; }
    unsigned Options() const { return FOptions; }
    void SetOptions(unsigned Value) { FOptions = Value; }

    bool PathHistoryAutoUpdate() const { return FPathHistoryAutoUpdate; }
    void SetPathHistoryAutoUpdate(bool Value) { FPathHistoryAutoUpdate = Value; }
    int PathHistorySize() const { return FPathHistorySize; }
    void SetPathHistorySize(int Value) { FPathHistorySize = Value; }
    // Folders files were chosen in, newest first; the caller reads and
    // stores it (ReadLoadPath, WriteSavePath, ...).
    QStringList &PathHistory() { return FHistory; }
    // The folder row's label without its ":"; setting an empty text clears it.
    QString PathHistoryPrompt() const;
    void SetPathHistoryPrompt(const QString &Value);
    void AddUserPath(const QString &Path, const QString &Caption);
    void ClearUserPaths();
    bool Shown() const { return FShown; }

    // Runs the dialog through the dialog service; true when a file was
    // chosen. Afterwards FileName, Files and FilterIndex hold the choice, and
    // with PathHistoryAutoUpdate its folder heads the history.
    bool Execute();

    // The three steps the program's service runs: the window takes the
    // properties, runs, and hands back what was chosen. Tests show the window
    // with Prepare and show() and read it with Collect.
    kls::FileDialogAnswer RunModal();
    void Prepare();
    kls::FileDialogAnswer Collect(bool Accepted) const;

    void accept() override;
    void done(int Result) override;

    QLabel *FolderLabel;
    QComboBox *FolderCombo;

protected:
    // The hooks of the classic dialog.
    virtual void DoShow();
    virtual void DoClose();
    virtual void DoTypeChange();
    virtual void DoFolderChange(const QString &Folder);
    virtual void DoSelectionChange(const QString &Path);
    // False keeps the dialog open.
    virtual bool DoCanClose() { return true; }
    // Before and after the service answered Execute.
    virtual void BeforeExecute() {}
    virtual void AfterExecute(bool Chosen) { Q_UNUSED(Chosen); }
    // Places what the subclass added; on every show and resize.
    virtual void UpdateLayout() {}

    void showEvent(QShowEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

    // The standard controls' grid and the row below its last one.
    QGridLayout *Grid() const;
    int FirstFreeRow() const { return FFirstFreeRow; }
    // The filter shown now, counted from 1.
    int CurrentFilterIndex() const;
    // Standard controls by their part.
    QWidget *FileNameLabelControl() const;
    QWidget *FileNameControl() const;
    QWidget *CancelButton() const;

    TOpenDialogExUtils_UserPaths FUserPaths;

private:
    void ApplyDefaultSuffix();
    // The list's size, type and date columns take their texts' width.
    void FitListColumns();
    // Asks through the service; the user answered Yes.
    bool Ask(const QString &Text, kls::MsgButtons Buttons);

    bool FSave;
    QString FTitle;
    QString FInitialDir;
    QString FFileName;
    QStringList FFiles;
    QString FFilter;
    int FFilterIndex = 1;
    QString FDefaultExt;
    unsigned FOptions = 0;
    bool FPathHistoryAutoUpdate = false;
    int FPathHistorySize = 10;
    QStringList FHistory;
    bool FShown = false;
    int FFirstFreeRow = 0;
};
