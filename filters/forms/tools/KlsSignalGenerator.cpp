/*
 * Connects the controls of one signal generator to FGen, from which GenerateFrame takes the next
 * frame. Frequency and volume each have a bar and an edit that follow each other, with the
 * handlers arranged so that an update from one side does not come back from the other. The pressed
 * button decides the signal type: GetSignalType derives it, so it has to run after a change to the
 * buttons or to FLoader. The form owns FLoader and FGen merely borrows it, so the two pointers are
 * set and cleared together.
 */
#include "filters/forms/tools/KlsSignalGenerator.h"

#include "filters/forms/tools/ToolControls.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/formats/WavLoadRiff.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include <cmath>

using toolcontrols::NewEdit;
using toolcontrols::NewLabel;

namespace {

// One group for the five type buttons, so that pressing one releases the others.
constexpr int TypeGroup = 1;

QScrollBar *NewBar(QWidget *Parent, const char *Name, int Min, int Max, int Position, int LargeStep, const QRect &Rect)
{
    auto *bar = new QScrollBar(Qt::Horizontal, Parent);
    bar->setObjectName(QLatin1String(Name));
    // The range goes before the value, because Qt clamps a value to the current range: with the
    // default 0 to 99, a position of 1000 would end up as 99.
    bar->setRange(Min, Max);
    bar->setValue(Position);
    bar->setPageStep(LargeStep);
    bar->setGeometry(Rect);
    return bar;
}

} // namespace

