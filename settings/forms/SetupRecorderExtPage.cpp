/*
 * Keeps numbering and splitting of recordings consistent with each other and with the file format
 * chosen on TSetupRecorderFormatPage. Splitting needs numbered files, so ticking it ticks
 * numbering, and unticking numbering unticks splitting. Numbering in turn moves the format away
 * from the memory item. The handlers write the record on each change, also while LoadControls sets
 * the boxes.
 */
#include "settings/forms/SetupRecorderExtPage.h"

#include "editor/forms/EditorRadioGroup.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/KlsStrLib.h"
#include "settings/forms/KlsSetup.h"
#include "settings/forms/SetupControls.h"
#include "settings/forms/SetupRecorderFormatPage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace setupui;

TSetupRecorderExtPage::TSetupRecorderExtPage(TDlgSetup &Dialog) : TSetupPage(Dialog)
{
    cbEnumFiles = NewCheck(this, "cbEnumFiles", QStringLiteral("#cbEnumFiles"));
    cbSplitFiles = NewCheck(this, "cbSplitFiles", QStringLiteral("#cbSplitFiles"));
    SplitFilesPanel = new QWidget(this);
    SplitFilesPanel->setObjectName(QStringLiteral("SplitFilesPanel"));
    edSplitTime = NewEdit(SplitFilesPanel, "edSplitTime");
    edSplitTime->setFixedWidth(80);
    cbUseExtensibleFormat =
        AddFlag(this, "cbUseExtensibleFormat", QStringLiteral("#cbUseExtensibleFormat"), &TCfg::ExtensibleFormat);
    cbEnterFileName =
        AddFlag(this, "cbEnterFileName", QStringLiteral("#cbEnterFileName"), &TCfg::RecorderEnterFileName);

    auto *split = new QHBoxLayout(SplitFilesPanel);
    split->setContentsMargins(20, 0, 0, 0);
    split->addWidget(NewLabel(SplitFilesPanel, "lblSplitTime", QStringLiteral("#lblSplitTime")));
    split->addWidget(edSplitTime);
    split->addWidget(NewLabel(SplitFilesPanel, "lblSplitTimeUnit", QStringLiteral("#lblSplitTimeUnit")));
    split->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(cbEnumFiles);
    layout->addWidget(cbSplitFiles);
    layout->addWidget(SplitFilesPanel);
    layout->addWidget(cbUseExtensibleFormat);
    layout->addWidget(cbEnterFileName);
    layout->addStretch();

    connect(cbEnumFiles, &QCheckBox::toggled, this, [this] { cbEnumFilesClick(); });
    connect(cbSplitFiles, &QCheckBox::toggled, this, [this] { cbSplitFilesClick(); });
    connect(edSplitTime, &QLineEdit::textChanged, this, [this] { edSplitTimeChange(); });
}

void TSetupRecorderExtPage::LoadControls()
{
    // The stored seconds are widened to 64 bits before the multiplication so that a large value
    // cannot overflow; 90 seconds give 90000 ms.
    edSplitTime->setText(FormatMsMinSec(qint64(Cfg().SplitFileSeconds) * 1000));
    // Both flags are read before either box is set. Unticking cbEnumFiles can untick cbSplitFiles,
    // whose handler would then clear SplitFiles in the record before it was read.
    const bool enumerate = Cfg().EnumFiles, split = Cfg().SplitFiles;
    cbEnumFiles->setChecked(enumerate);
    cbSplitFiles->setChecked(split);
    // A box that already has the right state emits no toggled signal, so the panel's visibility is
    // set here as well.
    SplitFilesPanel->setVisible(cbSplitFiles->isChecked());
    // Numbered files cannot go into memory: the wave file is chosen.
    auto *format = Dialog().Page<TSetupRecorderFormatPage>();
    if ((enumerate || split) && format &&
        format->rgFileFormat->ItemIndex() == TSetupRecorderFormatPage::ffEditorBuffer)
        format->ChooseFileFormat(TSetupRecorderFormatPage::ffRiffPcm);
    LoadFlags();
}

void TSetupRecorderExtPage::cbEnumFilesClick()
{
    Cfg().EnumFiles = cbEnumFiles->isChecked();
    if (cbEnumFiles->isChecked()) {
        // The page lookup may yield null, and then no format is adjusted.
        auto *format = Dialog().Page<TSetupRecorderFormatPage>();
        if (format && format->rgFileFormat->ItemIndex() == TSetupRecorderFormatPage::ffEditorBuffer)
            format->ChooseFileFormat(TSetupRecorderFormatPage::ffRiffPcm);
    } else {
        cbSplitFiles->setChecked(false);
    }
}

void TSetupRecorderExtPage::cbSplitFilesClick()
{
    Cfg().SplitFiles = cbSplitFiles->isChecked();
    // Ticking numbering runs cbEnumFilesClick, which stores EnumFiles and leaves the memory format
    // if it was chosen.
    if (cbSplitFiles->isChecked())
        cbEnumFiles->setChecked(true);
    SplitFilesPanel->setVisible(cbSplitFiles->isChecked());
}

void TSetupRecorderExtPage::edSplitTimeChange()
{
    // A negative result marks text that is no time, and the record keeps its last good value.
    // Fractions of a second are dropped: 90500 ms are stored as 90.
    const qint32 ms = ParseMinSecText(edSplitTime->text());
    if (ms >= 0)
        Cfg().SplitFileSeconds = ms / 1000;
}

bool TSetupRecorderExtPage::CanClose(bool Ok)
{
    // Unreadable split text blocks only OK, and only while splitting is on; otherwise the hidden
    // field could hold the dialog open.
    if (!Ok || !cbSplitFiles->isChecked() || ParseMinSecText(edSplitTime->text()) >= 0)
        return true;
    ShowPage();
    edSplitTime->setFocus();
    return false;
}
