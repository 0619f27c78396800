/*
 * Edits five folders of the working record, one per entry of FRows, and the number of peak files.
 * Each row ties an edit, a shortcut box and a browse button to one field, with the edit as the
 * hub: the box and the button only set its text, and its textChanged handler writes the field. On
 * OK, StoreOnOk has to run before CanClose, since it fills in empty temporary and peak folders
 * that CanClose then tests for existence.
 */
#include "settings/forms/SetupPathPage.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "platform/core/DialogService.h"
#include "settings/forms/KlsDirSelect.h"
#include "settings/forms/KlsSetup.h"
#include "settings/forms/SetupControls.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace setupui;

namespace {

// A folder as a full path, ending in "/"; empty stays empty.
QString FullFolder(const QString &Path)
{
    if (Path.trimmed().isEmpty())
        return QString();
    // A relative entry is resolved against the current directory: with "/home" current, "music"
    // becomes "/home/music/".
    return AddTrailingBackslash(QFileInfo(Path.trimmed()).absoluteFilePath());
}

} // namespace

TSetupPathPage::TSetupPathPage(TDlgSetup &Dialog) : TSetupPage(Dialog)
{
    edLoadPath = NewEdit(this, "edLoadPath");
    edSavePath = NewEdit(this, "edSavePath");
    edRecorderPath = NewEdit(this, "edRecorderPath");
    edTempPath = NewEdit(this, "edTempPath");
    edPeakPath = NewEdit(this, "edPeakPath");
    cbUsePersonalDirLoad = NewCheck(this, "cbUsePersonalDirLoad", QStringLiteral("#cbUsePersonalDir"));
    cbUsePersonalDirSave = NewCheck(this, "cbUsePersonalDirSave", QStringLiteral("#cbUsePersonalDir"));
    cbUsePersonalDirRecorder = NewCheck(this, "cbUsePersonalDirRecorder", QStringLiteral("#cbUsePersonalDir"));
    cbUseWinTmp = NewCheck(this, "cbUseWinTmp", QStringLiteral("#cbUseWinTmp"));
    cbUseWinTmpPk = NewCheck(this, "cbUseWinTmpPk", QStringLiteral("#cbUseWinTmp"));
    BtnSearchLoad = NewButton(this, "BtnSearchLoad", QStringLiteral("..."));
    BtnSearchSave = NewButton(this, "BtnSearchSave", QStringLiteral("..."));
    BtnSearchRecorder = NewButton(this, "BtnSearchRecorder", QStringLiteral("..."));
    BtnSearchTemp = NewButton(this, "BtnSearchTemp", QStringLiteral("..."));
    BtnSearchTmpPk = NewButton(this, "BtnSearchTmpPk", QStringLiteral("..."));
    sedPeakFiles = AddNumber(this, "sedPeakFiles", 0, 99, &TCfg::PeakFiles);
    // The order has to match the labels array below, because the layout loop uses one index for
    // both. The last member picks the shortcut: true for the documents folder, false for the
    // temporary folder.
    FRows = {TRow{edLoadPath, cbUsePersonalDirLoad, BtnSearchLoad, &TCfg::LoadPath, true},
             TRow{edSavePath, cbUsePersonalDirSave, BtnSearchSave, &TCfg::SavePath, true},
             TRow{edRecorderPath, cbUsePersonalDirRecorder, BtnSearchRecorder, &TCfg::RecorderPath, true},
             TRow{edTempPath, cbUseWinTmp, BtnSearchTemp, &TCfg::TempPath, false},
             TRow{edPeakPath, cbUseWinTmpPk, BtnSearchTmpPk, &TCfg::PeakPath, false}};

    const char *labels[] = {"lblLoadPath", "lblSavePath", "lblRecorderPath", "lblTempPath", "lblPeakPath"};
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    for (int i = 0; i < 5; ++i) {
        const TRow &row = FRows[size_t(i)];
        // Each entry takes two grid rows, the label above its controls: entry 3, the temporary
        // folder, has its label in row 6 and its edit, button and box in row 7.
        grid->addWidget(NewLabel(this, labels[i], QLatin1Char('#') + QLatin1String(labels[i])), i * 2, 0, 1, 3);
        grid->addWidget(row.Edit, i * 2 + 1, 0);
        grid->addWidget(row.Search, i * 2 + 1, 1);
        grid->addWidget(row.Box, i * 2 + 1, 2);
        row.Edit->setMinimumWidth(300);
        row.Search->setFixedWidth(28);
        connect(row.Edit, &QLineEdit::textChanged, this, [this, i] { EditChange(FRows[size_t(i)]); });
        connect(row.Box, &QCheckBox::toggled, this, [this, i] { BoxClick(FRows[size_t(i)]); });
        row.Search->OnClick = [this, i](QObject *) { SearchClick(FRows[size_t(i)]); };
    }
    grid->setColumnStretch(0, 1);
    layout->addLayout(grid);
    auto *peaks = new QHBoxLayout;
    peaks->addWidget(NewLabel(this, "lblPeakFiles", QStringLiteral("#lblPeakFiles")));
    peaks->addWidget(sedPeakFiles);
    peaks->addStretch();
    layout->addLayout(peaks);
    layout->addStretch();
}

QString TSetupPathPage::ShortcutFolder(const TRow &Row) const
{
    return Row.Personal ? GetPersonalFolder() : Dialog().WinTempFolder;
}

