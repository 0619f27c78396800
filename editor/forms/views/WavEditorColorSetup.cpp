/*
 * Lets the user edit an editor colour scheme on colour fields, track bars and a check box, with
 * two preview channels redrawn after each change. ShowScheme pushes a scheme into the controls;
 * SchemeOfControls reads it back into FWorking, and BindPreview hands that to the preview's peaks
 * manager. Colors is the committed copy the opener reads: OK and Apply fill it from the controls,
 * and Apply also calls OnApply while the dialog stays open. FShowing separates changes made by
 * ShowScheme from those made by the user. The opener must set Colors and OnApply before the dialog
 * is shown, because FormShow looks at both.
 */
#include "editor/forms/views/WavEditorColorSetup.h"

#include "editor/forms/views/WavPaintBox.h"
#include "editor/forms/views/WavTmpPeaksMan.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QMouseEvent>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

TWavColorPanel::TWavColorPanel(QWidget *Parent)
    : QLabel(Parent)
{
    setAlignment(Qt::AlignCenter);
    // Without this Qt would not paint the Window colour that SetColor puts into the palette.
    setAutoFillBackground(true);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setCursor(Qt::PointingHandCursor);
}

// FColor is what SchemeOfControls reads back; the palette only displays it. The caption colour is
// chosen again for each value, so a change from red (255, 0, 0) to dark red (128, 0, 0) turns the
// text from black to white.
void TWavColorPanel::SetColor(const QColor &Value)
{
    FColor = Value;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Value);
    pal.setColor(QPalette::WindowText, GetLabelTextColor(Value));
    setPalette(pal);
}

void TWavColorPanel::mouseReleaseEvent(QMouseEvent *Event)
{
    // The event also arrives when the button is let go elsewhere after a press on the panel, so
    // the position test lets the user drag off the field to cancel.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OnClick)
        OnClick(this);
}

namespace {

// Length of the preview wave. BuildPreview also uses it as the sampling frequency, so the preview
// lasts exactly one second.
constexpr int PreviewFrames = 8000;

QLabel *NewLabel(QWidget *Parent, const char *Name, const QString &Text, const QRect &Geometry)
{
    auto *l = new QLabel(Text, Parent);
    l->setObjectName(QLatin1String(Name));
    l->setGeometry(Geometry);
    return l;
}

TVclxButton *NewButton(QWidget *Parent, const char *Name, const QString &Caption, const QRect &Geometry)
{
    auto *b = new TVclxButton(Parent);
    b->setObjectName(QLatin1String(Name));
    b->SetCaption(Caption);
    b->setGeometry(Geometry);
    return b;
}

// The range starts at 0, so the bar position is the scheme value itself: percent for the contrast,
// pixels on each side for the width.
TVclxHTrackBar *NewTrackBar(QWidget *Parent, const char *Name, int Max, const QRect &Geometry)
{
    auto *t = new TVclxHTrackBar(Parent);
    t->setObjectName(QLatin1String(Name));
    t->SetMin(0);
    t->SetMax(Max);
    t->SetAxis(10);
    t->setGeometry(Geometry);
    return t;
}

// The colour picker's sixteen custom colours: the white scheme's ten, then
// six of dark grey.
void FillCustomColors()
{
    const TWavEditorColors w = DefaultEditorColors(ecsWhite);
    // The order decides which custom slot each colour takes: slots 0 to 9 here, the remaining ones
    // in the loop below. QColorDialog keeps these slots for the whole application, not for this
    // dialog alone.
    const QColor custom[] = {w.LeftBkColor,    w.RightBkColor,  w.LeftFillColor, w.LeftFrameColor,
                             w.RightFillColor, w.RightFrameColor, w.TrackEvenColor, w.TrackOddColor,
                             w.TrackLabelColor, w.SelectionColor};
    int i = 0;
    for (const QColor &c : custom)
        QColorDialog::setCustomColor(i++, c);
    while (i < QColorDialog::customCount())
        QColorDialog::setCustomColor(i++, QColor(0x44, 0x44, 0x44));
}

} // namespace

