/*
 * Builds the common welcome dialog in code, fills its labels from a text resource and chains the
 * four dialogs into one question tree. A click or a digit key stores the button's number in Result
 * and then accepts; Escape rejects and leaves Result at 0. An event filter on the paint area and
 * on the buttons does the gradient and the digit keys, so neither needs a class of its own.
 * TrackProcessorWelcomeMethod turns the answers of two or three dialogs in a row into one method
 * number.
 */
#include "trackproc/forms/KlsTrackProcessorWelcomeDialog.h"

#include "trackproc/forms/KlsTrackProcessorWelcome.h"
#include "trackproc/forms/KlsTrackProcessorWelcome2.h"
#include "trackproc/forms/KlsTrackProcessorWelcome3.h"
#include "trackproc/forms/KlsTrackProcessorWelcome4.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/KlsDraw.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

TTrackProcessorWelcomeDialog::TTrackProcessorWelcomeDialog(QWidget *MainForm, const char *Name,
                                                           const char *CaptionKey, const char *SelectionKey,
                                                           const char *Number, int ButtonCount)
    : QDialog(MainForm), FNumber(QLatin1String(Number))
{
    setObjectName(QLatin1String(Name));
    setWindowTitle(QLatin1Char('#') + QLatin1String(CaptionKey));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xDD, 0xDD, 0xDD)); // 14540253
    setPalette(pal);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("TopPanel"));
    auto *topLayout = new QGridLayout(top);
    Image1 = new QLabel(top);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    topLayout->addWidget(Image1, 0, 0, 2, 1);
    WizardCaptionLabel = new QLabel(QStringLiteral("#WizardCaption"), top);
    WizardCaptionLabel->setObjectName(QStringLiteral("WizardCaptionLabel"));
    QFont bold = WizardCaptionLabel->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    WizardCaptionLabel->setFont(bold);
    CapSelectionLabel = new QLabel(QLatin1Char('#') + QLatin1String(SelectionKey), top);
    CapSelectionLabel->setObjectName(QStringLiteral("CapSelectionLabel"));
    CapSelectionLabel->setWordWrap(true);
    topLayout->addWidget(WizardCaptionLabel, 0, 1);
    topLayout->addWidget(CapSelectionLabel, 1, 1);
    topLayout->setColumnStretch(1, 1);
    column->addWidget(top);

    MainPaintBox = new QWidget(this);
    MainPaintBox->setObjectName(QStringLiteral("MainPaintBox"));
    // The filter catches this widget's paint events, which is how the gradient gets drawn.
    MainPaintBox->installEventFilter(this);
    auto *grid = new QGridLayout(MainPaintBox);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(12);
    // Each choice takes two grid rows, with the button spanning both beside its text and hint.
    // Button 3 sits at rows 4 and 5 and goes with Label3 and Label13.
    for (int i = 1; i <= ButtonCount; ++i) {
        auto *b = new TVclxButton(MainPaintBox);
        b->setObjectName(QStringLiteral("BitBtn%1").arg(i));
        // BtnXClick reads this property back as the dialog's result, so it counts from 1 and
        // leaves 0 for no choice.
        b->setProperty("Tag", i);
        b->SetCaption(QString::number(i));
        b->setFixedSize(48, 48);
        b->setCursor(Qt::PointingHandCursor);
        b->OnClick = [this](QObject *Sender) { BtnXClick(Sender); };
        // Key presses go to the focused button first, so the digits have to be caught there.
        b->installEventFilter(this);
        auto *choice = new QLabel(MainPaintBox);
        choice->setObjectName(QStringLiteral("Label%1").arg(i));
        choice->setFont(bold);
        auto *hint = new QLabel(MainPaintBox);
        hint->setObjectName(QStringLiteral("Label%1").arg(10 + i));
        hint->setWordWrap(true);
        hint->setFixedWidth(380);
        grid->addWidget(b, 2 * (i - 1), 0, 2, 1, Qt::AlignTop);
        grid->addWidget(choice, 2 * (i - 1), 1);
        grid->addWidget(hint, 2 * (i - 1) + 1, 1);
        Buttons.push_back(b);
        ChoiceLabels.push_back(choice);
        HintLabels.push_back(hint);
    }
    column->addWidget(MainPaintBox, 1);
    // Comes last because it walks the button and label vectors filled above.
    FormCreate();
}

