/*
 * Runs the disco window, which draws a scene into an off-screen image and hands that to the paint
 * box. Feed passes sound frames to the scene and draws the letters, while a 55 ms timer moves the
 * stars and a one-second timer drives the scene's slower step. Both timers start when the window
 * is shown. PaintScene rebuilds the image when the box changes size, and ShowScene passes the
 * result on.
 */
#include "displays/forms/KlsDisco.h"

#include "devices/core/WavType.h"
#include "displays/forms/DisplayPaintBox.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCloseEvent>
#include <QFile>
#include <QPainter>
#include <QTimer>

namespace {

const QString DiscoSection = QStringLiteral("DiscoDisplay");

} // namespace

TDiscoForm::TDiscoForm(QWidget *Owner) : TDiscoForm(Owner, QRect()) {}

TDiscoForm *TDiscoForm::CreatePlaced(QWidget *Owner, const QRect &Rect)
{
    return new TDiscoForm(Owner, Rect);
}

TDiscoForm::TDiscoForm(QWidget *Owner, const QRect &Placed) : QWidget(Owner), FPlacement(DiscoSection)
{
    // Closing deletes the form, and the destructor then stores the placement; a pointer kept
    // elsewhere must be dropped in OnClose.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Disco Space"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    PaintBox = CreateDisplayArea(this, BtnMenu, BtnClose);
    BtnMenu->hide();
    PaintBox->OnResize = [this](QObject *) { PaintScene(); };
    PaintBox->OnDblClick = [this](QObject *) {
        if (!FPlacement.ToggleFullView(this))
            close();
    };
    BtnClose->OnClick = [this](QObject *) { BtnCloseClick(); };

    const QString picture = ProgramFolder() + QStringLiteral("discomixer.jpg");
    if (QFile::exists(picture))
        FPicture.load(picture, "JPG");

    DiscoTimer1000 = new QTimer(this);
    DiscoTimer1000->setInterval(1000);
    connect(DiscoTimer1000, &QTimer::timeout, this, [this] { DiscoTimer1000Timer(); });
    DiscoTimer55 = new QTimer(this);
    DiscoTimer55->setInterval(55);
    connect(DiscoTimer55, &QTimer::timeout, this, [this] { DiscoTimer55Timer(); });

    // The style decides border and first size; a given rectangle wins.
    FPlacement.Apply(this, QSize(500, 300), QSize(200, 150), Placed);
    BtnClose->setVisible(FPlacement.Borderless());
}

TDiscoForm::~TDiscoForm()
{
    FPlacement.Store();
}

void TDiscoForm::SetWav(const TWav *Wav)
{
    // Just the pointer is kept, and InitBands reads through it at each show, so the document must
    // stay alive or be replaced here first.
    FWav = Wav;
}

void TDiscoForm::InitBands()
{
    if (!FWav)
        return;
    FScene.InitBands(FWav->Frequency);
    PaintScene();
}

bool TDiscoForm::Minimized() const
{
    return isMinimized();
}

void TDiscoForm::Feed(const TStereoFrame *Frames, int Count)
{
    if (Minimized() || !Frames || Count <= 0)
        return;
    FScene.Feed(Frames, Count);
    FScene.DrawLetters(FSceneBitmap);
    ShowScene();
}

void TDiscoForm::DiscoTimer1000Timer()
{
    if (Minimized())
        return;
    FScene.Second();
    // Moves and resizes have no tracking of their own here, so the rectangle is noted once a
    // second and once more on closing.
    FPlacement.Track(this);
}

void TDiscoForm::DiscoTimer55Timer()
{
    if (Minimized() || FSceneBitmap.isNull())
        return;
    FScene.MoveStars(FSceneBitmap.width(), FSceneBitmap.height());
    FScene.DrawStars(FSceneBitmap, false);
    ShowScene();
    FScene.SetAdvance();
}

void TDiscoForm::PaintScene()
{
    const QSize s = PaintBox->size();
    if (s.isEmpty()) {
        FSceneBitmap = QImage();
        PaintBox->Bitmap = QImage();
        return;
    }
    if (FSceneBitmap.size() != s) {
        FSceneBitmap = QImage(s, QImage::Format_RGB32);
        FSceneBitmap.fill(Qt::black);
    }
    FScene.DrawStars(FSceneBitmap, true);
    if (!FPicture.isNull()) {
        QPainter p(&FSceneBitmap);
        // The picture fills the lower half, and subtracting the halved height leaves no gap at odd
        // sizes: 151 rows give a start at 75 and 76 rows of picture.
        p.drawImage(QRect(0, s.height() / 2, s.width(), s.height() - s.height() / 2), FPicture);
    }
    ShowScene();
}

void TDiscoForm::ShowScene()
{
    // QImage shares its pixels until one side is written, so the next drawing into FSceneBitmap
    // leaves the image in the box unchanged.
    PaintBox->Bitmap = FSceneBitmap;
    PaintBox->update();
}

void TDiscoForm::BtnCloseClick()
{
    close();
}

void TDiscoForm::resizeEvent(QResizeEvent *)
{
    BtnClose->move(width() - BtnClose->width(), 0);
}

void TDiscoForm::showEvent(QShowEvent *)
{
    if (!FPlacement.Borderless())
        BtnClose->hide();
    // The bands are set up anew at each show, from the document's current rate.
    InitBands();
    DiscoTimer1000->start();
    DiscoTimer55->start();
}

void TDiscoForm::closeEvent(QCloseEvent *e)
{
    // The last geometry is taken while the form still stands; the destructor writes it.
    FPlacement.Track(this);
    if (OnClose)
        OnClose(this);
    e->accept();
}