// Runs on every change of an edit's text, whether typed or set by code, so the record follows at
// once. It can untick the box but never ticks it.
void TSetupPathPage::EditChange(const TRow &Row)
{
    const QString text = Row.Edit->text().trimmed();
    Cfg().*Row.Field = text;
    // Another folder unticks the shortcut; typing the shortcut's own folder
    // leaves the box as it is.
    if (text != ShortcutFolder(Row))
        Row.Box->setChecked(false);
}

// Ticking puts the shortcut's folder into the edit, and EditChange stores it from there. Unticking
// keeps the text, which also ends the chain when EditChange itself unticks the box.
void TSetupPathPage::BoxClick(const TRow &Row)
{
    if (Row.Box->isChecked())
        Row.Edit->setText(ShortcutFolder(Row));
}

void TSetupPathPage::SearchClick(const TRow &Row)
{
    const QString chosen = BrowseForFolder(QString(), QStringLiteral("/"), &Dialog());
    // An empty result leaves the row as it was. The field is not written here, as setText reaches
    // it through EditChange.
    if (!chosen.isEmpty())
        Row.Edit->setText(FullFolder(chosen));
}

void TSetupPathPage::ShowRows()
{
    for (const TRow &row : FRows) {
        // The text goes first because the box is judged by what the edit then shows. If the text
        // changes, EditChange also writes it back to the record, trimmed.
        row.Edit->setText(Cfg().*row.Field);
        // An empty edit never counts as the shortcut, even if the shortcut's folder is empty too.
        // Ticking runs BoxClick, which only sets the text that is already there.
        row.Box->setChecked(!row.Edit->text().isEmpty() && row.Edit->text() == ShortcutFolder(row));
    }
}

void TSetupPathPage::LoadControls()
{
    ShowRows();
    LoadFlags();
}

void TSetupPathPage::StoreOnOk()
{
    for (const TRow &row : FRows)
        NormalizeFolder(Cfg().*row.Field);
    // Only the temporary and peak folders have a default. Empty load, save and recorder folders
    // stay empty here and go on to the check in CanClose.
    if (Cfg().TempPath.isEmpty())
        Cfg().TempPath = Dialog().WinTempFolder;
    if (Cfg().PeakPath.isEmpty())
        Cfg().PeakPath = Dialog().WinTempFolder;
    // The edits show what the close query checks.
    ShowRows();
}

bool TSetupPathPage::CanClose(bool Ok)
{
    // Cancel and other closes are not held up by a missing folder.
    if (!Ok)
        return true;
    // Setting the text passes the full path on to the record through EditChange, so the check
    // below, which reads the record, sees the completed folders.
    for (QLineEdit *edit : {edLoadPath, edSavePath, edTempPath})
        edit->setText(FullFolder(edit->text()));
    // Stops at the first folder that does not exist, so the user deals with one row at a time, in
    // the order of FRows.
    for (const TRow &row : FRows) {
        if (DirExists(Cfg().*row.Field))
            continue;
        kls::messageBox(Text(QStringLiteral("PathInvalid")), Dialog().windowTitle(), kls::MsgButtons::Ok,
                        kls::MsgIcon::Error, 0, &Dialog());
        // The page has to be brought to the front before its edit takes the focus, since another
        // tab may be showing when OK is pressed.
        ShowPage();
        row.Edit->setFocus();
        return false;
    }
    return true;
}

void TSetupPathPage::AskForFolders()
{
    const QString caption = Text(QStringLiteral("PathPleaseSetupCaption"));
    // As soon as one of the three folders is set, the documents folder is not offered, as
    // accepting it would overwrite that entry. The user is only asked to complete the page, and
    // anything but OK ends the dialog as cancelled.
    if (!Cfg().LoadPath.isEmpty() || !Cfg().SavePath.isEmpty() || !Cfg().RecorderPath.isEmpty()) {
        const QString text = Text(QStringLiteral("PathPleaseSetup1")) + QStringLiteral("\n\n") +
                             Text(QStringLiteral("PathPleaseSetup2")) + QStringLiteral("\n\n") +
                             Text(QStringLiteral("PathPleaseSetup3"));
        if (kls::messageBox(text, caption, kls::MsgButtons::OkCancel, kls::MsgIcon::Information, 0, &Dialog()) ==
            kls::MsgResult::Ok)
            edLoadPath->setFocus();
        else
            Dialog().done(mrCancel);
        return;
    }
    const QString personal = GetPersonalFolder();
    const QString text = personal + QStringLiteral("\n\n") + Text(QStringLiteral("PathQueryDefault"));
    switch (kls::messageBox(text, caption, kls::MsgButtons::YesNoCancel, kls::MsgIcon::Question, 0, &Dialog())) {
    case kls::MsgResult::Yes:
        // EditChange puts the folder into the working record for all three rows. The shortcut
        // boxes are not ticked by this.
        for (QLineEdit *edit : {edLoadPath, edSavePath, edRecorderPath})
            edit->setText(personal);
        WriteLoadPath(personal, nullptr);
        WriteSavePath(personal, nullptr);
        break;
    case kls::MsgResult::No:
        edLoadPath->setFocus();
        break;
    default:
        Dialog().done(mrCancel);
        break;
    }
}
