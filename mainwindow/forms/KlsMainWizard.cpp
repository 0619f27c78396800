/*
 * Shows six picture buttons with captions and remembers which one was pressed, leaving the action
 * itself to the caller. A click marks the row and starts a short one-shot timer; when that fires,
 * the number is turned into a command and the dialog is accepted. Buttons and timer carry the
 * choice number, 1 to 6, in a "Tag" property, which is how it travels from the click to the
 * command. Escape rejects the dialog instead.
 */
#include "mainwindow/forms/KlsMainWizard.h"

#include "devices/forms/KlsRecorderSettingsForm.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/KlsDraw.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "mainwindow/forms/KlsMainGlyphs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int ButtonSize = 40;

// The grey gradient behind the whole chooser.
class TGradientBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        FillGrayGradient(p, width(), height(), 221, 255);
    }
};

// One choice's row: its Tag is the choice, and it shows whether the choice
// is marked.
class TChoiceBox : public QWidget {
public:
    TChoiceBox(QWidget *Parent, int Choice) : QWidget(Parent), Tag(Choice) {}
    const int Tag;
    // Set by MarkChoice, which also calls update(); changing the flag alone does not repaint the
    // row.
    bool Marked = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!Marked)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(137, 163, 223), 1));
        p.setBrush(QColor(223, 230, 247));
        // The half-pixel inset puts the 1-pixel pen on pixel centres, so the frame stays sharp and
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
};

// A glyph button's picture in one state: a framed tile with the command's
// picture in the middle.
QImage ChoiceGlyph(TMainGlyph Glyph, TVclxGlyphButton::TState State)
{
    using S = TVclxGlyphButton;
    QImage image(ButtonSize, ButtonSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // These colours stay for the normal and disabled states; the branches below replace them for
    // hover or focus and for pressed.
    QColor top(252, 252, 252), bottom(226, 226, 226), border(150, 150, 150);
    if (State == S::gsHover || State == S::gsFocus) {
        top = QColor(240, 244, 253);
        bottom = QColor(205, 216, 242);
        border = QColor(90, 120, 200);
    } else if (State == S::gsDown || State == S::gsHoverDown || State == S::gsFocusDown) {
        top = QColor(190, 204, 238);
        bottom = QColor(223, 230, 247);
        border = QColor(60, 90, 170);
    }
    QLinearGradient fill(0, 0, 0, ButtonSize);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setBrush(fill);
    p.setPen(QPen(border, 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, ButtonSize - 1, ButtonSize - 1), 5, 5);
    QImage picture = MainGlyph(Glyph, 28);
    // The tile is already painted here, so the opacity fades only the picture in it.
    if (State == S::gsDisabled) {
        picture = picture.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        p.setOpacity(0.45);
    }
    // A 28-pixel picture in a 40-pixel tile starts at 6, or at 7 while pressed, so it seems to
    // sink with the button.
    const int shift = (State == S::gsDown || State == S::gsHoverDown || State == S::gsFocusDown) ? 1 : 0;
    p.drawImage((ButtonSize - 28) / 2 + shift, (ButtonSize - 28) / 2 + shift, picture);
    return image;
}

// A null object or one without the property gives 0, which is no choice's number.
int Tag(const QObject *Object)
{
    return Object ? Object->property("Tag").toInt() : 0;
}

} // namespace