TWavEditorColorSetup::TWavEditorColorSetup(QWidget *Parent)
    : QDialog(Parent)
    , FTexts(new TTxtRscAdapter(this))
    , FWav(new TWavTmp(this))
    , FManager(new TWavTmpPeaksMan(this))
{
    setObjectName(QStringLiteral("WavEditorColorSetup"));
    setWindowTitle(QStringLiteral("#EditorColorSetup"));
    setModal(true);
    setFixedSize(560, 410);

    LPreviewPaintBox = new TWavPaintBox(this);
    LPreviewPaintBox->setObjectName(QStringLiteral("LPreviewPaintBox"));
    LPreviewPaintBox->setGeometry(12, 12, 536, 80);
    RPreviewPaintBox = new TWavPaintBox(this);
    RPreviewPaintBox->setObjectName(QStringLiteral("RPreviewPaintBox"));
    RPreviewPaintBox->setGeometry(12, 94, 536, 80);
    // A box calls OnPaint when its picture does not have its size, as at the first show. The
    // manager is then asked for a repaint, which covers both channels whichever box asked.
    for (TWavPaintBox *box : {LPreviewPaintBox, RPreviewPaintBox})
        box->OnPaint = [this](QObject *) { FManager->Invalidate(); };

    NewLabel(this, "lblLeft", QStringLiteral("#LeftChannel"), {12, 186, 124, 18});
    NewLabel(this, "lblRight", QStringLiteral("#RightChannel"), {144, 186, 124, 18});
    NewLabel(this, "lblMarks", QStringLiteral("#Marks"), {276, 186, 124, 18});
    // Makes one colour field and wires its click. The lambda captures p by value, so one handler
    // serves the ten fields and knows which of them was clicked.
    auto panel = [this](const char *Name, const char *Caption, int X, int Y) {
        auto *p = new TWavColorPanel(this);
        p->setObjectName(QLatin1String(Name));
        p->setText(QLatin1String(Caption));
        p->setGeometry(X, Y, 120, 22);
        p->OnClick = [this, p](QObject *) { ColorPanelClick(p); };
        return p;
    };
    LPanel = panel("LPanel", "#Fill", 12, 206);
    LLoPanel = panel("LLoPanel", "#Frame", 12, 232);
    LBkPanel = panel("LBkPanel", "#Background", 12, 258);
    RPanel = panel("RPanel", "#Fill", 144, 206);
    RLoPanel = panel("RLoPanel", "#Frame", 144, 232);
    RBkPanel = panel("RBkPanel", "#Background", 144, 258);
    SelPanel = panel("SelPanel", "#Selection", 276, 206);
    TrackEvenPanel = panel("TrackEvenPanel", "#TrackEven", 276, 232);
    TrackOddPanel = panel("TrackOddPanel", "#TrackOdd", 276, 258);
    TrackLabelPanel = panel("TrackLabelPanel", "#TrackLabel", 276, 284);

    NewLabel(this, "lblCursorContrast", QStringLiteral("#CursorContrast"), {408, 186, 140, 18});
    CursorContrastTrackBar = NewTrackBar(this, "CursorContrastTrackBar", 100, {408, 204, 100, 26});
    CursorContrastTrackBar->OnChange = [this](QObject *) { CursorContrastTrackBarChange(); };
    CursorContrastLabel = NewLabel(this, "CursorContrastLabel", QString(), {512, 208, 40, 18});
    NewLabel(this, "lblCursorWidth", QStringLiteral("#CursorWidth"), {408, 234, 140, 18});
    CursorWidthTrackBar = NewTrackBar(this, "CursorWidthTrackBar", 20, {408, 252, 100, 26});
    CursorWidthTrackBar->OnChange = [this](QObject *) { CursorWidthTrackBarChange(); };
    CursorWidthLabel = NewLabel(this, "CursorWidthLabel", QString(), {512, 256, 40, 18});
    cbSolidCursor = new QCheckBox(QStringLiteral("#SolidCursor"), this);
    cbSolidCursor->setObjectName(QStringLiteral("cbSolidCursor"));
    cbSolidCursor->setGeometry(408, 284, 144, 20);
    connect(cbSolidCursor, &QCheckBox::toggled, this, [this] { cbSolidCursorClick(); });

    NewLabel(this, "lblSchema", QStringLiteral("#Schema"), {12, 326, 70, 18});
    cbxSchema = new QComboBox(this);
    cbxSchema->setObjectName(QStringLiteral("cbxSchema"));
    cbxSchema->addItems({QStringLiteral("#White"), QStringLiteral("#Black")});
    cbxSchema->setGeometry(84, 322, 120, 24);
    // Only the user's choice resets the scheme, not the program's.
    connect(cbxSchema, &QComboBox::activated, this, [this] { cbxSchemaChange(); });
    BtnDefault = NewButton(this, "BtnDefault", QStringLiteral("#Default"), {214, 322, 100, 25});
    BtnDefault->OnClick = [this](QObject *) { BtnDefaultClick(); };

    BtnOk = NewButton(this, "BtnOk", QStringLiteral("#Ok"), {250, 372, 90, 25});
    BtnOk->SetModalResult(mrOk);
    BtnOk->SetDefault(true);
    BtnOk->OnClick = [this](QObject *) { BtnOkClick(); };
    BtnApply = NewButton(this, "BtnApply", QStringLiteral("#Apply"), {350, 372, 90, 25});
    BtnApply->OnClick = [this](QObject *) { BtnApplyClick(); };
    BtnCancel = NewButton(this, "BtnCancel", QStringLiteral("#Cancel"), {450, 372, 90, 25});
    BtnCancel->SetModalResult(mrCancel);
    BtnCancel->SetCancel(true);

    // Language and file name have to be set before GetText below asks for the track text.
    FTexts->SetLanguage(GetProgramLanguage());
    FTexts->SetFileName(ProgramFolder() + QStringLiteral("klseditorcolor.txr"));
    FManager->PaintData()->TrackPrefix = FTexts->GetText(QStringLiteral("Track")) + QLatin1Char(' ');
    FManager->SetPositionMode(pomNone);
    // Gives the dialog a usable scheme from the program ini even if the opener leaves Colors
    // alone. A scheme set by the opener before showing replaces it, since FormShow reads Colors
    // only then.
    ReadEditorColors(Colors);
    FillCustomColors();
}