// With an owner the panel is a plain child widget; without one it is a frameless window, and the
// Title label stands in for a caption bar.
TSignalGeneratorForm::TSignalGeneratorForm(QWidget *Owner, int ATag)
    : QWidget(Owner, Owner ? Qt::Widget : Qt::Window | Qt::FramelessWindowHint)
    , Tag(ATag)
{
    setObjectName(QStringLiteral("SignalGeneratorForm"));
    resize(404, 78);
    MainPanel = new QWidget(this);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    MainPanel->setGeometry(0, 0, 404, 78);
    Title = NewLabel(MainPanel, "Title", QString(), {0, 0, 404, 18});
    Title->setAutoFillBackground(true);
    // Setting a colour without naming a group sets it for all groups, so the title keeps the
    // active highlight in an inactive window too.
    QPalette titleColours = Title->palette();
    titleColours.setColor(QPalette::Window, titleColours.color(QPalette::Active, QPalette::Highlight));
    titleColours.setColor(QPalette::WindowText, titleColours.color(QPalette::Active, QPalette::HighlightedText));
    Title->setPalette(titleColours);

    GeneratorPanel = new QWidget(MainPanel);
    GeneratorPanel->setObjectName(QStringLiteral("GeneratorPanel"));
    GeneratorPanel->setGeometry(0, 18, 404, 60);

    // The table holds the addresses of the member pointers, so the loop below can fill them in.
    const struct {
        TVclxButton **Button;
        const char *Name;
        const char *Caption;
        const char *Hint;
    } buttons[] = {
        {&BtnSinus, "BtnSinus", "~", "#SineGenerator"},
        {&BtnRect, "BtnRect", "[]", "#SquareGenerator"},
        {&BtnTriangle, "BtnTriangle", "/\\", "#TriangleGenerator"},
        {&BtnNoise, "BtnNoise", "N", "#NoiseGenerator"},
        {&BtnFile, "BtnFile", "F", "#WaveFileGenerator"},
    };
    // Buttons 24 wide at steps of 26 start at 4, 30, 56, 82 and 108; the last ends at 132, short
    // of the bar at 140.
    int x = 4;
    for (const auto &b : buttons) {
        auto *button = new TVclxButton(GeneratorPanel);
        button->setObjectName(QLatin1String(b.Name));
        button->SetCaption(QLatin1String(b.Caption));
        button->SetHint(QLatin1String(b.Hint));
        button->SetGroupIndex(TypeGroup);
        button->SetAllowAllUp(true);
        button->setGeometry(x, 4, 24, 24);
        x += 26;
        *b.Button = button;
    }
    BtnSinus->SetDown(true);
    for (TVclxButton *button : {BtnSinus, BtnRect, BtnTriangle, BtnNoise})
        button->OnClick = [this](QObject *) { BtnTypeClick(); };
    BtnFile->OnClick = [this](QObject *) { BtnFileClick(); };

    FrequencyScrollBar = NewBar(GeneratorPanel, "FrequencyScrollBar", 0, 22050, 1000, 100, {140, 6, 160, 18});
    // Takes the same place as the frequency bar; GetSignalType sees to it that they are not shown
    // together.
    FileNamePanel = NewLabel(GeneratorPanel, "FileNamePanel", QStringLiteral("F"), {140, 6, 160, 18});
    FileNamePanel->setFrameShape(QFrame::Panel);
    FileNamePanel->setFrameShadow(QFrame::Sunken);
    FileNamePanel->hide();
    edFrequency = NewEdit(GeneratorPanel, "edFrequency", QStringLiteral("1000"), 7, {306, 4, 64, 22}, true);
    lblHz = NewLabel(GeneratorPanel, "lblHz", QStringLiteral("Hz"), {374, 6, 26, 18});

    NewLabel(GeneratorPanel, "lblVol", QStringLiteral("Vol"), {4, 34, 26, 18});
    VolumeScrollBar = NewBar(GeneratorPanel, "VolumeScrollBar", TSignalGenerator::MinVolumePosition,
                             TSignalGenerator::MaxVolumePosition, -20, 10, {32, 36, 120, 18});
    // The sign is a fixed label, so the edit beside it holds the bare amount: 20 for position -20.
    NewLabel(GeneratorPanel, "lblMinus", QStringLiteral("-"), {156, 36, 8, 18});
    VolumeEdit = NewEdit(GeneratorPanel, "VolumeEdit", QString(), 3, {166, 34, 36, 22}, true);
    NewLabel(GeneratorPanel, "lblDb", QStringLiteral("dB"), {206, 36, 22, 18});
    edPhase = NewEdit(GeneratorPanel, "edPhase", QStringLiteral("0"), 5, {236, 34, 46, 22}, true);
    lblDeg = NewLabel(GeneratorPanel, "lblDeg", QStringLiteral("deg"), {286, 36, 28, 18});
    cbLeft = new QCheckBox(QStringLiteral("&L"), GeneratorPanel);
    cbLeft->setObjectName(QStringLiteral("cbLeft"));
    cbLeft->setGeometry(320, 34, 38, 22);
    cbLeft->setChecked(true);
    cbRight = new QCheckBox(QStringLiteral("&R"), GeneratorPanel);
    cbRight->setObjectName(QStringLiteral("cbRight"));
    cbRight->setGeometry(362, 34, 38, 22);
    cbRight->setChecked(true);

    // These signals report what the user does with the bar, whereas valueChanged would also fire
    // for a setValue from code.
    connect(FrequencyScrollBar, &QScrollBar::actionTriggered, this, [this] {
        // The action is applied after this signal; read the position once it is.
        QMetaObject::invokeMethod(this, [this] { FrequencyScrollBarScroll(); }, Qt::QueuedConnection);
    });
    connect(FrequencyScrollBar, &QScrollBar::sliderMoved, this, [this] { FrequencyScrollBarScroll(); });
    connect(VolumeScrollBar, &QScrollBar::actionTriggered, this, [this] {
        QMetaObject::invokeMethod(this, [this] { VolumeScrollBarScroll(); }, Qt::QueuedConnection);
    });
    connect(VolumeScrollBar, &QScrollBar::sliderMoved, this, [this] { VolumeScrollBarScroll(); });
    // textEdited is not sent for setText, so a text written by the bar's handlers does not start
    // the edit's handler.
    connect(edFrequency, &QLineEdit::textEdited, this, [this] { edFrequencyChange(); });
    connect(edPhase, &QLineEdit::textEdited, this, [this] { edPhaseChange(); });
    connect(VolumeEdit, &QLineEdit::textEdited, this, [this] { VolumeEditChange(); });
    connect(cbLeft, &QCheckBox::toggled, this, [this](bool On) { FGen.LeftOn = On; });
    connect(cbRight, &QCheckBox::toggled, this, [this](bool On) { FGen.RightOn = On; });
    for (QLineEdit *edit : {edFrequency, edPhase, VolumeEdit})
        edit->installEventFilter(this);

    // FormCreate
    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + QStringLiteral("klsspecial.txr"));
    // The rate goes first, so that the bar's maximum (22050 here) is in place when the frequency
    // is set.
    SetSampleRate(44100);
    SetFrequency(1000, true);
    // Fills the empty volume edit and FGen.Volume from the bar's starting position.
    VolumeScrollBarScroll();
    GetSignalType();
}

