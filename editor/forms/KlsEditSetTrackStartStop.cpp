/*
 * Asks whether to move a track boundary or split the track, and returns the answer as a number.
 * Ask runs the whole course: it builds the form, sets the texts for a start or a stop, preselects
 * the move option, stores the wanted position and runs the dialog modally. The position is applied
 * in showEvent, because the window's size is needed to keep it on the screen.
 */
#include "editor/forms/KlsEditSetTrackStartStop.h"

#include "editor/forms/EditorFormHelpers.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/KlsWorkArea.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

TKlsEditSetTrackStartStopForm::TKlsEditSetTrackStartStopForm(QWidget *Owner)
    : QDialog(Owner, Qt::Tool)
{
    setObjectName(QStringLiteral("KlsEditSetTrackStartStopForm"));
    setWindowTitle(QStringLiteral("#capSetTrackStart"));
    auto *column = new QVBoxLayout(this);
    RadioButton1 = new QRadioButton(QStringLiteral("#rbMoveExistingTrackStart"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(QStringLiteral("#rbSplitExistingTrack"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    column->addWidget(RadioButton1);
    column->addWidget(RadioButton2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnOk = editorform::makeModalButton(this, "BtnOk", mrOk);
    BtnOk->SetDefault(true);
    BtnCancel = editorform::makeModalButton(this, "BtnCancel", mrCancel);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    column->addLayout(buttons);

    // Must exist before SetupForStart or SetupForStop, which fetch their texts from it.
    Texts = new TTxtRscAdapter(this);
    Texts->SetLanguage(GetProgramLanguage());
    Texts->SetFileName(ProgramFolder() + QStringLiteral("klseditsettrackstartstop.txr"));
}

void TKlsEditSetTrackStartStopForm::SetupForStart()
{
    setWindowTitle(Texts->GetText(QStringLiteral("capSetTrackStart")));
    RadioButton1->setText(Texts->GetText(QStringLiteral("rbMoveExistingTrackStart")));
    RadioButton2->setText(Texts->GetText(QStringLiteral("rbSplitExistingTrack")));
}

void TKlsEditSetTrackStartStopForm::SetupForStop()
{
    setWindowTitle(Texts->GetText(QStringLiteral("capSetTrackStop")));
    RadioButton1->setText(Texts->GetText(QStringLiteral("rbMoveExistingTrackStop")));
    RadioButton2->setText(Texts->GetText(QStringLiteral("rbSplitExistingTrack")));
}

void TKlsEditSetTrackStartStopForm::SetChoice(int Value)
{
    // Out-of-range values become the nearest choice: 5 checks the split option, -7 checks neither.
    Value = std::clamp(Value, -1, 1);
    // Unchecking both needs the pair's exclusiveness off for a moment.
    for (QRadioButton *b : {RadioButton1, RadioButton2}) {
        b->setAutoExclusive(false);
        b->setChecked(false);
    }
    if (Value == 0)
        RadioButton1->setChecked(true);
    else if (Value == 1)
        RadioButton2->setChecked(true);
    // Turned back on only after the new choice is set, so that from here on a click on one button
    // unchecks the other.
    for (QRadioButton *b : {RadioButton1, RadioButton2})
        b->setAutoExclusive(true);
}

int TKlsEditSetTrackStartStopForm::GetChoice() const
{
    if (RadioButton1->isChecked())
        return 0;
    if (RadioButton2->isChecked())
        return 1;
    return -1;
}

void TKlsEditSetTrackStartStopForm::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (!FPlace)
        return;
    // Cleared at once, so a later show of the same form leaves the window where the user put it.
    FPlace = false;
    // Null when the point lies on no screen; the primary screen then sets the limits. Without any
    // screen the point is used unchanged.
    const QScreen *screen = QGuiApplication::screenAt(FPlaceAt);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QPoint at = FPlaceAt;
    if (screen) {
        // Kept inside the screen, frame and all.
        at = KeptInside(at, frameGeometry().size(), screen->availableGeometry());
    }
    move(at);
}

int TKlsEditSetTrackStartStopForm::Ask(QWidget *Owner, bool ForStart, const QPoint &ScreenPoint)
{
    TKlsEditSetTrackStartStopForm form(Owner);
    if (ForStart)
        form.SetupForStart();
    else
        form.SetupForStop();
    form.SetChoice(0);
    // Both fields must be set before exec, which shows the window and so triggers the placing in
    // showEvent.
    form.FPlaceAt = ScreenPoint;
    form.FPlace = true;
    // Any result other than mrOk counts as no answer, whichever option is checked at that moment.
    return form.exec() == mrOk ? form.GetChoice() : -1;
}
