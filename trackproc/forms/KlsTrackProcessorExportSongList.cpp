/*
 * Lets the user choose the song list that tracks go into, either a section of the song-list file
 * or a newly typed name. The constructor builds and connects the controls, and FormCreate then
 * fills the list box. A click on a line or a new name sets ListName and NewList, which hold the
 * choice once the dialog is accepted. The file itself is only read here, and the add or replace
 * choice simply stays in the two radio buttons.
 */
#include "trackproc/forms/KlsTrackProcessorExportSongList.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

TTrackProcessorExportSongListForm::TTrackProcessorExportSongListForm(QWidget *MainForm)
    : QDialog(MainForm)
{
    setObjectName(QStringLiteral("TTrackProcessorExportSongListForm"));
    setWindowTitle(QStringLiteral("#Caption"));
    auto *column = new QVBoxLayout(this);
    SongListLabel = new QLabel(QStringLiteral("#SongList"), this);
    SongListLabel->setObjectName(QStringLiteral("SongListLabel"));
    column->addWidget(SongListLabel);
    auto *middle = new QHBoxLayout;
    ListBox = new QListWidget(this);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    ListBox->setSortingEnabled(true);
    middle->addWidget(ListBox, 1);
    auto *side = new QVBoxLayout;
    BtnNew = new QPushButton(QStringLiteral("#New"), this);
    BtnNew->setObjectName(QStringLiteral("BtnNew"));
    side->addWidget(BtnNew);
    side->addStretch(1);
    middle->addLayout(side);
    column->addLayout(middle, 1);
    rbAdd = new QRadioButton(QStringLiteral("#rbAdd"), this);
    rbAdd->setObjectName(QStringLiteral("rbAdd"));
    rbAdd->setChecked(true);
    rbReplace = new QRadioButton(QStringLiteral("#rbReplace"), this);
    rbReplace->setObjectName(QStringLiteral("rbReplace"));
    column->addWidget(rbAdd);
    column->addWidget(rbReplace);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    BtnOk = new QPushButton(QStringLiteral("#Ok"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("#Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    bottom->addWidget(BtnOk);
    bottom->addWidget(BtnCancel);
    column->addLayout(bottom);
    resize(420, 340);

    connect(ListBox, &QListWidget::itemClicked, this, [this] { ListBoxClick(); });
    connect(ListBox, &QListWidget::itemDoubleClicked, this, [this] { ListBoxDblClick(); });
    connect(BtnNew, &QPushButton::clicked, this, [this] { BtnNewClick(); });
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Must come last: it adds lines to ListBox and disables BtnOk, so both have to exist by now.
    FormCreate();
}

void TTrackProcessorExportSongListForm::FormCreate()
{
    FTexts = new TTxtRscAdapter(this);
    FTexts->SetLanguage(GetProgramLanguage());
    FTexts->SetFileName(ProgramFolder() + QStringLiteral("klstrackprocessorexportsonglist.txr"));
    TIniFile lists(CfgListFileName());
    QStringList sections;
    lists.ReadSections(sections);
    // Each section name is offered as a list, except SelectedList, which is skipped in any letter
    // case.
    for (const QString &name : sections)
        if (name.compare(QLatin1String("SelectedList"), Qt::CaseInsensitive) != 0)
            ListBox->addItem(name);
    // ListName is still empty, so OK stays off until ListBoxClick has stored a name.
    BtnOk->setEnabled(false);
}

void TTrackProcessorExportSongListForm::ListBoxClick()
{
    if (!ListBox->currentItem())
        return;
    BtnOk->setEnabled(true);
    ListName = ListBox->currentItem()->text();
    NewList = false;
}

// Qt reports the first click of a double click before the double click itself, so ListBoxClick has
// already stored the name.
void TTrackProcessorExportSongListForm::ListBoxDblClick()
{
    accept();
}

void TTrackProcessorExportSongListForm::BtnNewClick()
{
    const std::optional<QString> answer =
        kls::dialogs().inputText(Text("CaptionNewList"),
                                 Text("Name"), QString(), this);
    if (!answer)
        return;
    // Square brackets delimit section headers in an ini file and cannot stay in a name. The second
    // trim removes blanks the brackets were hiding: " [ Rock ] " becomes "[ Rock ]", then " Rock
    // ", then "Rock".
    QString name = answer->trimmed();
    name.remove(QLatin1Char('['));
    name.remove(QLatin1Char(']'));
    name = name.trimmed();
    if (name.isEmpty())
        return;
    for (int i = 0; i < ListBox->count(); ++i) {
        // A list is an ini section: "rock" is the list "Rock".
        if (ListBox->item(i)->text().compare(name, Qt::CaseInsensitive) == 0) {
            kls::messageBox(name + QStringLiteral("\n\n") +
                                Text("ErrNameAlreadyExist"),
                            windowTitle(), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
            return;
        }
    }
    ListName = name;
    NewList = true;
    accept();
}

void TTrackProcessorExportSongListForm::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Spontaneous show events come from the window system, for example after minimizing; centring
    // again then would undo a move by the user.
    if (Event->spontaneous())
        return;
    // With the parent's area of 800 by 600 starting at 100,100 and this dialog at 420 by 340, the
    // corner goes to 100+399-209 = 290 and 100+299-169 = 230.
    if (QWidget *main = parentWidget())
        move(main->mapToGlobal(main->rect().center()) - rect().center());
}

QString TTrackProcessorExportSongListForm::Text(const char *Key) const
{
    return FTexts->GetText(QLatin1String(Key));
}
