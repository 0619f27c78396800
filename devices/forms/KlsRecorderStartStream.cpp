/*
 * Asks for the address of a stream to record and leaves the recording itself to the caller. The
 * caller sets the address before showing the dialog, because showEvent picks the first focus from
 * the field's text, and reads FileName() after the dialog was accepted. Start accepts without
 * looking at the field, so an accepted dialog can still return an empty address.
 */
#include "devices/forms/KlsRecorderStartStream.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TKlsRecorderStartStreamForm::TKlsRecorderStartStreamForm(QWidget *Owner)
    : QDialog(Owner), lblFileName(new QLabel(this)), edFileName(new QLineEdit(this)), BtnStart(new TVclxButton(this)),
      BtnCancel(new TVclxButton(this)), BtnHelp(new TVclxButton(this))
{
    setObjectName(QStringLiteral("KlsRecorderStartStreamForm"));
    setWindowTitle(QStringLiteral("#Caption"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    lblFileName->setText(QStringLiteral("#URL"));
    // The buddy lets a shortcut letter in the label's text move the focus to the address field.
    lblFileName->setBuddy(edFileName);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    BtnStart->setObjectName(QStringLiteral("BtnStart"));
    BtnStart->SetCaption(QStringLiteral("#BtnStart"));
    BtnStart->SetDefault(true);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->SetCaption(QStringLiteral("#Cancel"));
    BtnCancel->SetCancel(true);
    BtnHelp->setObjectName(QStringLiteral("BtnHelp"));
    BtnHelp->SetCaption(QStringLiteral("#Help"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnHelp);
    buttons->addStretch();
    buttons->addWidget(BtnStart);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblFileName);
    layout->addWidget(edFileName);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + QStringLiteral("klsrecorderstartstream.txr"));

    BtnStart->OnClick = [this](QObject *) { accept(); };
    BtnCancel->OnClick = [this](QObject *) { reject(); };
    BtnHelp->OnClick = [this](QObject *) { BtnHelpClick(); };
}

QString TKlsRecorderStartStreamForm::FileName() const
{
    return edFileName->text().trimmed();
}

// Trimming here also matters to showEvent: a value of blanks alone is stored as empty text, so the
// dialog opens with the focus in the field and not on the start button.
void TKlsRecorderStartStreamForm::SetFileName(const QString &Value)
{
    edFileName->setText(Value.trimmed());
}

void TKlsRecorderStartStreamForm::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // With an address at hand one key starts; otherwise the address comes first.
    if (edFileName->text().isEmpty())
        edFileName->setFocus();
    else
        BtnStart->setFocus();
}

// The key events are posted, not sent, so they are delivered once the click handler has returned
// to the event loop. The event queue takes ownership of them, which is why they are created with
// new and not deleted here.
void TKlsRecorderStartStreamForm::BtnHelpClick()
{
    // The application's help key handling opens the page.
    QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier));
    // Posted second so that the release follows its press, as with a real key.
    QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier));
}
