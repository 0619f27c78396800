#pragma once
// Moves the settings files that earlier versions kept in the program folder
// into the per-user configuration folder, optionally leaving backup copies in
// the documents folder. The main window asks HasOldFilesIn before it reads the
// configuration and shows the dialog modally when there are any; a result
// other than OK ends the program.

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QPlainTextEdit;
class TTxtRscAdapter;
class TVclxButton;

class TKlsCfgConverterForm : public QDialog {
    Q_OBJECT
public:
    explicit TKlsCfgConverterForm(QWidget *parent = nullptr);

    // The settings files, in the order they are moved.
    static const QStringList OldFileNames;

    QString OldFolder() const { return m_oldFolder; }
    QString NewFolder() const { return m_newFolder; }
    QString BackupFolder() const { return m_backupFolder; }
    // True when any old file exists in the program folder.
    bool HasOldFiles() const;
    // True when any old file exists in Folder; asks without building the dialog.
    static bool HasOldFilesIn(const QString &Folder);
    // Name of the backup copy of an old file.
    static QString BackupName(const QString &oldName);

    QPlainTextEdit *Memo = nullptr;
    QCheckBox *cbBackup = nullptr;
    TVclxButton *BtnOk = nullptr;
    TVclxButton *BtnCancel = nullptr;

    void BtnOkClick();

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void FormShow();
    QString Text(const QString &key) const;
    QStringList ExistingOldFiles() const;

    QString m_oldFolder, m_newFolder, m_backupFolder;
    TTxtRscAdapter *m_texts = nullptr;
    bool m_done = false;
};

// Copies Source over Target: the target's write protection is lifted first,
// and the target is replaced in one step, so it is never left half written.
bool CopyOverFile(const QString &Source, const QString &Target);
