/*
 * Lets the user place a second sound in a document, either inserted with fades at both ends or
 * laid over it, and shows the result as a scaled diagram. The typed position, the two gaps and the
 * dragged bar all end in FInsPosition and the gap fields, from which Relayout computes the total
 * length, the bars and the error state. Changes made during a preview go through Restart, which
 * stops it and starts it again after a pause by means of single-shot timers. The dialog does no
 * audio work itself: it raises OnStartPreview and OnStopPreview and offers the chosen values
 * through getters. Buffer sizes and frequency must be set before the diagram and the time
 * conversions mean anything.
 */
#include "editor/forms/WavEditorDlgInsOvl.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsStrLib.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString Section = QStringLiteral("EditorDlgInsOvl");
// Used on the left and on the right, which is why 16 is taken off the diagram width elsewhere.
constexpr int Margin = 8;        // of the bars inside the diagram
constexpr int TypedDelay = 1000; // restart after a typed value
constexpr int ClickDelay = 110;  // restart after a click, drag or toggle

// A null Caption shows the object name behind a '#', as in "#lblTopGap"; a caption that is passed
// in is used as it stands.
QLabel *label(QWidget *Parent, const char *Name, const QString &Caption = QString())
{
    auto *l = new QLabel(Caption.isNull() ? QLatin1Char('#') + QLatin1String(Name) : Caption, Parent);
    l->setObjectName(QLatin1String(Name));
    return l;
}

QCheckBox *check(QWidget *Parent, const char *Name)
{
    auto *c = new QCheckBox(QLatin1Char('#') + QLatin1String(Name), Parent);
    c->setObjectName(QLatin1String(Name));
    return c;
}

QRadioButton *radio(QWidget *Parent, const char *Name)
{
    auto *r = new QRadioButton(QLatin1Char('#') + QLatin1String(Name), Parent);
    r->setObjectName(QLatin1String(Name));
    return r;
}

// The same field holds milliseconds or samples depending on FSampleMode, so the range is the full
// positive int and has no meaning in time by itself.
TVclxSpinEdit *gapSpin(QWidget *Parent, const char *Name)
{
    auto *s = new TVclxSpinEdit(Parent);
    s->setObjectName(QLatin1String(Name));
    s->SetMinValue(0);
    s->SetMaxValue(2147483647);
    s->SetIncrement(100);
    s->SetValue(1000);
    s->setFixedWidth(90);
    return s;
}

QFrame *bar(QWidget *Parent, const char *Name, const QColor &Colour)
{
    auto *f = new QFrame(Parent);
    f->setObjectName(QLatin1String(Name));
    f->setFrameShape(QFrame::Box);
    // Without this the palette colour set below would not be painted behind the frame.
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, Colour);
    f->setPalette(p);
    return f;
}

} // namespace

// The order matters: ReadSettings fills widgets made by BuildForm and asks Text for unit names, so
// the text adapter must exist before it. ApplyMode comes last and sets the captions for the mode.
TWavEditorDlgInsOvl::TWavEditorDlgInsOvl(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("WavEditorDlgInsOvl"));
    BuildForm();
    FTexts = new TTxtRscAdapter(this);
    FTexts->SetLanguage(GetProgramLanguage());
    FTexts->SetFileName(ProgramFolder() + QStringLiteral("klseditordlginsovl.txr"));
    ReadSettings();
    SetOverlayVolumeMode(FOverlayVolumeMode);
    ApplyMode();
}

TWavEditorDlgInsOvl::~TWavEditorDlgInsOvl() = default;

// Returns the key itself while no text adapter exists, which covers calls made during
// construction.
QString TWavEditorDlgInsOvl::Text(const QString &Key) const
{
    return FTexts ? FTexts->GetText(Key) : Key;
}

