#pragma once
// The disc information window: the disc's type, sessions and tracks (a
// tree of sessions with each track's length) and the free space.

#include <QDialog>

class QLabel;
class QTreeWidget;
class TCDBurnDevice;
class TTxtRscAbstract;
class TVclxButton;

class TKlsCDBurnInfoForm : public QDialog {
    Q_OBJECT
public:
    explicit TKlsCDBurnInfoForm(QWidget *Owner = nullptr);

    void SetTxr(TTxtRscAbstract *Value);
    // A different drive refreshes the window.
    void SetDevice(TCDBurnDevice *Value);
    void Refresh();

    QLabel *DiskTypeLabel, *NumSessionLabel, *NumTracksLabel, *FreeSpaceLabel, *DetailsLabel;
    QTreeWidget *Tree;
    TVclxButton *VclxButton1;

private:
    QString Txr(const char *Key) const;

    TTxtRscAbstract *FTxr = nullptr;
    TCDBurnDevice *FDevice = nullptr;
};
