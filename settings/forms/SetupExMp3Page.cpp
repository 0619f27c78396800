/*
 * Edits Cfg().MP3Extern, the program, templates and flags of an outside MP3 encoder. Each edit
 * writes its text to its own field through textChanged, so setting an edit from code changes the
 * configuration as well. The browse and wizard buttons build on this: they put their result into
 * the edits and store nothing themselves. The default button works the other way round, resetting
 * the configuration first and then showing it.
 */
#include "settings/forms/SetupExMp3Page.h"

#include "foundation/forms/controls/VclxButton.h"
#include "platform/core/DialogService.h"
#include "settings/forms/KlsSetup.h"
#include "settings/forms/KlsSetupLameExe.h"
#include "settings/forms/SetupControls.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace setupui;

TSetupExMp3Page::TSetupExMp3Page(TDlgSetup &Dialog) : TSetupPage(Dialog)
{
    setObjectName(QStringLiteral("ExMp3Page"));
    edExMp3FileName = NewEdit(this, "edExMp3FileName");
    edExMP3ParamsMono = NewEdit(this, "edExMP3ParamsMono");
    edExMP3ParamsStereo = NewEdit(this, "edExMP3ParamsStereo");
    edExMP3ParamsSongInfo = NewEdit(this, "edExMP3ParamsSongInfo");
    edExMP3ParamsOptions = NewEdit(this, "edExMP3ParamsOptions");
    cbExMP3Visible = NewCheck(this, "cbExMP3Visible", QStringLiteral("#ExMP3Visible"));
    cbExMP3AsDefault = NewCheck(this, "cbExMP3AsDefault", QStringLiteral("#ExMP3AsDefault"));
    BtnExMp3 = NewButton(this, "BtnExMp3", QStringLiteral("..."));
    BtnExMp3->setFixedWidth(28);
    BtnDefExMP3 = NewButton(this, "BtnDefExMP3", QStringLiteral("#Default"));
    BtnExMP3Wizard = NewButton(this, "BtnExMP3Wizard", QStringLiteral("#ExMP3Wizard"));

    auto *grid = new QGridLayout;
    grid->addWidget(NewLabel(this, "lblExMp3FileName", QStringLiteral("#ExMP3FileName")), 0, 0);
    grid->addWidget(edExMp3FileName, 0, 1);
    grid->addWidget(BtnExMp3, 0, 2);
    const struct {
        const char *Name, *Caption;
        QLineEdit *Edit;
    } rows[] = {{"lblExMP3ParamsMono", "#ExMP3ParamsMono", edExMP3ParamsMono},
                {"lblExMP3ParamsStereo", "#ExMP3ParamsStereo", edExMP3ParamsStereo},
                {"lblExMP3ParamsSongInfo", "#ExMP3ParamsSongInfo", edExMP3ParamsSongInfo},
                {"lblExMP3ParamsOptions", "#ExMP3ParamsOptions", edExMP3ParamsOptions}};
    // Row 0 holds the file name and its browse button. The templates follow from row 1 and span
    // two columns, so they end flush with that button.
    int row = 1;
    for (const auto &r : rows) {
        grid->addWidget(NewLabel(this, r.Name, QLatin1String(r.Caption)), row, 0);
        grid->addWidget(r.Edit, row++, 1, 1, 2);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnExMP3Wizard);
    buttons->addStretch();
    buttons->addWidget(BtnDefExMP3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(cbExMP3Visible);
    layout->addWidget(cbExMP3AsDefault);
    layout->addLayout(buttons);
    layout->addStretch();

    // Each edit stores its whole text on every change.
    const std::pair<QLineEdit *, QString TCfgMP3Extern::*> edits[] = {
        {edExMp3FileName, &TCfgMP3Extern::FileName},
        {edExMP3ParamsMono, &TCfgMP3Extern::MonoParams},
        {edExMP3ParamsStereo, &TCfgMP3Extern::StereoParams},
        {edExMP3ParamsSongInfo, &TCfgMP3Extern::SongInfoParams},
        {edExMP3ParamsOptions, &TCfgMP3Extern::OptionParams}};
    for (const auto &[edit, field] : edits) {
        // A lambda cannot capture a structured binding before C++20, hence the plain copy. It is a
        // pointer to a member, which lets one lambda body serve all five fields.
        const auto f = field;
        connect(edit, &QLineEdit::textChanged, this, [this, f](const QString &Text) { Cfg().MP3Extern.*f = Text; });
    }
    connect(cbExMP3Visible, &QCheckBox::toggled, this, [this](bool On) { Cfg().MP3Extern.Visible = On; });
    connect(cbExMP3AsDefault, &QCheckBox::toggled, this, [this](bool On) { Cfg().MP3Extern.Default = On; });
    BtnExMp3->OnClick = [this](QObject *) { BtnExMp3Click(); };
    BtnDefExMP3->OnClick = [this](QObject *) { BtnDefExMP3Click(); };
    BtnExMP3Wizard->OnClick = [this](QObject *) { BtnExMP3WizardClick(); };
}

void TSetupExMp3Page::LoadControls()
{
    // If the text differs from what is shown, textChanged writes the same name back to the field
    // it came from.
    edExMp3FileName->setText(Cfg().MP3Extern.FileName);
    ShowTemplates();
}

void TSetupExMp3Page::ShowTemplates()
{
    // A copy, because the setText() calls below write into Cfg().MP3Extern while the values are
    // still being read.
    const TCfgMP3Extern m = Cfg().MP3Extern;
    edExMP3ParamsMono->setText(m.MonoParams);
    edExMP3ParamsStereo->setText(m.StereoParams);
    edExMP3ParamsSongInfo->setText(m.SongInfoParams);
    edExMP3ParamsOptions->setText(m.OptionParams);
    for (QLineEdit *edit : {edExMp3FileName, edExMP3ParamsMono, edExMP3ParamsStereo, edExMP3ParamsSongInfo,
                            edExMP3ParamsOptions})
        edit->setCursorPosition(0); // the start of a long template shows
    ShowChecked(cbExMP3Visible, m.Visible);
    ShowChecked(cbExMP3AsDefault, m.Default);
}

void TSetupExMp3Page::BtnExMp3Click()
{
    const QString current = edExMp3FileName->text();
    kls::FileDialogRequest request;
    request.Caption = Text(QStringLiteral("dlgTitleSearchPathExMP3"));
    // Browsing starts beside the current program: /usr/bin/lame opens /usr/bin. With an empty edit
    // it starts in the working directory.
    request.Folder = current.isEmpty() ? QDir::currentPath() : QFileInfo(current).absolutePath();
    // Programs carry no extension here: every file is offered.
    request.FileName = QString();
    request.Filter = QStringLiteral("* (*)");
    request.Owner = this;
    // An empty result means nothing was chosen, and the old path stays. Otherwise setText() both
    // shows and stores the new one.
    const QString chosen = kls::dialogs().openFileName(request);
    if (!chosen.isEmpty())
        edExMp3FileName->setText(chosen);
}

void TSetupExMp3Page::BtnDefExMP3Click()
{
    // Read before the reset, so that a path the user has already found can be put back afterwards.
    const QString current = edExMp3FileName->text();
    ResetExternMP3Encoder(Cfg());
    // A path that names an existing file is kept and only the other settings are reset. It is
    // assigned directly because the edit already shows it: setText() with the same text would emit
    // no textChanged. Any other path gives way to the name the reset left in the configuration.
    if (!current.isEmpty() && QFileInfo(current).isFile())
        Cfg().MP3Extern.FileName = current;
    else
        edExMp3FileName->setText(Cfg().MP3Extern.FileName);
    // Must come after the reset, as it shows the templates and flags that are now in Cfg().
    ShowTemplates();
}

void TSetupExMp3Page::BtnExMP3WizardClick()
{
    // The form receives the four templates as the edits show them and has to have them before
    // exec(). Only an accepted form hands them back, and setText() then stores them through
    // textChanged. After a cancel the edits and the configuration are as before.
    auto *form = new TKlsSetupLameExeForm(&Dialog());
    form->SetLanguage(Cfg().Language);
    form->SetCmdLineMono(edExMP3ParamsMono->text());
    form->SetCmdLineStereo(edExMP3ParamsStereo->text());
    form->SetCmdLineID3(edExMP3ParamsSongInfo->text());
    form->SetCmdLineOptions(edExMP3ParamsOptions->text());
    if (form->exec() == QDialog::Accepted) {
        edExMP3ParamsMono->setText(form->CmdLineMono());
        edExMP3ParamsStereo->setText(form->CmdLineStereo());
        edExMP3ParamsSongInfo->setText(form->CmdLineID3());
        edExMP3ParamsOptions->setText(form->CmdLineOptions());
    }
    // Reached on both outcomes, so no form is left over from one click to the next.
    delete form;
}
