/*
 * Shows a fixed-size, frameless box with program information and one button. The constructor fills
 * the labels with built-in texts, Localize then replaces those that have a translation, and
 * paintEvent draws the skin behind them. Localize is meant to be called before the box is shown,
 * as the two information labels start out empty.
 */
#include "streamer/forms/KlarisonicStreamerAbout.h"
#include "streamer/forms/KlarisonicStreamerSkin.h"

#include "foundation/core/text/TxtRscAbstract.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TAboutForm::TAboutForm(QWidget *Owner) : QDialog(Owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("AboutForm"));
    setFixedSize(360, 200);
    // The labels are children of the dialog, which deletes them; the object name is set for
    // lookups from outside.
    auto make = [this](const char *Name, const QString &Text, const QString &Style) {
        auto *l = new QLabel(Text, this);
        l->setObjectName(QLatin1String(Name));
        l->setStyleSheet(Style);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        return l;
    };
    Label1 = make("Label1", QStringLiteral("Klarisonic Internet Radio Streamer"),
                  QStringLiteral("color:white;font-weight:bold;font-size:14px"));
    VersionLabel = make("VersionLabel", QStringLiteral("Version 6.40"), QStringLiteral("color:#c8d2f0"));
    CopyrightLabel = make("CopyrightLabel", QStringLiteral("Copyright \u00a9 The Klarisonic developers"),
                          QStringLiteral("color:#c8d2f0"));
    InfoLabel1 = make("InfoLabel1", QString(), QStringLiteral("color:#8fa0d0"));
    InfoLabel2 = make("InfoLabel2", QString(), QStringLiteral("color:#8fa0d0"));
    BtnOk = new QPushButton(QStringLiteral("Ok"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    auto *all = new QVBoxLayout(this);
    for (QLabel *l : {Label1, VersionLabel, CopyrightLabel, InfoLabel1, InfoLabel2})
        all->addWidget(l);
    all->addWidget(BtnOk, 0, Qt::AlignCenter);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    // Centres the box on the primary screen: at 1920x1080 the centres are (959,539) and (179,99),
    // so the box goes to (780,440).
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

// Without text resources the texts of the constructor stay. The heading, the version and the
// button keep theirs in any case.
void TAboutForm::Localize(const TTxtRscAbstract *TextResources)
{
    if (!TextResources)
        return;
    InfoLabel1->setText(TextResources->GetText(QStringLiteral("AboutInfo1")));
    InfoLabel2->setText(TextResources->GetText(QStringLiteral("AboutInfo2")));
    CopyrightLabel->setText(TextResources->GetText(QStringLiteral("AboutCopyright")));
}

void TAboutForm::paintEvent(QPaintEvent *)
{
    // The skin fills the whole box; the labels and the button are child widgets and are painted on
    // top of it afterwards.
    QPainter p(this);
    PaintSkinBackground(p, rect());
}
