/*
 * Shows the CD drives in a popup and keeps the user's pick in FChoice. Selecting an item stores
 * its row and unlocks OK, while the system player button stores SystemPlayerChoice and accepts at
 * once. Choice() is to be read only after the dialog was accepted, because a cancelled one can
 * still hold the row selected before.
 */
#include "mainwindow/forms/KlsCDPlayerSelect.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "wavedata/core/cd/WavLoadScsiCD.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QIcon DriveIcon()
{
    QPixmap pixmap(32, 32);
    // A new pixmap has undefined content; unfilled, it would show around the drawn drive.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(200, 200, 210));
    p.setPen(QColor(90, 90, 100));
    p.drawRoundedRect(2, 10, 28, 14, 2, 2);
    p.setBrush(QColor(60, 60, 70));
    p.drawRect(6, 15, 20, 3);
    return QIcon(pixmap);
}

} // namespace

// As a popup, the window closes on a click outside it, and the caller sees that as Cancel.
TCDPlayerSelectForm::TCDPlayerSelectForm(QWidget *AOwner)
    : QDialog(AOwner, Qt::Popup | Qt::FramelessWindowHint), DriveListView(new QListWidget(this)),
      BtnOk(new TVclxButton(this)), BtnCancel(new TVclxButton(this)), BtnMediaPlayer(new TVclxButton(this))
{
    setObjectName(QStringLiteral("CDPlayerSelectForm"));
    DriveListView->setObjectName(QStringLiteral("DriveListView"));
    DriveListView->setViewMode(QListView::IconMode);
    DriveListView->setIconSize(QSize(32, 32));
    DriveListView->setGridSize(QSize(120, 72));
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->SetCaption(QStringLiteral("#Ok"));
    BtnOk->SetDefault(true);
    // Locked until an item is selected, so OK cannot hand out the initial -1.
    BtnOk->setEnabled(false);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->SetCaption(QStringLiteral("#Cancel"));
    BtnCancel->SetCancel(true);
    BtnMediaPlayer->setObjectName(QStringLiteral("BtnMediaPlayer"));
    BtnMediaPlayer->SetCaption(QStringLiteral("#WindowsMediaPlayer"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnMediaPlayer);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DriveListView);
    layout->addLayout(buttons);
    resize(360, 200);

    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    // Has to come before the loop below, which asks the adapter for the "CDDrive" text.
    texts->SetFileName(ProgramFolder() + QStringLiteral("klscdplayerselect.txr"));

    // One item per CD drive; its index is the player's drive number.
    const QIcon icon = DriveIcon();
    // Rows must keep this order: sorting the list or leaving out a drive would make a row number
    // open a different drive.
    for (int i = 0; i < TWavLoadScsiCD::GetDriveCount(); ++i) {
        QString name;
        TWavLoadScsiCD::GetDriveName(i, name);
        DriveListView->addItem(new QListWidgetItem(icon, name + QLatin1Char('\n') + texts->GetText(QStringLiteral("CDDrive"))));
    }
    // Chosen means selected: the list makes its first item current on
    // focus alone, which chooses nothing.
    connect(DriveListView, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem *> chosen = DriveListView->selectedItems();
        if (chosen.isEmpty())
            return;
        // An emptied selection returns above, so the last row chosen stays in force.
        FChoice = DriveListView->row(chosen.first());
        BtnOk->setEnabled(true);
    });
    // The first press of a double click has already selected the item, so FChoice is set by now.
    connect(DriveListView, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    BtnOk->OnClick = [this](QObject *) { accept(); };
    BtnCancel->OnClick = [this](QObject *) { reject(); };
    BtnMediaPlayer->OnClick = [this](QObject *) {
        FChoice = SystemPlayerChoice;
        accept();
    };
}