void TWavEditorDlgInsOvl::BuildForm()
{
    auto *column = new QVBoxLayout(this);

    // A panel of its own separates the insert and overlay radio buttons from the mix and crossfade
    // pair in ParamPanel. Radio buttons under one parent exclude each other, so a shared parent
    // would allow one choice out of four.
    ModePanel = new QWidget(this);
    ModePanel->setObjectName(QStringLiteral("ModePanel"));
    auto *mode = new QHBoxLayout(ModePanel);
    mode->setContentsMargins(0, 0, 0, 0);
    rbInsertFadeData = radio(ModePanel, "rbInsertFadeData");
    rbOverlayFadeData = radio(ModePanel, "rbOverlayFadeData");
    mode->addWidget(rbInsertFadeData);
    mode->addWidget(rbOverlayFadeData);
    mode->addStretch(1);
    column->addWidget(ModePanel);

    ParamPanel = new QWidget(this);
    ParamPanel->setObjectName(QStringLiteral("ParamPanel"));
    auto *grid = new QGridLayout(ParamPanel);
    grid->setContentsMargins(0, 0, 0, 0);
    lblPos = label(ParamPanel, "lblPos", QString(QStringLiteral("")));
    edPos = new QLineEdit(ParamPanel);
    edPos->setObjectName(QStringLiteral("edPos"));
    edPos->setMaxLength(10);
    edPos->setFixedWidth(90);
    lblPosUnit = label(ParamPanel, "lblPosUnit", QString(QStringLiteral("")));
    lblTopGap = label(ParamPanel, "lblTopGap");
    sedTopGap = gapSpin(ParamPanel, "sedTopGap");
    lblTopGapUnit = label(ParamPanel, "lblTopGapUnit", QString(QStringLiteral("")));
    lblEndGap = label(ParamPanel, "lblEndGap");
    sedEndGap = gapSpin(ParamPanel, "sedEndGap");
    lblEndGapUnit = label(ParamPanel, "lblEndGapUnit", QString(QStringLiteral("")));
    cbFadeLog = check(ParamPanel, "cbFadeLog");
    lblOverlayVolume = label(ParamPanel, "lblOverlayVolume");
    sedOverlayVolume = new TVclxSpinEdit(ParamPanel);
    sedOverlayVolume->setObjectName(QStringLiteral("sedOverlayVolume"));
    sedOverlayVolume->setFixedWidth(60);
    lblOverlayVolumeUnit = label(ParamPanel, "lblOverlayVolumeUnit", QString(QStringLiteral("")));
    cbOverlayFileMakeLonger = check(ParamPanel, "cbOverlayFileMakeLonger");
    rbOverlayMix = radio(ParamPanel, "rbOverlayMix");
    rbOverlayCrossFade = radio(ParamPanel, "rbOverlayCrossFade");
    cbMixLeftChannel = check(ParamPanel, "cbMixLeftChannel");
    cbMixRightChannel = check(ParamPanel, "cbMixRightChannel");
    cbMixStereoToMonoChannel = check(ParamPanel, "cbMixStereoToMonoChannel");
    grid->addWidget(lblPos, 0, 0);
    grid->addWidget(edPos, 0, 1);
    grid->addWidget(lblPosUnit, 0, 2);
    grid->addWidget(lblTopGap, 1, 0);
    grid->addWidget(sedTopGap, 1, 1);
    grid->addWidget(lblTopGapUnit, 1, 2);
    grid->addWidget(lblEndGap, 2, 0);
    grid->addWidget(sedEndGap, 2, 1);
    grid->addWidget(lblEndGapUnit, 2, 2);
    grid->addWidget(cbFadeLog, 3, 0, 1, 3);
    grid->addWidget(lblOverlayVolume, 0, 4);
    grid->addWidget(sedOverlayVolume, 0, 5);
    grid->addWidget(lblOverlayVolumeUnit, 0, 6);
    grid->addWidget(rbOverlayMix, 1, 4, 1, 3);
    grid->addWidget(rbOverlayCrossFade, 2, 4, 1, 3);
    grid->addWidget(cbOverlayFileMakeLonger, 3, 4, 1, 3);
    grid->addWidget(cbMixLeftChannel, 0, 7);
    grid->addWidget(cbMixRightChannel, 1, 7);
    grid->addWidget(cbMixStereoToMonoChannel, 2, 7);
    grid->setColumnMinimumWidth(3, 16);
    grid->setColumnStretch(8, 1);
    column->addWidget(ParamPanel);

    // The children of this frame have no layout; Relayout and PlaceNeedle set their geometry. The
    // fixed height holds three rows of bars, which end at 74, and the position label at the bottom
    // edge.
    GraphPanel = new QFrame(this);
    GraphPanel->setObjectName(QStringLiteral("GraphPanel"));
    static_cast<QFrame *>(GraphPanel)->setFrameShape(QFrame::StyledPanel);
    GraphPanel->setFixedHeight(96);
    GraphPanel->setMinimumWidth(480);
    TopPanel = bar(GraphPanel, "TopPanel", QColor(120, 170, 230));
    InsPanel = bar(GraphPanel, "InsPanel", QColor(130, 210, 130));
    OvlTopPanel1 = bar(GraphPanel, "OvlTopPanel1", QColor(230, 210, 110));
    OvlTopPanel2 = bar(GraphPanel, "OvlTopPanel2", QColor(230, 210, 110));
    EndPanel = bar(GraphPanel, "EndPanel", QColor(120, 170, 230));
    TopLabel = label(TopPanel, "TopLabel", QString(QStringLiteral("")));
    // Above the fade zones, which cover the insertion bar's ends.
    InsLabel = label(GraphPanel, "InsLabel", QString(QStringLiteral("")));
    EndLabel = label(EndPanel, "EndLabel", QString(QStringLiteral("")));
    for (QLabel *l : {TopLabel, EndLabel})
        l->move(4, 1);
    PreviewNeedlePanel = bar(GraphPanel, "PreviewNeedlePanel", Qt::red);
    PreviewNeedlePanel->setFrameShape(QFrame::NoFrame);
    PreviewPosLabel = label(GraphPanel, "PreviewPosLabel", QString(QStringLiteral("")));
    // Mouse events arrive at the child under the pointer, so the bars and labels are watched as
    // well as the frame itself.
    for (QWidget *w : std::initializer_list<QWidget *>{GraphPanel, TopPanel, InsPanel, OvlTopPanel1, OvlTopPanel2,
                                                       EndPanel, TopLabel, InsLabel, EndLabel, PreviewPosLabel})
        w->installEventFilter(this);
    column->addWidget(GraphPanel);

    lblError = label(this, "lblError", QStringLiteral("#ErrInsertGapTooLarge"));
    lblError->setStyleSheet(QStringLiteral("color: red"));
    lblError->hide();
    column->addWidget(lblError);

    auto *buttons = new QHBoxLayout;
    BtnPreview = new QPushButton(QStringLiteral("#BtnPreview"), this);
    BtnPreview->setObjectName(QStringLiteral("BtnPreview"));
    BtnPreview->setCheckable(true);
    BtnOk = new QPushButton(this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("#BtnCancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(BtnPreview);
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    column->addLayout(buttons);

    // All three timers are single-shot and belong to the dialog, so none can fire after it is
    // gone.
    auto timer = [this](const char *Name, int Interval) {
        auto *t = new QTimer(this);
        t->setObjectName(QLatin1String(Name));
        t->setSingleShot(true);
        t->setInterval(Interval);
        return t;
    };
    StartPreviewTimer = timer("StartPreviewTimer", 55);
    StopPreviewTimer = timer("StopPreviewTimer", 55);
    StartPreviewExTimer = timer("StartPreviewExTimer", ClickDelay);

    // clicked is raised by the user, not by setChecked, so SetOverlayMode can set the buttons
    // without calling itself again.
    connect(rbInsertFadeData, &QRadioButton::clicked, this, [this] { SetOverlayMode(false); });
    connect(rbOverlayFadeData, &QRadioButton::clicked, this, [this] { SetOverlayMode(true); });
    // textEdited reports typing alone; text written by ShowPosition does not come back here as a
    // user change.
    connect(edPos, &QLineEdit::textEdited, this, [this] { edPosChange(); });
    sedTopGap->OnChange = [this](QObject *) { GapChange(true); };
    sedEndGap->OnChange = [this](QObject *) { GapChange(false); };
    sedOverlayVolume->OnChange = [this](QObject *) {
        // Set while the program itself fills the field, so that loading settings or changing the
        // unit does not count as an edit or restart a preview.
        if (FGuard)
            return;
        SpinEditGetAmplitude(sedOverlayVolume, FOverlayVolumeMode);
        Restart(TypedDelay);
    };
    // Changing between mix and crossfade toggles two buttons and runs this twice. The second
    // Restart merely sets the waiting timer again.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{cbFadeLog, cbOverlayFileMakeLonger, rbOverlayMix,
                                                                       rbOverlayCrossFade})
        connect(b, &QAbstractButton::toggled, this, [this] {
            if (FGuard)
                return;
            Relayout();
            Restart(ClickDelay);
        });
    connect(BtnPreview, &QPushButton::clicked, this, [this] { BtnPreviewClick(); });
    connect(BtnOk, &QPushButton::clicked, this, [this] { accept(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    // The flag is set before the event, so a StopPreview called from inside the handler already
    // finds a running preview.
    connect(StartPreviewTimer, &QTimer::timeout, this, [this] {
        FPreviewRunning = true;
        if (OnStartPreview)
            OnStartPreview(this);
    });
    connect(StopPreviewTimer, &QTimer::timeout, this, [this] {
        FPreviewRunning = false;
        if (OnStopPreview)
            OnStopPreview(this);
        // The button stays off while a restart is waiting or the gaps do not fit; in the first
        // case StartPreviewExTimer turns it on again.
        BtnPreview->setEnabled(!StartPreviewExTimer->isActive() && !lblError->isVisible());
    });
    // Restart had released the button, so it is pressed again here along with the locks
    // BtnPreviewClick would apply; setChecked does not raise clicked. The needle returns to the
    // frame saved in Tag, because it may have been moved since Restart ran.
    connect(StartPreviewExTimer, &QTimer::timeout, this, [this] {
        BtnPreview->setEnabled(true);
        BtnPreview->setChecked(true);
        SetPreviewNeedle(StartPreviewExTimer->property("Tag").toInt());
        ParamPanel->setEnabled(false);
        ModePanel->setEnabled(false);
        BtnOk->setEnabled(false);
        FPreviewRunning = true;
        if (OnStartPreview)
            OnStartPreview(this);
    });
}

// ---- settings

void TWavEditorDlgInsOvl::ReadSettings()
{
    const QString ini = CfgIniFileName();
    // Holds back the change handlers while the stored values go in; they would otherwise lay out
    // the diagram with half-loaded settings.
    FGuard = true;
    cbFadeLog->setChecked(ReadIniFileBool(ini, Section, QStringLiteral("FadeLog"), true));
    cbOverlayFileMakeLonger->setChecked(ReadIniFileBool(ini, Section, QStringLiteral("MakeLonger"), true));
    // A negative number in the settings file becomes 0.
    sedTopGap->SetValue(std::max(0, ReadIniFileInteger(ini, Section, QStringLiteral("FadeInTime"), 1000)));
    sedEndGap->SetValue(std::max(0, ReadIniFileInteger(ini, Section, QStringLiteral("FadeOutTime"), 1000)));
    // The volume is kept as an amplitude from 0 to 32767 in the Tag, and the field shows it in the
    // chosen unit. A stored 40000 is cut to 32767.
    sedOverlayVolume->setProperty(
        "Tag", std::clamp(ReadIniFileInteger(ini, Section, QStringLiteral("OverlayVolume"), 32767), 0, 32767));
    SpinEditSetAmplitude(sedOverlayVolume, FOverlayVolumeMode, -1);
    (ReadIniFileBool(ini, Section, QStringLiteral("OverlayCrossFade"), false) ? rbOverlayCrossFade : rbOverlayMix)
        ->setChecked(true);
    cbMixLeftChannel->setChecked(ReadIniFileBool(ini, Section, QStringLiteral("OverlayLeft"), true));
    cbMixRightChannel->setChecked(ReadIniFileBool(ini, Section, QStringLiteral("OverlayRight"), true));
    cbMixStereoToMonoChannel->setChecked(ReadIniFileBool(ini, Section, QStringLiteral("OverlayMono"), false));
    FGuard = false;
    SetSampleMode(false);
    lblTopGapUnit->setText(Text(QStringLiteral("Milliseconds")));
    lblEndGapUnit->setText(Text(QStringLiteral("Milliseconds")));
    lblPosUnit->setText(Text(QStringLiteral("Time")));
}

// Runs each time the dialog ends, including on Cancel, so the choices are remembered even when
// nothing is carried out.
void TWavEditorDlgInsOvl::WriteSettings()
{
    const QString ini = CfgIniFileName();
    WriteIniFileBool(ini, Section, QStringLiteral("FadeLog"), cbFadeLog->isChecked());
    WriteIniFileBool(ini, Section, QStringLiteral("MakeLonger"), cbOverlayFileMakeLonger->isChecked());
    WriteIniFileInteger(ini, Section, QStringLiteral("FadeInTime"), sedTopGap->Value());
    WriteIniFileInteger(ini, Section, QStringLiteral("FadeOutTime"), sedEndGap->Value());
    WriteIniFileInteger(ini, Section, QStringLiteral("OverlayVolume"), OverlayVolume());
    WriteIniFileBool(ini, Section, QStringLiteral("OverlayCrossFade"), rbOverlayCrossFade->isChecked());
    WriteIniFileBool(ini, Section, QStringLiteral("OverlayLeft"), cbMixLeftChannel->isChecked());
    WriteIniFileBool(ini, Section, QStringLiteral("OverlayRight"), cbMixRightChannel->isChecked());
    WriteIniFileBool(ini, Section, QStringLiteral("OverlayMono"), cbMixStereoToMonoChannel->isChecked());
}

// ---- properties

void TWavEditorDlgInsOvl::SetFrequency(int Value)
{
    FFrequency = Value;
    ShowPosition();
}

void TWavEditorDlgInsOvl::SetWavTitle(const QString &Value)
{
    FWavTitle = Value;
    TopLabel->setText(Value);
    EndLabel->setText(Value);
}

void TWavEditorDlgInsOvl::SetInsTitle(const QString &Value)
{
    FInsTitle = Value;
    setToolTip(Value);
    Relayout();
}

// Stores the position without checking it; callers in this dialog limit it first. While hidden, no
// layout is needed because showEvent does it.
void TWavEditorDlgInsOvl::SetInsPosition(int32_t Value)
{
    FInsPosition = Value;
    ShowPosition();
    if (isVisible())
        Relayout();
}

void TWavEditorDlgInsOvl::ShowPosition()
{
    const QSignalBlocker block(edPos);
    // Time is rounded to milliseconds: 66150 frames at 44100 Hz show as 1500 ms. Without a
    // frequency the text is left as it was, since dividing would make no sense.
    if (FSampleMode)
        edPos->setText(QString::number(FInsPosition));
    else if (FFrequency > 0)
        edPos->setText(FormatMsMinSecMs(std::llrint(double(FInsPosition) / FFrequency * 1000.0)));
}

void TWavEditorDlgInsOvl::SetSampleMode(bool Value)
{
    const bool changed = Value != FSampleMode;
    FSampleMode = Value;
    lblPosUnit->setText(Text(Value ? QStringLiteral("Samples") : QStringLiteral("Time")));
    const QString gapUnit = Text(Value ? QStringLiteral("Samples") : QStringLiteral("Milliseconds"));
    lblTopGapUnit->setText(gapUnit);
    lblEndGapUnit->setText(gapUnit);
    // Converts the gaps only on a real change of unit, because a second conversion would scale
    // them again. At 44100 Hz, 1000 ms become 44100 samples and turn back into 1000.
    if (changed && FFrequency > 0) {
        FGuard = true;
        for (TVclxSpinEdit *s : {sedTopGap, sedEndGap}) {
            const double v = s->Value();
            s->SetValue(int(Value ? std::lrint(v / 1000.0 * FFrequency) : std::lrint(v / FFrequency * 1000.0)));
        }
        FGuard = false;
    }
    ShowPosition();
}

// The value is also kept in a field, since a preview disables ModePanel and its end must restore
// this state, not simply enable the panel.
void TWavEditorDlgInsOvl::SetCanChangeOverlayMode(bool Value)
{
    FCanChangeOverlayMode = Value;
    ModePanel->setEnabled(Value);
    rbInsertFadeData->setEnabled(Value);
    rbOverlayFadeData->setEnabled(Value);
}

void TWavEditorDlgInsOvl::SetOverlayMode(bool Value)
{
    FOverlayMode = Value;
    (Value ? rbOverlayFadeData : rbInsertFadeData)->setChecked(true);
    ApplyMode();
}

void TWavEditorDlgInsOvl::SetOverlayVolumeMode(TVolumeMode Value)
{
    FOverlayVolumeMode = Value;
    // The amplitude stays the same and only its display changes, so this must not pass for a user
    // edit.
    FGuard = true;
    SpinEditSetAmplitude(sedOverlayVolume, Value, -1);
    FGuard = false;
    lblOverlayVolumeUnit->setText(Value == volDB ? QStringLiteral("dB") : QStringLiteral("%"));
}

void TWavEditorDlgInsOvl::SetPreviewNeedle(int32_t Value)
{
    FPreviewNeedle = Value;
    PlaceNeedle();
}

bool TWavEditorDlgInsOvl::OverlayFileMakeLonger() const
{
    return cbOverlayFileMakeLonger->isChecked();
}

// Returns the amplitude from the Tag, not the number on display, which may be percent or dB.
int TWavEditorDlgInsOvl::OverlayVolume() const
{
    return sedOverlayVolume->property("Tag").toInt();
}

bool TWavEditorDlgInsOvl::OverlayVolumeCrossFade() const
{
    return rbOverlayCrossFade->isChecked();
}

bool TWavEditorDlgInsOvl::OverlayMono() const
{
    return cbMixStereoToMonoChannel->isChecked();
}

// Gives the gap in frames whatever the unit of the field: 250 ms at 48000 Hz are 12000. In time
// mode the result is 0 until a frequency is set.
int32_t TWavEditorDlgInsOvl::TopGap() const
{
    const int v = sedTopGap->Value();
    return FSampleMode ? v : int32_t(std::lrint(v / 1000.0 * FFrequency));
}

int32_t TWavEditorDlgInsOvl::EndGap() const
{
    const int v = sedEndGap->Value();
    return FSampleMode ? v : int32_t(std::lrint(v / 1000.0 * FFrequency));
}

bool TWavEditorDlgInsOvl::FadeLog() const
{
    return cbFadeLog->isChecked();
}

// Channel 0 is left; any other number is answered with the right box.
bool TWavEditorDlgInsOvl::GetOverlayChannel(int Channel) const
{
    return Channel == 0 ? cbMixLeftChannel->isChecked() : cbMixRightChannel->isChecked();
}

// ---- mode and diagram

void TWavEditorDlgInsOvl::ApplyMode()
{
    const bool o = FOverlayMode;
    // An overlay does not split the document, so there is no second part to draw.
    EndPanel->setVisible(!o);
    setWindowTitle(Text(o ? QStringLiteral("OverlayCaption") : QStringLiteral("InsertCaption")));
    lblPos->setText(Text(o ? QStringLiteral("OverlayPosition") : QStringLiteral("InsertPosition")));
    BtnOk->setText(Text(o ? QStringLiteral("ExecuteOverlay") : QStringLiteral("ExecuteInsertion")));
    for (QWidget *w : std::initializer_list<QWidget *>{lblOverlayVolume, sedOverlayVolume, lblOverlayVolumeUnit,
                                                       cbOverlayFileMakeLonger, rbOverlayMix, rbOverlayCrossFade,
                                                       cbMixLeftChannel, cbMixRightChannel, cbMixStereoToMonoChannel})
        w->setVisible(o);
    if (isVisible())
        Relayout();
}

int TWavEditorDlgInsOvl::DiagramWidth() const
{
    return GraphPanel->width();
}

// Maps a frame to a pixel inside the margins. With a width of 516 and 1000 frames the scale is
// 0.5, so frame 200 lands at 108. A very narrow diagram counts as 10 pixels wide, and a total of 0
// puts everything at the margin.
int TWavEditorDlgInsOvl::X(int64_t Frame) const
{
    const int w = DiagramWidth();
    const double scale = FTotalSize > 0 ? (w < 26 ? 10.0 : double(w - 16)) / FTotalSize : 0.0;
    return int(std::lrint(Frame * scale)) + Margin;
}

// Changes the horizontal extent and keeps the row. At least one pixel remains, so an empty part or
// a zero gap stays visible.
void TWavEditorDlgInsOvl::SetBar(QFrame *Bar, int Left, int Right)
{
    Bar->setGeometry(Left, Bar->y(), std::max(1, Right - Left), Bar->height());
}

// Recomputes the fit, the total length and all bars from the position, the gaps and the buffer
// sizes. The buttons are set before the early return, so they are right even when there is nothing
// to draw.
void TWavEditorDlgInsOvl::Relayout()
{
    // The gaps overlap the document, so only the rest adds length: an insertion of 50000 frames
    // with gaps of 10000 and 5000 adds 35000. Below 0 the two fades would overlap, which is the
    // error shown. The sum is 64-bit, as two large gaps could exceed 32 bits.
    int64_t net = int64_t(InsBufSize) - TopGap() - EndGap();
    const bool error = net < 0;
    lblError->setVisible(error);
    if (error) {
        net = 0;
        BtnOk->setEnabled(false);
        BtnPreview->setEnabled(false);
    } else {
        BtnPreview->setEnabled(!StartPreviewExTimer->isActive());
        BtnOk->setEnabled(FPositionValid && !BtnPreview->isChecked());
    }
    // Inserting into 100000 frames with that net of 35000 gives 135000. An overlay keeps the
    // document's length, unless it may make it longer and reaches past the end.
    int64_t total = FOverlayMode ? int64_t(WavBufSize) : int64_t(WavBufSize) + net;
    if (!FOverlayMode || cbOverlayFileMakeLonger->isChecked())
        total = std::max(total, int64_t(FInsPosition) + InsBufSize);
    FTotalSize = int32_t(std::min<int64_t>(total, INT32_MAX));
    if (FTotalSize <= 0)
        return;
    // The rows start at 8, 32 and 56; the two fade zones share the row of the insertion bar.
    const int h = 18, top = 8;
    TopPanel->setGeometry(TopPanel->x(), top, TopPanel->width(), h);
    InsPanel->setGeometry(InsPanel->x(), top + h + 6, InsPanel->width(), h);
    OvlTopPanel1->setGeometry(OvlTopPanel1->x(), top + h + 6, OvlTopPanel1->width(), h);
    OvlTopPanel2->setGeometry(OvlTopPanel2->x(), top + h + 6, OvlTopPanel2->width(), h);
    EndPanel->setGeometry(EndPanel->x(), top + 2 * (h + 6), EndPanel->width(), h);
    const int64_t p = FInsPosition;
    // For an insertion the first part runs on through the top gap, because its end and the start
    // of the inserted sound overlap there.
    SetBar(TopPanel, Margin, FOverlayMode ? X(WavBufSize) : X(p + TopGap()));
    SetBar(InsPanel, X(p), X(p + InsBufSize));
    SetBar(OvlTopPanel1, X(p), X(p + TopGap()));
    SetBar(OvlTopPanel2, X(p + InsBufSize - EndGap()), X(p + InsBufSize));
    // The second part begins where the closing fade does. With position 20000 in the example
    // above, it starts at 65000 and has 100000 - 10000 - 20000 = 70000 frames, ending exactly at
    // the total of 135000.
    if (!FOverlayMode) {
        const int left = X(p + InsBufSize - EndGap());
        const double scale = (DiagramWidth() < 26 ? 10.0 : double(DiagramWidth() - 16)) / FTotalSize;
        SetBar(EndPanel, left, left + int(std::lrint((int64_t(WavBufSize) - TopGap() - p) * scale)));
    }
    InsLabel->setText(edPos->text() + QLatin1Char(' ')
                      + Text(FOverlayMode ? QStringLiteral("overlay") : QStringLiteral("insertion")));
    InsLabel->adjustSize();
    TopLabel->adjustSize();
    EndLabel->adjustSize();
    // Stacking order: fade zones over the insertion bar, then its label, and finally the needle,
    // which PlaceNeedle raises above them all.
    OvlTopPanel1->raise();
    OvlTopPanel2->raise();
    InsLabel->move(InsPanel->x() + 4, InsPanel->y() + 1);
    InsLabel->raise();
    PlaceNeedle();
}

// Places the needle by its share of the total length, so it must run again whenever FTotalSize or
// the width changes. With no length or hardly any width, it is hidden together with its label.
void TWavEditorDlgInsOvl::PlaceNeedle()
{
    const int w = DiagramWidth() - 16;
    if (w <= 9 || FTotalSize <= 0) {
        PreviewNeedlePanel->hide();
        PreviewPosLabel->hide();
        return;
    }
    const int x = Margin + int(std::lrint(double(FPreviewNeedle) / FTotalSize * w));
    PreviewNeedlePanel->setGeometry(x, 2, 2, GraphPanel->height() - 4);
    PreviewNeedlePanel->show();
    PreviewNeedlePanel->raise();
    PreviewPosLabel->setText(FSampleMode || FFrequency <= 0
                                 ? QString::number(FPreviewNeedle)
                                 : FormatMsMinSecMs(std::llrint(double(FPreviewNeedle) / FFrequency * 1000.0)));
    PreviewPosLabel->adjustSize();
    const int lw = PreviewPosLabel->width();
    // The label sits to the right of the needle if it fits: in a width of 516, x = 400 and a label
    // of 60 give 472, below 515, so it goes to 412. Otherwise it moves to the left.
    const int lx = x + lw + 12 < DiagramWidth() - 1 ? x + 12 : x - lw + 7;
    PreviewPosLabel->move(lx, GraphPanel->height() - PreviewPosLabel->height() - 2);
    PreviewPosLabel->show();
    PreviewPosLabel->raise();
}

// ---- user changes

void TWavEditorDlgInsOvl::edPosChange()
{
    // -1 stands for text that can't be read and fails the range test below.
    int64_t frames = -1;
    if (FSampleMode) {
        bool ok = false;
        frames = edPos->text().trimmed().toLongLong(&ok);
        if (!ok)
            frames = -1;
    } else {
        const qint32 ms = ParseMinSecMsText(edPos->text().trimmed());
        if (ms >= 0)
            frames = std::llrint(ms / 1000.0 * FFrequency);
    }
    // The top fade needs its full length of document after the position, so with 100000 frames and
    // a gap of 10000 the last valid position is 90000.
    FPositionValid = frames >= 0 && frames <= int64_t(WavBufSize) - TopGap();
    if (FPositionValid) {
        // Assigned directly, since SetInsPosition would rewrite the edit and disturb the user's
        // typing. Invalid text leaves the last good position in place.
        FInsPosition = int32_t(frames);
        Relayout();
        Restart(TypedDelay);
    }
    // Stands outside the branch so that invalid text also turns the button off.
    BtnOk->setEnabled(FPositionValid && !BtnPreview->isChecked() && !lblError->isVisible());
}

void TWavEditorDlgInsOvl::GapChange(bool Top)
{
    if (FGuard)
        return;
    // A longer top gap moves the last valid position forward in the document. With 100000 frames,
    // position 95000 and a new gap of 10000, the position goes back to 90000, and never below 0.
    if (Top && FInsPosition > WavBufSize - TopGap())
        SetInsPosition(std::max(0, WavBufSize - TopGap()));
    Relayout();
    Restart(TypedDelay);
}

// The button has already changed when this runs, so checked means that a preview is to start.
// Settings are locked meanwhile, and the events follow from the timers, after this handler has
// returned.
void TWavEditorDlgInsOvl::BtnPreviewClick()
{
    if (BtnPreview->isChecked()) {
        ParamPanel->setEnabled(false);
        ModePanel->setEnabled(false);
        BtnOk->setEnabled(false);
        // A stop still waiting from the last preview would otherwise end the new one.
        StopPreviewTimer->stop();
        StartPreviewTimer->start();
    } else {
        ParamPanel->setEnabled(true);
        ModePanel->setEnabled(FCanChangeOverlayMode);
        StartPreviewTimer->stop();
        StartPreviewExTimer->stop();
        StopPreviewTimer->start();
        BtnOk->setEnabled(FPositionValid && !lblError->isVisible());
    }
}

// Does nothing unless a preview is on or a restart is already waiting, so plain edits never start
// playback. Starting a running timer begins its delay anew, and a burst of changes leads to one
// restart after the last of them.
void TWavEditorDlgInsOvl::Restart(int Delay)
{
    if (!BtnPreview->isChecked() && !StartPreviewExTimer->isActive())
        return;
    if (BtnPreview->isChecked()) {
        BtnPreview->setChecked(false);
        BtnPreview->setEnabled(false);
        // The stop fires after 55 ms and the shortest restart delay is 110 ms, so the old preview
        // ends before the new one begins. A delay below the stop interval would reverse that
        // order.
        StopPreviewTimer->start();
    }
    // Remembers where to resume, since the needle may be moved again before the timer fires.
    StartPreviewExTimer->setProperty("Tag", FPreviewNeedle);
    StartPreviewExTimer->start(Delay);
}

// Ends a preview at once, without the timer, so that the dialog can close straight afterwards.
// With nothing running or waiting it raises no event, which makes repeated calls harmless.
void TWavEditorDlgInsOvl::StopPreview()
{
    // Must be read before the timers are stopped, or a start that was still waiting would go
    // unnoticed and the panels would stay locked.
    const bool pending = StartPreviewExTimer->isActive() || StartPreviewTimer->isActive();
    StartPreviewExTimer->stop();
    StartPreviewTimer->stop();
    if (BtnPreview->isChecked() || pending || FPreviewRunning) {
        BtnPreview->setChecked(false);
        ParamPanel->setEnabled(true);
        ModePanel->setEnabled(FCanChangeOverlayMode);
        BtnPreview->setEnabled(!lblError->isVisible());
        BtnOk->setEnabled(FPositionValid && !lblError->isVisible());
        StopPreviewTimer->stop();
        FPreviewRunning = false;
        if (OnStopPreview)
            OnStopPreview(this);
    }
}

// During a preview the first press only ends it and keeps the dialog open; the next one closes it.
void TWavEditorDlgInsOvl::BtnCancelClick()
{
    if (BtnPreview->isChecked() || StartPreviewExTimer->isActive() || StartPreviewTimer->isActive()) {
        StopPreview();
        return;
    }
    reject();
}

// ---- events

void TWavEditorDlgInsOvl::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Inside the screen, one pixel at a time left and up.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        QPoint at = pos();
        // The loop ends at the left edge even if the dialog is wider than the screen, so its left
        // side stays reachable; the loop below treats the top edge alike.
        while (at.x() > area.left() && at.x() + frameGeometry().width() > area.right())
            at.rx() -= 1;
        while (at.y() > area.top() && at.y() + frameGeometry().height() > area.bottom())
            at.ry() -= 1;
        move(at);
    }
    // ShowPosition replaces any invalid text left from the last use, so the flag has to start
    // afresh with it.
    FPositionValid = true;
    ShowPosition();
    Relayout();
}

void TWavEditorDlgInsOvl::closeEvent(QCloseEvent *Event)
{
    StopPreview();
    WriteSettings();
    QDialog::closeEvent(Event);
}

// accept and reject both end here, so OK and Cancel alike stop the preview and save the settings.
// Closing the window can pass through closeEvent and then here; StopPreview finds nothing to do
// the second time.
void TWavEditorDlgInsOvl::done(int Result)
{
    StopPreview();
    WriteSettings();
    QDialog::done(Result);
}

void TWavEditorDlgInsOvl::resizeEvent(QResizeEvent *Event)
{
    QDialog::resizeEvent(Event);
    // The scale depends on the width, so all bars have to be placed again.
    Relayout();
}

// Gives the diagram two mouse actions: dragging the insertion bar or its label moves the position,
// and a left click anywhere else sets the preview needle. Events used here are swallowed, the
// others go on to QDialog.
bool TWavEditorDlgInsOvl::eventFilter(QObject *Watched, QEvent *Event)
{
    auto *w = qobject_cast<QWidget *>(Watched);
    const bool onBar = Watched == InsPanel || Watched == InsLabel;
    const QEvent::Type type = Event->type();
    if (w && (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)) {
        auto *m = static_cast<QMouseEvent *>(Event);
        // Children report points in their own coordinates; all sums below need them relative to
        // the diagram, above all while the bar moves under the pointer.
        const QPoint inDiagram = w == GraphPanel ? m->position().toPoint() : w->mapTo(GraphPanel, m->position().toPoint());
        const int width = DiagramWidth();
        if (type == QEvent::MouseButtonPress && onBar && m->button() == Qt::LeftButton) {
            FDragging = true;
            FDragStartX = inDiagram.x();
            FDragStartLeft = InsPanel->x();
            return true;
        }
        if (type == QEvent::MouseMove && FDragging) {
            // Moves the bar and its label alone. The position, the edit and the other bars follow
            // on release, so a drag in progress does not change FInsPosition.
            InsPanel->move(std::max(Margin, FDragStartLeft + inDiagram.x() - FDragStartX), InsPanel->y());
            InsLabel->move(InsPanel->x() + 4, InsLabel->y());
            return true;
        }
        if (type == QEvent::MouseButtonRelease && FDragging) {
            FDragging = false;
            const int span = width < 17 ? 1 : width - 16;
            // The reverse of X: in a width of 516 with 1000 frames, a bar at 258 gives 250 / 500 *
            // 1000 = frame 500. The span of 1 avoids a division by zero in a tiny diagram.
            int64_t p = std::llrint(double(std::min(width - 16, InsPanel->x() - Margin)) / span * FTotalSize);
            // The inner max keeps the upper limit from falling below 0 when the gap is longer than
            // the document, as std::clamp requires ordered limits.
            p = std::clamp<int64_t>(p, 0, std::max(0, WavBufSize - TopGap()));
            SetInsPosition(int32_t(p));
            Relayout();
            Restart(ClickDelay);
            return true;
        }
        if (type == QEvent::MouseButtonPress && m->button() == Qt::LeftButton && width - 16 >= 10) {
            // A click in the left margin would give a negative frame and counts as 0; the upper
            // cap only protects the conversion to 32 bits.
            const int64_t needle = std::max<int64_t>(0, std::llrint(double(inDiagram.x() - Margin) / (width - 16) * FTotalSize));
            SetPreviewNeedle(int32_t(std::min<int64_t>(needle, INT32_MAX)));
            Restart(ClickDelay);
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}