void TTrackProcessorWelcomeDialog::FormCreate()
{
    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + QStringLiteral("klstrackprocessor.txr"));
    for (size_t i = 0; i < Buttons.size(); ++i) {
        // The third button of the dialog numbered "01" gets n = "013", and so the keys
        // "itmSelect013" and "HintMethod013".
        const QString n = FNumber + QString::number(i + 1);
        ChoiceLabels[i]->setText(texts->GetText(QStringLiteral("itmSelect") + n));
        HintLabels[i]->setText(texts->GetText(QStringLiteral("HintMethod") + n));
    }
    // The texts are already in the labels; without this the adapter would live on as a child until
    // the dialog goes.
    delete texts;
    const QFileInfo program(QCoreApplication::applicationFilePath());
    // Only the last suffix of the program name is dropped: "app.exe" looks for "apptop.jpg" in the
    // same folder. If the file is absent or can't be loaded, Image1 stays without a picture.
    const QString picture = program.path() + QLatin1Char('/') + program.completeBaseName() + QStringLiteral("top.jpg");
    if (QFile::exists(picture)) {
        QPixmap pixmap;
        if (pixmap.load(picture, "JPG"))
            Image1->setPixmap(pixmap);
    }
}

void TTrackProcessorWelcomeDialog::MainPaintBoxPaint()
{
    // Qt lets a painter work on a widget only while that widget handles a paint event, so this may
    // be called only from the filter's paint branch.
    QPainter canvas(MainPaintBox);
    FillGrayGradient(canvas, MainPaintBox->width(), MainPaintBox->height(), 204, 255);
}

void TTrackProcessorWelcomeDialog::BtnXClick(QObject *Sender)
{
    auto *button = qobject_cast<TVclxButton *>(Sender);
    if (!button)
        return;
    // Set before accept, since the caller reads Result as soon as the dialog has ended.
    Result = button->property("Tag").toInt();
    accept();
}

bool TTrackProcessorWelcomeDialog::BtnXKeyPress(int Key)
{
    // The upper limit follows the number of buttons: with two, keys 1 and 2 choose, while 3 is not
    // taken and goes on to the button.
    if (Key >= Qt::Key_1 && Key < Qt::Key_1 + int(Buttons.size())) {
        Result = Key - Qt::Key_0;
        accept();
        return true;
    }
    if (Key == Qt::Key_Escape) {
        reject();
        return true;
    }
    return false;
}

void TTrackProcessorWelcomeDialog::FormKeyPress(int Key)
{
    if (Key == Qt::Key_Escape)
        reject();
}

bool TTrackProcessorWelcomeDialog::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == MainPaintBox && Event->type() == QEvent::Paint) {
        MainPaintBoxPaint();
        // False lets the normal paint handling follow; a plain QWidget draws nothing there that
        // would cover the gradient.
        return false;
    }
    // A key that BtnXKeyPress doesn't take returns false and reaches the button, so Space still
    // presses it.
    if (Event->type() == QEvent::KeyPress && qobject_cast<TVclxButton *>(Watched))
        return BtnXKeyPress(static_cast<QKeyEvent *>(Event)->key());
    return QDialog::eventFilter(Watched, Event);
}

void TTrackProcessorWelcomeDialog::keyPressEvent(QKeyEvent *Event)
{
    FormKeyPress(Event->key());
    // FormKeyPress has already rejected on Escape; QDialog would reject a second time.
    if (Event->key() != Qt::Key_Escape)
        QDialog::keyPressEvent(Event);
}

void TTrackProcessorWelcomeDialog::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // The size has to be settled before centring, because the move uses the dialog's own centre.
    adjustSize();
    if (QWidget *main = parentWidget())
        move(main->mapToGlobal(main->rect().center()) - rect().center());
}

int TrackProcessorWelcomeMethod(QWidget *MainForm, const std::function<int(QDialog &)> &Run)
{
    // Each dialog's number, or 0 when it was cancelled.
    auto ask = [&](TTrackProcessorWelcomeDialog &&Dialog) {
        // The dialog is a temporary in the switch condition, so it is destroyed before the next
        // one is created. An accepted dialog whose Result is still 0 counts as cancelled too.
        const int code = Run ? Run(Dialog) : Dialog.exec();
        return code == QDialog::Accepted ? Dialog.Result : 0;
    };
    // The method numbers don't follow the order of the questions. Answers 1, 1, 1 give 1 and 1, 1,
    // 2 give 3; 1, 2 gives 2 and 1, 3 gives 4; 2, 1 gives 5 and 2, 2 gives 6. Cancelling at any
    // depth ends the whole chain with 0 and does not go back a question.
    switch (ask(TTrackProcessorWelcome(MainForm))) {
    case 1:
        switch (ask(TTrackProcessorWelcome2(MainForm))) {
        case 1:
            switch (ask(TTrackProcessorWelcome3(MainForm))) {
            case 1:
                return 1;
            case 2:
                return 3;
            default:
                return 0;
            }
        case 2:
            return 2;
        case 3:
            return 4;
        default:
            return 0;
        }
    case 2:
        switch (ask(TTrackProcessorWelcome4(MainForm))) {
        case 1:
            return 5;
        case 2:
            return 6;
        default:
            return 0;
        }
    default:
        return 0;
    }
}