TSignalGeneratorForm::~TSignalGeneratorForm()
{
    FreeLoader();
}

QString TSignalGeneratorForm::TitleText() const
{
    return QStringLiteral(" Signal Generator ") + QString::number(Tag);
}

// FGen lets go of the loader before it is deleted, so it is not left with a dangling pointer.
// Deleting null does nothing, so this may be called with no file loaded.
void TSignalGeneratorForm::FreeLoader()
{
    FGen.Loader = nullptr;
    delete FLoader;
    FLoader = nullptr;
}

void TSignalGeneratorForm::SetSampleRate(double Rate)
{
    FGen.SampleRate = Rate;
    // Half the sample rate is the highest frequency that can be represented; the division drops
    // the remainder, so 11025 gives 5512.
    const int maximum = int(Rate) / 2;
    FrequencyScrollBar->setMaximum(maximum); // also lowers a position above it
}

// UpdateEdit is false when the value comes from the edit itself, so that the text is not rewritten
// while the user types.
void TSignalGeneratorForm::SetFrequency(double Hz, bool UpdateEdit)
{
    // The bar and the edit show the value FGen returns, not the one asked for. The bar is rounded
    // to whole hertz, while FGen keeps its own value.
    const double stored = FGen.SetFrequency(Hz);
    const QSignalBlocker block(FrequencyScrollBar);
    FrequencyScrollBar->setValue(int(std::nearbyint(stored)));
    if (UpdateEdit)
        edFrequency->setText(TSignalGenerator::FrequencyText(stored));
}

TSignalType TSignalGeneratorForm::GetSignalType()
{
    // Stays None when no button is down, and also when the file button is down without a loader.
    TSignalType type = TSignalType::None;
    if (BtnSinus->Down())
        type = TSignalType::Sine;
    else if (BtnRect->Down())
        type = TSignalType::Square;
    else if (BtnTriangle->Down())
        type = TSignalType::Triangle;
    else if (BtnNoise->Down())
        type = TSignalType::Noise;
    else if (BtnFile->Down() && FLoader)
        type = TSignalType::File;
    FGen.Type = type;
    const bool file = type == TSignalType::File;
    const bool tone = type == TSignalType::None || type == TSignalType::Sine || type == TSignalType::Square
                      || type == TSignalType::Triangle;
    // Noise shows neither group, as it has no frequency and no file; None keeps the frequency
    // controls in view.
    FileNamePanel->setVisible(file);
    FrequencyScrollBar->setVisible(tone);
    edFrequency->setVisible(tone);
    lblHz->setVisible(tone);
    return type;
}

void TSignalGeneratorForm::Restart()
{
    // The buttons are read again first, so that the generator restarts with the type they show.
    GetSignalType();
    FGen.Restart();
}

void TSignalGeneratorForm::StopAll()
{
    for (TVclxButton *button : {BtnSinus, BtnRect, BtnTriangle, BtnNoise, BtnFile})
        button->SetDown(false);
    // The file is unloaded as well, so playing it again needs a new choice in the dialog. With all
    // buttons up, the type becomes None.
    FreeLoader();
    GetSignalType();
}

