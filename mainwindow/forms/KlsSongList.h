#pragma once
// The song-list window: named lists of audio files kept in the song-list
// file, the current song picked from the list, and in edit mode a file
// browser to build lists. It plays nothing itself: it reports the current
// song, play and escape requests and list changes to the main window, which
// asks it for the songs. Every change of a list is written back at once.

#include "foundation/forms/controls/VclxTypes.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMdiArea;
class QSplitter;
class QTimer;
class TSongListFile;
class TTxtRscAdapter;
class TVclxButton;
struct TCfg;

class TSongListForm : public QWidget {
    Q_OBJECT
public:
    // In Area as a child window when given, else a window of its own.
    explicit TSongListForm(QMdiArea *Area, const QString &ListFileName);
    ~TSongListForm() override;

    // The frame that shows the window (the child window's frame or itself).
    QWidget *Frame() const;

    // The main window's side.
    void SetCfg(const TCfg *Cfg) { FCfg = Cfg; }
    void OpenSongList(const QString &ListName);
    int SongCount() const;
    QString SongAt(int Index) const;
    int CurrentSong() const;
    void SelectSong(int Index);
    // The song-list file is damaged, or a change could not be written into
    // it: the lists shown are kept, the file is left as it is.
    bool FileFailed() const { return FFileFailed; }
    QString ListName() const;

    std::function<void(QObject *Sender, const QString &FileName)> OnSongChange;
    TNotifyEvent OnListChange; // the current list was created empty or deleted, or the window closes
    TNotifyEvent OnPlaySong;
    TNotifyEvent OnEscape;
    TNotifyEvent OnClosed;

    // The browser's folder (shown in edit mode).
    QString Folder() const { return FFolder; }
    void SetFolder(const QString &Folder);

    // Controls.
    QLabel *LblSongList = nullptr;
    TVclxButton *BtnEdit = nullptr;
    QComboBox *SongListNames = nullptr;
    QListWidget *SongList = nullptr;
    QSplitter *Splitter = nullptr;
    QWidget *SelectionPanel = nullptr;
    TVclxButton *BtnNew = nullptr, *BtnDelete = nullptr, *BtnMoveUp = nullptr, *BtnMoveDown = nullptr,
                *BtnAddList = nullptr, *BtnRemoveList = nullptr;
    TVclxButton *BtnSelectAll = nullptr, *BtnSelectWAV = nullptr, *BtnSelectKLS = nullptr, *BtnSelectMP3 = nullptr,
                *BtnSelectUser = nullptr;
    QLineEdit *UserFileMask = nullptr;
    QComboBox *DriveComboBox = nullptr;
    QListWidget *DirectoryListBox = nullptr;
    QListWidget *FileListBox = nullptr;
    QTimer *CheckSongIndexChangeTimer = nullptr;

    // Handlers.
    void SongListNamesChange();
    void BtnEditClick();
    void BtnSelectClick(TVclxButton *Button);
    void UserFileMaskChange();
    void DriveComboBoxChange();
    void DirectoryListBoxOpen(const QString &Entry);
    void BtnNewClick();
    void BtnDeleteClick();
    void BtnAddListClick();
    void BtnRemoveListClick();
    void BtnMoveUpClick();
    void BtnMoveDownClick();
    void CheckSongIndexChangeTimerTimer();
    bool FormCloseQuery();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    void LoadListNames(const QString &Preferred);
    void LoadList(const QString &Name);
    void EnableControls(bool Enable);
    void SetEditMode(bool On);
    void ClearSongs();
    QStringList Songs() const;
    // Writes the current list's songs, or the selected list's name.
    void StoreSongs();
    void StoreSelectedName();
    void Stored(bool Ok);
    void ListChange();
    void FillFileList();
    void SetMask(const QString &Mask);
    QString NoListText() const;
    bool RealListSelected() const;

    TTxtRscAdapter *FTexts = nullptr;
    std::unique_ptr<TSongListFile> FFile;
    QWidget *FFrame = nullptr;
    const TCfg *FCfg = nullptr;
    QString FFolder;
    QString FMask;
    int FLastIndex = -1;
    QString FLastFileName;
    QString FLastListName;
    bool FListChanged = false;
    bool FPlayRequest = false;
    bool FEscapeRequest = false;
    bool FFileFailed = false;
    bool FClosed = false;
};
