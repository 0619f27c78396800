/*
 * Shows a frameless, fixed-size white dialog with a painted banner above its labels and one
 * button. The constructor lays out the controls below the space that paintEvent fills, and SetTxr
 * localises the texts afterwards. The button, a click on the window and the timer all end the
 * dialog through accept.
 */
#include "cdburner/forms/CdBurnAboutForm.h"

#include "foundation/core/config/KlsVersion.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

// The minor version is padded to two digits, so major 3 and minor 7 read "Version 3.07".
TKlsCDBurnAboutForm::TKlsCDBurnAboutForm(QWidget *Owner)
    : QDialog(Owner, Qt::Dialog | Qt::FramelessWindowHint), ProductLabel(new QLabel(QStringLiteral("#CDBurn"), this)),
      VersionLabel(new QLabel(QStringLiteral("Version %1.%2").arg(KlsVersionMajor).arg(KlsVersionMinor, 2, 10,
                                                                                         QLatin1Char('0')),
                              this)),
      InfoImportantLabel(new QLabel(QStringLiteral("#InfoImportant"), this)),
      MakerLabel(new QLabel(QStringLiteral("#MakerAddress"), this)), BtnClose(new TVclxButton(this)),
      AutoCloseTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("KlsCDBurnAboutForm"));
    setFixedSize(692, 416);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    ProductLabel->setObjectName(QStringLiteral("ProductLabel"));
    QFont big = ProductLabel->font();
    big.setPointSize(20);
    big.setBold(true);
    ProductLabel->setFont(big);
    VersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    InfoImportantLabel->setObjectName(QStringLiteral("InfoImportantLabel"));
    InfoImportantLabel->setWordWrap(true);
    InfoImportantLabel->setStyleSheet(QStringLiteral("color: navy;"));
    MakerLabel->setObjectName(QStringLiteral("MakerLabel"));
    MakerLabel->setToolTip(QStringLiteral("#HintVeltraxLogoImage"));
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->SetCaption(QStringLiteral("#Ok"));
    BtnClose->SetDefault(true);
    BtnClose->OnClick = [this](QObject *) { accept(); };
    auto *layout = new QVBoxLayout(this);
    // The top margin keeps the labels clear of the banner, which paintEvent ends at y = 90.
    layout->setContentsMargins(24, 110, 24, 16);
    layout->addWidget(ProductLabel);
    layout->addWidget(VersionLabel);
    layout->addSpacing(12);
    layout->addWidget(InfoImportantLabel);
    layout->addStretch();
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(MakerLabel, 1);
    bottom->addWidget(BtnClose);
    layout->addLayout(bottom);
    // The timer is set up here but not started; a caller that wants the window to close by itself
    // starts it.
    AutoCloseTimer->setInterval(5000);
    connect(AutoCloseTimer, &QTimer::timeout, this, [this] {
        // The timer repeats by default, so it is stopped before the dialog ends.
        AutoCloseTimer->stop();
        accept();
    });
}

void TKlsCDBurnAboutForm::SetTxr(TTxtRscAbstract *Value) { LocalizeComponent(Value, this, true); }

void TKlsCDBurnAboutForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The banner: a disc on a blue band.
    QLinearGradient band(0, 0, width(), 0);
    band.setColorAt(0, QColor(20, 40, 120));
    band.setColorAt(1, QColor(90, 140, 220));
    // Inset by one pixel to leave room for the frame drawn last.
    p.fillRect(QRect(1, 1, width() - 2, 90), band);
    p.setRenderHint(QPainter::Antialiasing);
    // In the 692 wide window the centre lies at x = 612, so the disc of radius 38 spans 574 to 650
    // across and 8 to 84 down, inside the band.
    const QPointF centre(width() - 80, 46);
    QRadialGradient disc(centre, 38);
    disc.setColorAt(0, QColor(250, 250, 255));
    disc.setColorAt(0.7, QColor(190, 200, 230));
    disc.setColorAt(1, QColor(140, 150, 200));
    p.setBrush(disc);
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre, 38, 38);
    p.setBrush(QColor(20, 40, 120));
    p.drawEllipse(centre, 7, 7);
    // Without smoothing the one-pixel frame stays sharp. The brush must be cleared too, or
    // drawRect would fill the whole window with the colour of the disc's hole.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QColor(0, 0, 128));
    // A one-pixel outline covers one pixel more than the given size, hence the minus one on both
    // sides.
    p.drawRect(0, 0, width() - 1, height() - 1);
}

void TKlsCDBurnAboutForm::mousePressEvent(QMouseEvent *) { accept(); }