void TSignalGeneratorForm::GenerateFrame(TStereoFrame &Frame)
{
    // Closing hides the panel without destroying it, so the generator is told with each frame
    // whether the panel is in view.
    Frame = FGen.GenerateFrame(isVisible());
}

void TSignalGeneratorForm::BtnTypeClick()
{
    GetSignalType();
}

void TSignalGeneratorForm::BtnFileClick()
{
    // The click has already changed the button; up means that the user has switched the file off.
    if (!BtnFile->Down()) {
        Title->setText(TitleText());
        FreeLoader();
        GetSignalType();
        return;
    }
    kls::FileDialogRequest request;
    request.Folder = FileFolder;
    request.FileName = QStringLiteral("*.wav");
    request.Filter = QStringLiteral("Wave files (*.wav)");
    request.Owner = this;
    const QString fileName = kls::dialogs().openFileName(request);
    if (!fileName.isEmpty()) {
        FreeLoader();
        FLoader = new TWavLoadRiffPCM(nullptr);
        // FGen gets the loader only after the file has opened; a failed one is deleted at once.
        if (FLoader->Open(fileName)) {
            FileNamePanel->setText(QStringLiteral("wave file"));
            FGen.Loader = FLoader;
        } else {
            FreeLoader();
        }
    }
    // After a cancelled dialog, a loader from an earlier choice is still there: the button stays
    // down and that file is used. Without a loader the button is released.
    if (!FLoader)
        BtnFile->SetDown(false);
    GetSignalType();
    Title->setText(TitleText() + QStringLiteral(" : ") + fileName.toLower());
}

void TSignalGeneratorForm::FrequencyScrollBarScroll()
{
    FGen.SetFrequency(FrequencyScrollBar->value());
    edFrequency->setText(QString::number(FrequencyScrollBar->value()));
}

void TSignalGeneratorForm::edFrequencyChange()
{
    SetFrequency(TSignalGenerator::FrequencyFromText(edFrequency->text(), FGen.SampleRate), false);
}

void TSignalGeneratorForm::edPhaseChange()
{
    bool ok = false;
    const double phase = edPhase->text().trimmed().toDouble(&ok);
    FGen.Phase = TSignalGenerator::NormalisePhase(ok ? phase : FGen.Phase);
}

void TSignalGeneratorForm::VolumeScrollBarScroll()
{
    FGen.Volume = TSignalGenerator::VolumeFactor(VolumeScrollBar->value());
    VolumeEdit->setText(QString::number(std::abs(VolumeScrollBar->value())));
}

void TSignalGeneratorForm::VolumeEditChange()
{
    const int position = TSignalGenerator::VolumePositionFromText(VolumeEdit->text());
    // The factor is set directly from the position below, so the bar only has to follow in
    // silence.
    const QSignalBlocker block(VolumeScrollBar);
    VolumeScrollBar->setValue(position);
    FGen.Volume = TSignalGenerator::VolumeFactor(position);
}

void TSignalGeneratorForm::showEvent(QShowEvent *Event)
{
    // The constructor leaves the title empty; setting it here picks up a Tag assigned in the
    // meantime.
    Title->setText(TitleText());
    GetSignalType();
    QWidget::showEvent(Event);
}

// The owner is told while the type and the loader are still in place. The callback must not delete
// the panel, which is used afterwards.
void TSignalGeneratorForm::closeEvent(QCloseEvent *Event)
{
    if (OnCloseEvent)
        OnCloseEvent(this);
    StopAll();
    hide();
    // With the event ignored, Qt does not close the widget itself; hide takes it off the screen,
    // and it can be shown again.
    Event->ignore();
}

// A click into one of the edits brings the window to the front and gives the edit the focus. The
// event is then passed on, so the click still places the cursor.
bool TSignalGeneratorForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::MouseButtonPress) {
        if (auto *edit = qobject_cast<QLineEdit *>(Watched)) {
            window()->raise();
            window()->activateWindow();
            edit->setFocus();
        }
    }
    return QWidget::eventFilter(Watched, Event);
}
