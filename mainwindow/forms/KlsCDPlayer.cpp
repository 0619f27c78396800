/*
 * Builds the CD control panel and keeps its buttons and two displays in step with a TCDPlayer.
 * Clicks go to the player, and the player reports back through three callbacks that release the
 * toggles and refresh the track number and time. Switching on runs from BtnOnOffClick through
 * ChooseDrive to SelectDrive, which sets the drive number before it enables the player.
 * BtnOnOffClick acts on the Down state of the power toggle, so code that calls it must set that
 * state first. FTrack is stored by the track callback and read by the position callback.
 */
#include "mainwindow/forms/KlsCDPlayer.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "mainwindow/forms/CDPlayer.h"
#include "mainwindow/forms/KlsMainGlyphs.h"
#include "mainwindow/forms/KlsCDPlayerSelect.h"
#include "mainwindow/forms/KlsReadyPictures.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>

namespace {

// A shining disc with its hole, 36 x 36.
QPixmap DiscPicture()
{
    return QPixmap::fromImage(ReadyPicture(QStringLiteral("cd-disc-36")));
}

} // namespace

// Two is the least width, not a limit: 7 and 5 give "07:05", while 125 and 5 give "125:05".
QString FormatMinSec(int Min, int Sec)
{
    return QStringLiteral("%1:%2").arg(Min, 2, 10, QLatin1Char('0')).arg(Sec, 2, 10, QLatin1Char('0'));
}