TWavEditorColorSetup::~TWavEditorColorSetup() = default;

void TWavEditorColorSetup::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    FormShow();
}

// QDialog comes here on Escape and on closing the window. Its own version would end with
// QDialog::Rejected, so this one makes those ways out return the same mrCancel as the Cancel
// button.
void TWavEditorColorSetup::reject()
{
    done(mrCancel);
}

// Runs at each show, so a dialog shown again starts from Colors and not from the last edits.
void TWavEditorColorSetup::FormShow()
{
    FWorking = Colors;
    // Without a handler Apply would reach nobody, so the button is hidden.
    BtnApply->setVisible(bool(OnApply));
    // The scheme carries no record of which preset it came from, so the combo box is derived from
    // the backgrounds: both black selects Black, anything else, a customised scheme included,
    // selects White.
    const bool black = Colors.LeftBkColor == QColor(0, 0, 0) && Colors.RightBkColor == QColor(0, 0, 0);
    cbxSchema->setCurrentIndex(black ? ecsBlack : ecsWhite);
    ShowScheme(Colors);
    BuildPreview();
}

void TWavEditorColorSetup::ShowScheme(const TWavEditorColors &Scheme)
{
    // Setting the bars and the check box can run their change handlers. While the flag is up these
    // leave FWorking and the preview alone, so a half-filled set of controls is never taken for a
    // scheme.
    FShowing = true;
    LPanel->SetColor(Scheme.LeftFillColor);
    RPanel->SetColor(Scheme.RightFillColor);
    LLoPanel->SetColor(Scheme.LeftFrameColor);
    RLoPanel->SetColor(Scheme.RightFrameColor);
    LBkPanel->SetColor(Scheme.LeftBkColor);
    RBkPanel->SetColor(Scheme.RightBkColor);
    SelPanel->SetColor(Scheme.SelectionColor);
    TrackEvenPanel->SetColor(Scheme.TrackEvenColor);
    TrackOddPanel->SetColor(Scheme.TrackOddColor);
    TrackLabelPanel->SetColor(Scheme.TrackLabelColor);
    CursorContrastTrackBar->SetPos(Scheme.CursorContrast);
    // The bar ends at 20 pixels, though the scheme allows more.
    CursorWidthTrackBar->SetPos(std::min(Scheme.CursorWidth, CursorWidthTrackBar->Max()));
    cbSolidCursor->setChecked(Scheme.CursorSolid);
    // Written here as well as in the change handlers, so the labels are right even where a bar
    // already stood at the value and nothing changed.
    CursorContrastLabel->setText(QStringLiteral("%1%").arg(CursorContrastTrackBar->Pos()));
    // The scheme counts pixels on each side of the cursor line, the label shows the full width: 10
    // gives 2 * 10 + 1 = 21.
    CursorWidthLabel->setText(QString::number(2 * CursorWidthTrackBar->Pos() + 1));
    FShowing = false;
    // Read back instead of copied from Scheme, because the controls can hold less. A width of 35
    // is shown as 20, so FWorking gets 20 while Colors keeps 35 until OK or Apply.
    FWorking = SchemeOfControls();
    BindPreview();
}

