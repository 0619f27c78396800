/*
 * Builds a modal question with an icon, three texts and three buttons, and places it over its main
 * window when shown. The constructor gives the labels and buttons "#" keys as captions, then sets
 * up a text adapter with the program's language and the text file. Each button carries its own
 * modal result, by which the caller tells the answers apart.
 */
#include "editor/forms/AskSaveDialog.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

TAskSaveDialog::TAskSaveDialog(QWidget *MainForm)
    : QDialog(MainForm)
{
    setObjectName(QStringLiteral("AskSaveDialog"));
    setWindowTitle(QStringLiteral("#Note"));
    auto *column = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    Image->setAlignment(Qt::AlignTop);
    top->addWidget(Image);
    auto *texts = new QVBoxLayout;
    // Name becomes the object name and Key the caption, so "NoteLabel" shows the key "#Note".
    // Widgets are children of the dialog, which deletes them.
    auto label = [this, texts](const char *Name, const char *Key) {
        auto *l = new QLabel(QLatin1Char('#') + QLatin1String(Key), this);
        l->setObjectName(QLatin1String(Name));
        l->setWordWrap(true);
        texts->addWidget(l);
        return l;
    };
    NoteLabel = label("NoteLabel", "Note");
    QFont bold = NoteLabel->font();
    bold.setBold(true);
    NoteLabel->setFont(bold);
    HintLabel = label("HintLabel", "HintThatSelectedRegion");
    QueryLabel = label("QueryLabel", "QueryWhatDoYouWantToDo");
    top->addLayout(texts, 1);
    column->addLayout(top);

    auto *buttons = new QHBoxLayout;
    auto button = [this, buttons](const char *Name, const char *Key, int Result) {
        auto *b = new TVclxButton(this);
        b->setObjectName(QLatin1String(Name));
        b->SetCaption(QLatin1Char('#') + QLatin1String(Key));
        b->SetModalResult(Result);
        b->setMinimumSize(150, 26);
        buttons->addWidget(b);
        return b;
    };
    buttons->addStretch(1);
    BtnAll = button("BtnAll", "BtnSaveAllSamples", mrOk);
    BtnRegion = button("BtnRegion", "BtnSaveRegion", mrYes);
    Button3 = button("Button3", "Cancel", mrCancel);
    column->addLayout(buttons);
    // The fixed width makes the long texts wrap, so only the height depends on the language.
    setFixedWidth(520);

    Texts = new TTxtRscAdapter(this);
    Texts->SetLanguage(GetProgramLanguage());
    Texts->SetFileName(ProgramFolder() + QStringLiteral("klsgeneral.txr"));
}

void TAskSaveDialog::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // A spontaneous show comes from the window system, such as restoring a minimised window; the
    // dialog then stays where the user moved it.
    if (Event->spontaneous())
        return;
    // Sized first, because centring uses the dialog's own rect. A 520 x 200 dialog over a centre
    // at (900, 500) moves to (641, 401).
    adjustSize();
    if (QWidget *main = parentWidget())
        move(main->mapToGlobal(main->rect().center()) - rect().center());
}