TKlsMainWizardForm::TKlsMainWizardForm(QWidget *Owner)
    : QDialog(Owner), ImageTop(new QLabel(this)), MainPaintBox(new TGradientBox(this)),
      CloseTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("KlsMainWizardForm"));
    setWindowTitle(QStringLiteral("#Caption"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ImageTop->setObjectName(QStringLiteral("ImageTop"));
    MainPaintBox->setObjectName(QStringLiteral("MainPaintBox"));

    LblWizardCap = new QLabel(QStringLiteral("#WizardCap"), MainPaintBox);
    LblWizardCap->setObjectName(QStringLiteral("LblWizardCap"));
    QFont big = LblWizardCap->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    LblWizardCap->setFont(big);
    LblWizardCap->setWordWrap(true);

    auto *column = new QVBoxLayout(MainPaintBox);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    column->addWidget(LblWizardCap);
    column->addSpacing(6);

    struct TChoice {
        const char *Label, *Hint;
        TMainGlyph Glyph;
    };
    // The order is the numbering: entry i becomes choice i + 1, which CloseTimerTimer casts to
    // TKlsMainWizardCommand. A moved entry needs the same move in that enum.
    static const TChoice choices[ChoiceCount] = {
        {"#Wizard", "#HintWizard", TMainGlyph::Wizard},
        {"#Recorder", "#HintRecorder", TMainGlyph::Record},
        {"#Track", "#HintTrack", TMainGlyph::TrackProcessor},
        {"#Play", "#HintPlay", TMainGlyph::Play},
        {"#Edit", "#HintEdit", TMainGlyph::Edit},
        {"#CDROM", "#HintCDROM", TMainGlyph::AudioCD},
    };
    for (int i = 0; i < ChoiceCount; ++i) {
        const int choice = i + 1;
        auto *box = new TChoiceBox(MainPaintBox, choice);
        box->setObjectName(QStringLiteral("ChoiceBox%1").arg(choice));
        box->setProperty("Tag", choice);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(4, 3, 4, 3);
        row->setSpacing(12);
        auto *button = new TVclxGlyphButton(box);
        button->setObjectName(QStringLiteral("VclxGlyphButton%1").arg(choice));
        button->setProperty("Tag", choice);
        button->setFixedSize(ButtonSize, ButtonSize);
        // ChoiceGlyph can draw the focus states too, but the button is given these five and shows
        // its focus in the bfDot style.
        for (auto state : {TVclxGlyphButton::gsNormal, TVclxGlyphButton::gsDisabled, TVclxGlyphButton::gsDown,
                           TVclxGlyphButton::gsHover, TVclxGlyphButton::gsHoverDown})
            button->SetStateGlyph(state, ChoiceGlyph(choices[i].Glyph, state));
        button->SetFocusStyle(TVclxGlyphButtonFocusStyle::bfDot);
        button->SetHint(QLatin1String(choices[i].Hint));
        button->OnClick = [this](QObject *Sender) { ButtonClick(Sender); };
        // Lets eventFilter see Escape before the button handles the key.
        button->installEventFilter(this);
        auto *label = new QLabel(QLatin1String(choices[i].Label), box);
        label->setObjectName(QStringLiteral("ChoiceLabel%1").arg(choice));
        label->setWordWrap(true);
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        row->addWidget(button);
        row->addWidget(label, 1);
        column->addWidget(box);
        // Element i holds choice i + 1, so SetChoiceEnabled subtracts 1.
        Buttons[size_t(i)] = button;
        ChoiceLabels[size_t(i)] = label;
    }
    column->addStretch();
    auto *bottom = new QHBoxLayout;
    CheckBox1 = new QCheckBox(MainPaintBox);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->installEventFilter(this);
    Label1 = new QLabel(QStringLiteral("#ShowWizardOnStartup"), MainPaintBox);
    Label1->setObjectName(QStringLiteral("Label1"));
    // A QLabel has no click signal of its own, so eventFilter watches the mouse release and
    // toggles the check box for it.
    Label1->installEventFilter(this);
    bottom->addWidget(CheckBox1);
    bottom->addWidget(Label1, 1);
    column->addLayout(bottom);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ImageTop);
    layout->addWidget(MainPaintBox, 1);

    CloseTimer->setObjectName(QStringLiteral("CloseTimer"));
    CloseTimer->setSingleShot(true);
    // Long enough to see the pressed button's mark.
    CloseTimer->setInterval(250);
    connect(CloseTimer, &QTimer::timeout, this, &TKlsMainWizardForm::CloseTimerTimer);

    // FormCreate: the texts, and the picture beside the program when there is one.
    Texts = new TTxtRscAdapter(this);
    Texts->SetLanguage(GetProgramLanguage());
    Texts->SetFileName(ProgramFolder() + QStringLiteral("klsmainwizard.txr"));
    const QImage top = ProgramPicture(QStringLiteral("wizard.jpg"));
    ImageTop->setPixmap(QPixmap::fromImage(top));
    ImageTop->setVisible(!top.isNull());
    // The size is worked out last, when the picture's visibility is settled; a hidden picture
    // takes no room in the layout.
    setMinimumWidth(400);
    adjustSize();
}