// The counterpart of ShowScheme; a field added to the scheme has to be added to both, or it falls
// back to its default here and is lost on OK.
TWavEditorColors TWavEditorColorSetup::SchemeOfControls() const
{
    TWavEditorColors c;
    c.LeftFillColor = LPanel->Color();
    c.RightFillColor = RPanel->Color();
    c.LeftFrameColor = LLoPanel->Color();
    c.RightFrameColor = RLoPanel->Color();
    c.LeftBkColor = LBkPanel->Color();
    c.RightBkColor = RBkPanel->Color();
    c.SelectionColor = SelPanel->Color();
    c.TrackEvenColor = TrackEvenPanel->Color();
    c.TrackOddColor = TrackOddPanel->Color();
    c.TrackLabelColor = TrackLabelPanel->Color();
    c.CursorContrast = CursorContrastTrackBar->Pos();
    c.CursorWidth = CursorWidthTrackBar->Pos();
    c.CursorSolid = cbSolidCursor->isChecked();
    return c;
}

void TWavEditorColorSetup::ControlsChanged()
{
    if (FShowing)
        return;
    FWorking = SchemeOfControls();
    BindPreview();
}

// Only the two channels: no axes and no time pane in the preview.
void TWavEditorColorSetup::BindPreview()
{
    ApplyEditorColors(FWorking, FManager, LPreviewPaintBox, RPreviewPaintBox, nullptr, nullptr, nullptr);
    FManager->Invalidate();
}

