/*
 * Shows what the disc in a burning device holds: its type, the number of sessions and tracks, a
 * tree of tracks under their sessions, and the free space as playing time. The constructor only
 * builds the empty window. SetDevice stores the device and calls Refresh, which reads the profile,
 * the table of contents and the track records and fills the labels and the tree. The text source
 * should be set before the device, because Refresh takes its words from it and SetTxr does not
 * refresh again.
 */
#include "cdburner/forms/CdBurnInfoForm.h"

#include "cdengine/core/CdBurnDevice.h"
#include "cdburner/forms/CdBurnTexts.h"
#include "cdengine/core/CdBurnUtils.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A track's length from its size in blocks.
int BlocksToMs(uint32_t Blocks) { return int(std::lrint(2352.0 * Blocks / 4 / 44100 * 1000)); }

} // namespace

// The labels, the tree and the button get the dialog as parent, so Qt deletes them with it.
TKlsCDBurnInfoForm::TKlsCDBurnInfoForm(QWidget *Owner)
    : QDialog(Owner), DiskTypeLabel(new QLabel(this)), NumSessionLabel(new QLabel(this)),
      NumTracksLabel(new QLabel(this)), FreeSpaceLabel(new QLabel(this)),
      DetailsLabel(new QLabel(QStringLiteral("#Details"), this)), Tree(new QTreeWidget(this)),
      VclxButton1(new TVclxButton(this))
{
    setObjectName(QStringLiteral("KlsCDBurnInfoForm"));
    DiskTypeLabel->setObjectName(QStringLiteral("DiskTypeLabel"));
    NumSessionLabel->setObjectName(QStringLiteral("NumSessionLabel"));
    NumTracksLabel->setObjectName(QStringLiteral("NumTracksLabel"));
    FreeSpaceLabel->setObjectName(QStringLiteral("FreeSpaceLabel"));
    for (QLabel *l : {DiskTypeLabel, NumSessionLabel, NumTracksLabel, FreeSpaceLabel})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderHidden(true);
    Tree->setMinimumSize(361, 377);
    VclxButton1->setObjectName(QStringLiteral("VclxButton1"));
    VclxButton1->SetCaption(QStringLiteral("#Ok"));
    VclxButton1->SetDefault(true);
    VclxButton1->setFixedSize(97, 25);
    VclxButton1->OnClick = [this](QObject *) { accept(); };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    for (QLabel *l : {DiskTypeLabel, NumSessionLabel, NumTracksLabel, FreeSpaceLabel})
        layout->addWidget(l);
    layout->addWidget(DetailsLabel);
    layout->addWidget(Tree, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(VclxButton1);
    layout->addLayout(buttons);
    resize(392, 529);
}

void TKlsCDBurnInfoForm::SetTxr(TTxtRscAbstract *Value)
{
    FTxr = Value;
    LocalizeComponent(FTxr, this, true);
}

QString TKlsCDBurnInfoForm::Txr(const char *Key) const { return TextOf(FTxr, Key); }

void TKlsCDBurnInfoForm::SetDevice(TCDBurnDevice *Value)
{
    // Setting the same device again reads nothing; after a change of disc Refresh has to be called
    // directly.
    if (Value == FDevice)
        return;
    FDevice = Value;
    Refresh();
}

void TKlsCDBurnInfoForm::Refresh()
{
    // Emptied first, because the loop below looks for sessions already in the tree and would
    // otherwise add the tracks a second time.
    Tree->clear();
    if (!FDevice)
        return;
    TCDBurnDiskInfo *disc = FDevice->DiskInfo();
    TScsiProfileDeviceDiscTypes profile;
    disc->GetProfile(profile);
    DiskTypeLabel->setText(profile.Text + QStringLiteral("  /  ") + profile.Name);
    TCDBurnToc toc;
    disc->ReadToc(toc);
    // Count is taken as one more than the number of tracks: a count of 13 shows 12 tracks and
    // reads records 1 to 12. Below 1 the disc is reported as empty.
    const int n = toc.Count;
    if (n < 1) {
        NumSessionLabel->setText(Txr("DiskEmpty"));
        NumTracksLabel->clear();
    } else {
        NumTracksLabel->setText(QString::number(n - 1) + QLatin1Char(' ') + (n - 1 < 2 ? Txr("Track") : Txr("Tracks")));
        for (int t = 1; t <= n - 1; ++t) {
            TCDBurnTrackRecord record;
            disc->ReadTrackRecord(t, record);
            QTreeWidgetItem *session = nullptr;
            // The session number is kept in the item's UserRole data, so the search does not
            // depend on the translated text. A session gets its item when its first track turns
            // up, so sessions stand in the order of their tracks.
            for (int i = 0; i < Tree->topLevelItemCount(); ++i)
                if (Tree->topLevelItem(i)->data(0, Qt::UserRole).toInt() == record.SessionNumber)
                    session = Tree->topLevelItem(i);
            if (!session) {
                session = new QTreeWidgetItem(Tree, {Txr("Session") + QLatin1Char(' ') +
                                                     QString::number(record.SessionNumber)});
                session->setData(0, Qt::UserRole, record.SessionNumber);
            }
            // Track numbers are padded to two digits, 7 becoming "07". The length follows from the
            // size: 4500 blocks of 2352 bytes are 2646000 frames of 4 bytes, or 60000 ms at 44100
            // a second.
            new QTreeWidgetItem(session, {Txr("Track") + QLatin1Char(' ') +
                                          QStringLiteral("%1").arg(t, 2, 10, QLatin1Char('0')) + QString(5, ' ') +
                                          MsToTimeText(BlocksToMs(record.TrackSize))});
        }
        Tree->expandAll();
        // Counted from the tree, so a session without a track in it is not included.
        const int sessions = Tree->topLevelItemCount();
        NumSessionLabel->setText(QString::number(sessions) + QLatin1Char(' ') +
                                 (sessions < 2 ? Txr("Session") : Txr("Sessions")));
    }
    TCDBurnTrackRecord free;
    // The size in record 255 is shown as the free space, in the same time format as the tracks. It
    // is read for an empty disc as well.
    disc->ReadTrackRecord(255, free);
    const QString room = Txr("FreeSpace") + QStringLiteral(" = ") + MsToTimeText(BlocksToMs(free.TrackSize));
    FreeSpaceLabel->setText(room);
}
