/*
 * Converts old settings files one at a time: a file is copied to the new folder, copied to the
 * backup folder if wanted, and removed from the old one once the first copy succeeded. FormShow
 * loads the texts and lists the planned moves in the memo; BtnOkClick then replaces that list with
 * a report. m_done links the two: it turns the OK button into a close button and keeps a later
 * show from overwriting the report.
 */
#include "foundation/forms/ui/KlsCfgConverter.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"
#include "platform/core/Folders.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QVBoxLayout>

const QStringList TKlsCfgConverterForm::OldFileNames = {"klarisonic.ini", "klarisonic.lst", "timer.lst",
                                                        "cddb.ini"};

TKlsCfgConverterForm::TKlsCfgConverterForm(QWidget *parent) : QDialog(parent)
{
    setObjectName("KlsCfgConverterForm");
    setWindowTitle("#Caption");
    m_oldFolder = ProgramFolder();
    m_newFolder = CfgFolder();
    m_backupFolder = AddTrailingBackslash(kls::documentsFolder());

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName("Memo");
    Memo->setReadOnly(true);
    cbBackup = new QCheckBox("#BackupFiles", this);
    cbBackup->setObjectName("cbBackup");
    cbBackup->setChecked(true);
    BtnOk = new TVclxButton(this);
    BtnOk->setObjectName("BtnOk");
    BtnOk->SetCaption("#Convert");
    BtnOk->SetDefault(true);
    // This button has no modal result, so the first click leaves the dialog open with its report;
    // BtnOkClick closes it on the next one.
    BtnOk->OnClick = [this](QObject *) { BtnOkClick(); };
    BtnCancel = new TVclxButton(this);
    BtnCancel->setObjectName("BtnCancel");
    BtnCancel->SetCaption("#Cancel");
    BtnCancel->SetModalResult(mrCancel);
    BtnCancel->SetCancel(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cbBackup);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Memo);
    layout->addLayout(buttons);
    resize(560, 320);
}

QStringList TKlsCfgConverterForm::ExistingOldFiles() const
{
    QStringList found;
    for (const QString &name : OldFileNames)
        if (QFileInfo(m_oldFolder + name).isFile())
            found << name;
    return found;
}

bool TKlsCfgConverterForm::HasOldFiles() const
{
    return HasOldFilesIn(m_oldFolder);
}

// Folder must end with a separator, since the names are appended to it directly. A directory that
// bears one of the names does not count.
bool TKlsCfgConverterForm::HasOldFilesIn(const QString &Folder)
{
    for (const QString &name : OldFileNames)
        if (QFileInfo(Folder + name).isFile())
            return true;
    return false;
}

// The prefix marks whose backups these are: "timer.lst" becomes "klarisonic.timer.lst.bak", while
// "klarisonic.ini" already has it and becomes "klarisonic.ini.bak".
QString TKlsCfgConverterForm::BackupName(const QString &oldName)
{
    QString name = oldName.toLower() + ".bak";
    if (!name.startsWith("klarisonic"))
        name = "klarisonic." + name;
    return name;
}

// Until FormShow has created the adapter, the key itself comes back in a visible form, "ok" as
// "?(ok)".
QString TKlsCfgConverterForm::Text(const QString &key) const
{
    return m_texts ? m_texts->GetText(key) : "?(" + key + ")";
}

void TKlsCfgConverterForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous shows come from the window system, such as a restore after minimising, and need
    // no refill.
    if (!e->spontaneous() && !m_done)
        FormShow();
}

void TKlsCfgConverterForm::keyPressEvent(QKeyEvent *e)
{
    // Esc is the Cancel button's key: with the button disabled after a
    // conversion it must not end the program; only Done closes then.
    if (e->key() == Qt::Key_Escape && !BtnCancel->isEnabled()) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TKlsCfgConverterForm::FormShow()
{
    // The adapter is created on the first show and kept, as BtnOkClick needs its texts later.
    if (!m_texts) {
        m_texts = new TTxtRscAdapter(this);
        m_texts->SetLanguage(GetProgramLanguage());
        m_texts->SetFileName(ProgramFolder() + "klscfgconverter.txr");
    }
    QStringList lines{Text("text0"), Text("text1"), Text("text2")};
    const QStringList old = ExistingOldFiles();
    for (const QString &name : old)
        lines << m_oldFolder + name;
    lines << QString() << Text("text3");
    for (const QString &name : old)
        lines << m_newFolder + name;
    Memo->setPlainText(lines.join('\n'));
}

// False means that the new content was not put in place. The source is opened first, so a missing
// one leaves the target and its permissions untouched.
bool CopyOverFile(const QString &Source, const QString &Target)
{
    QFile in(Source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile refuses to open over an existing file that is not writable.
    if (QFileInfo::exists(Target))
        QFile::setPermissions(Target, QFile::permissions(Target) | QFile::WriteOwner);
    QSaveFile out(Target);
    // Where no temporary file can be created, opening fails instead of writing into the target
    // directly.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray data = in.readAll();
    // Returning before commit discards the temporary file, so a read error or a short write leaves
    // the old target content in place.
    if (in.error() != QFile::NoError || out.write(data) != data.size())
        return false;
    return out.commit();
}

void TKlsCfgConverterForm::BtnOkClick()
{
    if (m_done) {
        done(mrOk);
        return;
    }
    Memo->clear();
    Memo->appendPlainText(Text("convert"));
    Memo->appendPlainText(QString());
    bool allDone = true;
    const QString blanks(5, ' ');
    for (const QString &name : ExistingOldFiles()) {
        const QString oldPath = m_oldFolder + name;
        const bool copied = CopyOverFile(oldPath, m_newFolder + name);
        // Stays true when no backup is wanted, so that allDone then depends on the copy alone.
        bool backedUp = true;
        if (cbBackup->isChecked()) {
            // Without a documents folder there is nowhere to put the copy.
            const QString backupPath = m_backupFolder.isEmpty() ? QString() : m_backupFolder + BackupName(name);
            backedUp = !backupPath.isEmpty() && CopyOverFile(oldPath, backupPath);
            Memo->appendPlainText(Text("backup") + " " + backupPath + blanks + Text(backedUp ? "ok" : "error"));
        }
        if (!copied || !backedUp)
            allDone = false;
        Memo->appendPlainText(Text("copy") + " " + oldPath + blanks + Text(copied ? "ok" : "error"));
        if (copied) {
            // A write-protected file cannot be removed on Windows.
            QFile::setPermissions(oldPath, QFile::permissions(oldPath) | QFile::WriteOwner);
            QFile::remove(oldPath);
            if (QFileInfo::exists(oldPath))
                kls::messageBox(oldPath + "\n\n" + Text("ErrDeleteFile") + "\n\n" + Text("UseExplorerToDeleteFiles") +
                                    "\n\n" + Text("InfoThisDialogWillAppearAgainUntilFilesDeleted"),
                                Text("Error"), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
        }
    }
    // After a failure Cancel stays enabled, and the dialog can still be left with mrCancel.
    if (allDone) {
        Memo->appendPlainText(QString());
        Memo->appendPlainText(Text("text4"));
        BtnCancel->setEnabled(false);
    }
    BtnOk->SetCaption(Text("Done"));
    m_done = true;
}