TCDPlayerForm::TCDPlayerForm(QWidget *AOwner)
    : QWidget(AOwner), Label1(new QLabel(this)), CDImage(new QLabel(this)), TimePanel(new QLabel(this)),
      TrackPanel(new QLabel(this)), FPlayer(new TCDPlayer(this))
{
    setObjectName(QStringLiteral("CDPlayerForm"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setText(QStringLiteral("CD Audio"));
    CDImage->setObjectName(QStringLiteral("CDImage"));
    CDImage->setPixmap(DiscPicture());
    for (QLabel *panel : {TimePanel, TrackPanel}) {
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setAlignment(Qt::AlignCenter);
        // A label does not fill its own background by default; without this the black Window
        // colour would not show.
        panel->setAutoFillBackground(true);
        QPalette pal = panel->palette();
        pal.setColor(QPalette::Window, Qt::black);
        pal.setColor(QPalette::WindowText, QColor(0, 230, 0));
        panel->setPalette(pal);
        QFont f = panel->font();
        f.setFamily(QStringLiteral("Monospace"));
        f.setBold(true);
        panel->setFont(f);
    }
    TimePanel->setObjectName(QStringLiteral("TimePanel"));
    TimePanel->setText(QStringLiteral("00:00"));
    TimePanel->setMinimumWidth(56);
    TrackPanel->setObjectName(QStringLiteral("TrackPanel"));
    TrackPanel->setText(QStringLiteral("00"));
    TrackPanel->setMinimumWidth(28);

    // Every button starts disabled. Power is enabled right below, Eject by SetCDEnabled, and the
    // others by SetButtonsEnabled once the player reports a track.
    auto button = [this](const char *Name, const QString &Caption, const QString &Hint) {
        auto *b = new TVclxButton(this);
        b->setObjectName(QLatin1String(Name));
        b->SetCaption(Caption);
        b->SetHint(Hint);
        b->setEnabled(false);
        b->setFixedSize(26, 22);
        return b;
    };
    BtnPrev = button("BtnPrev", QStringLiteral("|\u25C0"), QStringLiteral("#HintPrev"));
    BtnBack = button("BtnBack", QStringLiteral("\u25C0\u25C0"), QStringLiteral("#HintBack"));
    BtnForward = button("BtnForward", QStringLiteral("\u25B6\u25B6"), QStringLiteral("#HintForward"));
    BtnNext = button("BtnNext", QStringLiteral("\u25B6|"), QStringLiteral("#HintNext"));
    BtnEject = button("BtnEject", QStringLiteral("\u23CF"), QStringLiteral("#HintEject"));
    BtnStop = button("BtnStop", QStringLiteral("\u25A0"), QStringLiteral("#HintStop"));
    BtnPlay = button("BtnPlay", QStringLiteral("\u25B6"), QStringLiteral("#HintPlay"));
    BtnPause = button("BtnPause", QStringLiteral("\u2759\u2759"), QStringLiteral("#HintPause"));
    // Drawn, not a character: common fonts have no power sign, and a box in
    // its place says nothing.
    BtnOnOff = button("BtnOnOff", QString(), QStringLiteral("#HintOnOff"));
    BtnOnOff->SetGlyph(MainGlyph(TMainGlyph::Power));
    BtnOnOff->setEnabled(true);
    // Each toggle stands alone: play, pause and power do not release each other.
    BtnPlay->SetGroupIndex(1);
    BtnPause->SetGroupIndex(2);
    BtnOnOff->SetGroupIndex(3);
    for (TVclxButton *b : {BtnPlay, BtnPause, BtnOnOff})
        b->SetAllowAllUp(true);

    auto *top = new QHBoxLayout;
    top->addWidget(CDImage);
    top->addWidget(Label1);
    top->addStretch();
    top->addWidget(TrackPanel);
    top->addWidget(TimePanel);
    top->addWidget(BtnOnOff);
    auto *bottom = new QHBoxLayout;
    for (TVclxButton *b : {BtnPrev, BtnBack, BtnPlay, BtnPause, BtnStop, BtnForward, BtnNext, BtnEject})
        bottom->addWidget(b);
    bottom->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    layout->addLayout(top);
    layout->addLayout(bottom);

    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + QStringLiteral("klscdplayer.txr"));

    FPlayer->OnStop = [this](QObject *) { PlayerStop(); };
    FPlayer->OnTrackChange = [this](QObject *, int Trk) { PlayerTrackChange(Trk); };
    FPlayer->OnTrackPositionChange = [this](QObject *, int Min, int Sec) { PlayerTrackPositionChange(Min, Sec); };

    BtnOnOff->OnClick = [this](QObject *) { BtnOnOffClick(); };
    BtnPlay->OnClick = [this](QObject *) { BtnPlayClick(); };
    BtnPause->OnClick = [this](QObject *) { BtnPauseClick(); };
    BtnStop->OnClick = [this](QObject *) { BtnStopClick(); };
    BtnEject->OnClick = [this](QObject *) { BtnEjectClick(); };
    BtnPrev->OnClick = [this](QObject *) { FPlayer->PrevTrack(); };
    BtnNext->OnClick = [this](QObject *) { FPlayer->NextTrack(); };
    // Fast seek needs the press and the release apart, which OnClick does not give, and plain
    // labels have no click at all; eventFilter handles both.
    for (QWidget *w : std::initializer_list<QWidget *>{BtnBack, BtnForward, CDImage, Label1, TimePanel, TrackPanel})
        w->installEventFilter(this);

    // The dialog is modal and lives on the stack, so its choice is read before it goes out of
    // scope. TopLeft is in screen coordinates because the dialog is a window of its own.
    ChooseDrive = [](QWidget *Owner, QPoint TopLeft) {
        TCDPlayerSelectForm select(Owner);
        select.move(TopLeft);
        return select.exec() == QDialog::Accepted ? select.Choice() : -1;
    };
    StartSystemPlayer = OpenSystemCDPlayer;
}

TCDPlayerForm::~TCDPlayerForm()
{
    // The player is not deleted here and may still be alive after this body has run. With its
    // callbacks cleared, nothing it reports then can reach a form that is half gone.
    FPlayer->OnStop = nullptr;
    FPlayer->OnTrackChange = nullptr;
    FPlayer->OnTrackPositionChange = nullptr;
}

int TCDPlayerForm::CDDevNr() const { return FPlayer->DevNr(); }
void TCDPlayerForm::SetCDDevNr(int Value) { FPlayer->SetDevNr(Value); }
bool TCDPlayerForm::CDEnabled() const { return FPlayer->Enabled(); }

// The player may not take the requested state, so the buttons follow what Enabled() answers
// afterwards, not Value. Switching off also releases Play and Pause and resets both displays.
void TCDPlayerForm::SetCDEnabled(bool Value)
{
    FPlayer->SetEnabled(Value);
    BtnEject->setEnabled(FPlayer->Enabled());
    BtnOnOff->SetDown(FPlayer->Enabled());
    if (!FPlayer->Enabled()) {
        BtnPlay->SetDown(false);
        BtnPause->SetDown(false);
        TimePanel->setText(QStringLiteral("00:00"));
        TrackPanel->setText(QStringLiteral("0"));
    }
}

bool TCDPlayerForm::CDPlay() const { return FPlayer->Play(); }

// Presses Play only if the player really plays. It never releases the toggle; PlayerStop and the
// button handlers do that.
void TCDPlayerForm::SetCDPlay(bool Value)
{
    FPlayer->SetPlay(Value);
    if (FPlayer->Play())
        BtnPlay->SetDown(true);
}

void TCDPlayerForm::ResumeIfPaused()
{
    // Both toggles have to be down, since Pause can be pressed without Play and then there is
    // nothing to resume.
    if (BtnPlay->Down() && BtnPause->Down()) {
        BtnPause->SetDown(false);
        FPlayer->SetPause(false);
    }
}

// Eject and power are left out on purpose: they must stay usable when there is no track, for
// instance to open an empty drive.
void TCDPlayerForm::SetButtonsEnabled(bool Value)
{
    for (TVclxButton *b : {BtnStop, BtnPlay, BtnPause, BtnPrev, BtnBack, BtnForward, BtnNext})
        b->setEnabled(Value);
}

void TCDPlayerForm::PlayerStop()
{
    BtnPlay->SetDown(false);
    BtnPause->SetDown(false);
}

// A track number of 0 or less locks the transport buttons. At the very start of track 1 the panel
// shows how many tracks there are: a disc of 12 tracks shows 12 there, but 3 on track 3.
void TCDPlayerForm::PlayerTrackChange(int Trk)
{
    FTrack = Trk;
    SetButtonsEnabled(Trk > 0);
    if (Trk == 1 && FPlayer->TrackPosition() < 1000)
        TrackPanel->setText(QString::number(FPlayer->TrackCount()));
    else
        TrackPanel->setText(QString::number(Trk));
}

// While playing, the displays show track and position. While not playing, the start of a track
// shows a length instead: track 1 at 0:00 stands for the whole disc, with total length and track
// count, so the length of track 1 itself appears at 0:01. Later tracks show their length at 0:00,
// and any other position is shown as it is.
void TCDPlayerForm::PlayerTrackPositionChange(int Min, int Sec)
{
    if (FPlayer->Play()) {
        TimePanel->setText(FormatMinSec(Min, Sec));
        TrackPanel->setText(QString::number(FTrack));
        return;
    }
    // Splits milliseconds into minutes and seconds: 245000 gives 245000 / 60000 = 4 and 245 % 60 =
    // 5, shown as "04:05".
    auto showLength = [this](int Ms) {
        TimePanel->setText(FormatMinSec(Ms / 60000, Ms / 1000 % 60));
    };
    if (FTrack == 1 && Min == 0 && Sec == 0) {
        showLength(FPlayer->TotalLength());
        TrackPanel->setText(QString::number(FPlayer->TrackCount()));
    } else if (FTrack == 1 && Min == 0 && Sec == 1) {
        showLength(FPlayer->TrackLength(1));
        TrackPanel->setText(QString::number(FTrack));
    } else if (FTrack > 1 && Min == 0 && Sec == 0) {
        showLength(FPlayer->TrackLength(FTrack));
        TrackPanel->setText(QString::number(FTrack));
    } else {
        TimePanel->setText(FormatMinSec(Min, Sec));
    }
}

// Expects the toggle to be in its new state already: up means switch off, down means ask for a
// drive.
void TCDPlayerForm::BtnOnOffClick()
{
    if (!BtnOnOff->Down()) {
        SetCDEnabled(false);
        if (OnCDEnabled)
            OnCDEnabled(this, false);
        return;
    }
    // With no ChooseDrive set the answer is -1, the same as Cancel, and the toggle comes up again.
    const int choice = ChooseDrive ? ChooseDrive(this, BtnOnOff->mapToGlobal(BtnOnOff->rect().bottomLeft())) : -1;
    if (choice < 0) {
        BtnOnOff->SetDown(false);
        return;
    }
    SelectDrive(choice);
    // Read back, because the drive may have failed to open or the system's player may have been
    // chosen; playing starts only if the player is enabled.
    BtnOnOff->SetDown(CDEnabled());
    SetCDPlay(CDEnabled());
}

// Numbers below 100 are drive indexes. Negative ones must be held back by the caller, as
// BtnOnOffClick does, since they would be passed on as a device number. OnCDEnabled is told only
// when enabling succeeded.
void TCDPlayerForm::SelectDrive(int Choice)
{
    if (Choice < TCDPlayerSelectForm::SystemPlayerChoice) {
        SetCDDevNr(Choice);
        SetCDEnabled(true);
        BtnOnOff->SetDown(CDEnabled());
        if (CDEnabled()) {
            BtnOnOff->setProperty("Tag", 1);
            if (OnCDEnabled)
                OnCDEnabled(this, true);
        }
        return;
    }
    if (StartSystemPlayer)
        StartSystemPlayer();
}

// The toggle's Down state is the wish passed on, so a second click on Play sends false and ends
// playing.
void TCDPlayerForm::BtnPlayClick() { FPlayer->SetPlay(BtnPlay->Down()); }

void TCDPlayerForm::BtnPauseClick() { FPlayer->SetPause(BtnPause->Down()); }

void TCDPlayerForm::BtnStopClick()
{
    // Has to be read before SetPlay(false), which would make the answer useless for the test
    // below.
    const bool wasPlaying = FPlayer->Play();
    FPlayer->SetPlay(false);
    FPlayer->SetPause(false);
    BtnPlay->SetDown(false);
    BtnPause->SetDown(false);
    // Stop works in two steps: while track 5 plays, the first click returns to the start of track
    // 5; a second click, now at position 0 and not playing, goes to track 1.
    if (!wasPlaying && FPlayer->TrackPosition() == 0 && FPlayer->Track() > 1)
        FPlayer->SetTrack(1);
    FPlayer->SetTrackPosition(0);
}

void TCDPlayerForm::BtnEjectClick()
{
    BtnPlay->SetDown(false);
    BtnPause->SetDown(false);
    FPlayer->SetEject(!FPlayer->Eject());
}

bool TCDPlayerForm::eventFilter(QObject *Watched, QEvent *Event)
{
    const bool press = Event->type() == QEvent::MouseButtonPress;
    const bool release = Event->type() == QEvent::MouseButtonRelease;
    // A disabled Back or Forward button must not start a seek, so its state is checked here and
    // not left to the button.
    if ((Watched == BtnBack || Watched == BtnForward) && static_cast<QWidget *>(Watched)->isEnabled()) {
        if (press)
            FPlayer->StartFastSeek(Watched == BtnForward ? 1 : -1);
        else if (release)
            FPlayer->StopFastSeek();
    } else if (release && Watched == CDImage) {
        // Flips the toggle by hand before the call, as BtnOnOffClick reads it to tell on from off.
        // The disc picture thus switches both ways.
        BtnOnOff->SetDown(!BtnOnOff->Down());
        BtnOnOffClick();
    } else if (release && (Watched == Label1 || Watched == TimePanel || Watched == TrackPanel) && !CDEnabled()) {
        // The text labels only switch on; while the player is enabled a click on them does
        // nothing, so nobody stops the CD by touching the time.
        BtnOnOff->SetDown(true);
        BtnOnOffClick();
    }
    // Events are watched, not swallowed: the buttons still need them to draw themselves pressed.
    return QWidget::eventFilter(Watched, Event);
}

bool OpenSystemCDPlayer()
{
    // True means that xdg-open was launched; it does not tell whether a player then opened the
    // disc.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QStringLiteral("cdda://")});
}