// The store is filled on the first show only; later shows keep the wave and just reset the view,
// the marks and the cursor.
void TWavEditorColorSetup::BuildPreview()
{
    if (!FWav->Opened()) {
        FWav->SetPeaks(2);
        FWav->Open(QString(), nullptr, false);
        // The fixed seed gives the same wave in each dialog, so schemes can be compared on the
        // same picture.
        std::mt19937 random(1);
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        std::vector<TStereoFrame> frames(PreviewFrames);
        for (int i = 0; i < PreviewFrames; ++i) {
            const double r1 = uniform(random), r2 = uniform(random);
            // One slow sine period plus noise whose strength swings through three periods. The
            // terms are bounded by 0.2, 0.5 and 0.1, so samples stay within 0.8 of zero. At i =
            // 2000 the envelope is -1, which puts v between -0.3 and 0.8.
            const double v = 0.2 * std::sin(2 * std::numbers::pi * i / PreviewFrames)
                             + (0.5 - r1) * std::sin(6 * std::numbers::pi * i / PreviewFrames) + 0.1 * r2;
            frames[size_t(i)] = {float(v), float(v)};
        }
        FWav->WriteFrames(0, PreviewFrames, frames.data());
        FWav->Flush();
        // Repeats until the call returns true, so the peaks of the whole wave are dealt with
        // before the manager gets the store. This blocks the dialog, which the short wave keeps
        // tolerable.
        while (!FWav->UpdatePeaks(0, PreviewFrames - 1)) {
        }
        FManager->SetWav(FWav);
        FManager->SetNumSamples(PreviewFrames);
    }
    TWavTmpPeaksPaintData &d = *FManager->PaintData();
    d.Frequency = PreviewFrames;
    d.ViewStart = 0;
    d.ViewEnd = PreviewFrames;
    // Tracks, selection and cursor lie apart: 400 to 2400, 2800 to 4800, 5200 to 6000 and 7000.
    // Each colour therefore shows on the plain wave without covering another.
    d.Tracks = {{400, 2400}, {2800, 4800}};
    d.SelStart = 5200;
    d.SelEnd = 6000;
    FManager->SetPosition(7000);
    BindPreview();
}

void TWavEditorColorSetup::ColorPanelClick(TWavColorPanel *Panel)
{
    const QColor c = Panel->Color();
    // The mask drops the alpha byte: red goes in as 0xFF0000, not 0xFFFF0000. Red is the high byte
    // here, unlike in the ini text, where it is the lowest.
    const auto chosen = kls::dialogs().color(windowTitle(), quint32(c.rgb() & 0xFFFFFF), this);
    if (!chosen)
        return;
    Panel->SetColor(QColor::fromRgb(QRgb(*chosen)));
    ControlsChanged();
}

void TWavEditorColorSetup::CursorContrastTrackBarChange()
{
    CursorContrastLabel->setText(QStringLiteral("%1%").arg(CursorContrastTrackBar->Pos()));
    ControlsChanged();
}

void TWavEditorColorSetup::CursorWidthTrackBarChange()
{
    CursorWidthLabel->setText(QString::number(2 * CursorWidthTrackBar->Pos() + 1));
    ControlsChanged();
}

void TWavEditorColorSetup::cbSolidCursorClick()
{
    // Needed because toggled also fires when ShowScheme sets the box.
    if (FShowing)
        return;
    FWorking.CursorSolid = cbSolidCursor->isChecked();
    Colors.CursorSolid = FWorking.CursorSolid;
    // The draw mode is the only thing that changes, so it goes straight to the manager without
    // binding the whole scheme again.
    FManager->SetCursorDrawMode(FWorking.CursorSolid ? cdmSolid : cdmXor);
}

void TWavEditorColorSetup::cbxSchemaChange()
{
    ShowScheme(DefaultEditorColors(cbxSchema->currentIndex()));
}

void TWavEditorColorSetup::BtnDefaultClick()
{
    // Setting the index from code does not emit activated, so cbxSchemaChange does not run and the
    // scheme has to be shown explicitly.
    cbxSchema->setCurrentIndex(ecsWhite);
    ShowScheme(DefaultEditorColors(ecsWhite));
}

void TWavEditorColorSetup::BtnOkClick()
{
    Colors = SchemeOfControls();
}

void TWavEditorColorSetup::BtnApplyClick()
{
    // Colors has to be filled before the call, since the handler reads the scheme from there.
    Colors = SchemeOfControls();
    if (OnApply)
        OnApply(this);
}