bool TKlsMainWizardForm::GetShowOnStart() const
{
    return CheckBox1->isChecked();
}

void TKlsMainWizardForm::SetShowOnStart(bool Value)
{
    CheckBox1->setChecked(Value);
}

// The rows are not kept in a member, so they are picked out of all child widgets by dynamic_cast;
// TChoiceBox has no Q_OBJECT, so findChildren cannot look for that type itself. An unknown choice
// gives false.
bool TKlsMainWizardForm::Marked(int Choice) const
{
    for (auto *w : findChildren<QWidget *>())
        if (auto *box = dynamic_cast<TChoiceBox *>(w); box && box->Tag == Choice)
            return box->Marked;
    return false;
}

void TKlsMainWizardForm::SetChoiceEnabled(int Choice, bool Enabled)
{
    // Choices count from 1 and the arrays from 0: choice 6 is element 5. Numbers outside the range
    // are ignored, as they would index past the arrays.
    if (Choice < 1 || Choice > ChoiceCount)
        return;
    Buttons[size_t(Choice - 1)]->setEnabled(Enabled);
    ChoiceLabels[size_t(Choice - 1)]->setEnabled(Enabled);
}

// Sets and clears all rows in one pass, so at most one is marked. 0 matches no row and therefore
// removes the mark.
void TKlsMainWizardForm::MarkChoice(int Choice)
{
    for (auto *w : findChildren<QWidget *>()) {
        auto *box = dynamic_cast<TChoiceBox *>(w);
        if (box && box->Tag > 0) {
            box->Marked = box->Tag == Choice;
            box->update();
        }
    }
}

// Does not close at once: the number is parked on the timer. A second click within the 250 ms
// replaces it and, as start() restarts a running timer, begins the wait anew.
void TKlsMainWizardForm::ButtonClick(QObject *Sender)
{
    const int choice = Tag(Sender);
    MarkChoice(choice);
    CloseTimer->setProperty("Tag", choice);
    CloseTimer->start();
}

void TKlsMainWizardForm::CloseTimerTimer()
{
    // Matters when this public method is called directly while the timer still runs; the later
    // timeout would close the dialog a second time.
    CloseTimer->stop();
    const int choice = Tag(CloseTimer);
    // Only 1 to 6 become a command. With any other number the dialog still closes as accepted, but
    // FCommand keeps its value.
    if (choice >= mwzWizard && choice <= mwzCD)
        FCommand = TKlsMainWizardCommand(choice);
    done(QDialog::Accepted);
}

void TKlsMainWizardForm::Label1Click()
{
    CheckBox1->toggle();
}

void TKlsMainWizardForm::ButtonEnter(QObject *Sender)
{
    MarkChoice(Tag(Sender));
}

void TKlsMainWizardForm::ButtonExit(QObject *)
{
    MarkChoice(0);
}

void TKlsMainWizardForm::keyPressEvent(QKeyEvent *Event)
{
    // Serves the case where the form itself has the focus; eventFilter does the same for the
    // watched children.
    if (Event->key() == Qt::Key_Escape) {
        done(QDialog::Rejected);
        return;
    }
    QDialog::keyPressEvent(Event);
}

bool TKlsMainWizardForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // The check box and the buttons hand Escape to the form.
    if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Escape) {
        done(QDialog::Rejected);
        // The key ends here; passed on, it could travel up to the form and call done() again.
        return true;
    }
    if (Watched == Label1 && Event->type() == QEvent::MouseButtonRelease) {
        Label1Click();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}
