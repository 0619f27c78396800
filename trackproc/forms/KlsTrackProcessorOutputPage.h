#pragma once
// The pages that decide where and how the tracks are written: the User page
// of files mode (what happens to the sources, the order of the files) and
// the Target page (output format, resampling, target folder). The controls
// write straight into the window's session record.

#include <QObject>
#include <QString>

#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;
class TTrackProcessorForm;
class TVclxButton;

// Takes over a page the window made with its caption only.
void ClearPageForBuild(QWidget *Page);
// A page button as wide as its caption asks.
TVclxButton *MakePageButton(QWidget *Parent, const char *Name, const QString &Caption);

class TTrackProcessorOutputPages : public QObject {
public:
    explicit TTrackProcessorOutputPages(TTrackProcessorForm &Form);

    // ---- User page (files mode)
    QWidget *TabUserRightPanel = nullptr;
    QGroupBox *rgOverwriteFiles = nullptr;
    QButtonGroup *OverwriteModes = nullptr;
    QCheckBox *cbUseOutputFormat = nullptr;
    TVclxButton *BtnUserUp = nullptr, *BtnUserDown = nullptr;
    // ---- Target page
    QComboBox *cboxFormat = nullptr;
    QCheckBox *cbFormatResample = nullptr;
    QWidget *FormatResamplePanel = nullptr;
    QComboBox *cboxResampleFrequency = nullptr, *cboxResampleBits = nullptr, *cboxResampleChannels = nullptr;
    QLabel *TargetDirLabel = nullptr;
    QLineEdit *edTargetDir = nullptr;
    TVclxButton *BtnTargetDir = nullptr, *BtnTargetDirDefault = nullptr;

    // The tag level of each entry of cboxFormat: 0 no tags, 1 ID3v1 only,
    // 2 both.
    int FormatTagLevel(int Index) const;
    // The chosen format carries tags, or files mode keeps the sources' own.
    bool TagsSupported() const;

    TTrackFileMode TrackFileMode() const;
    // Puts the session record's output settings into the controls.
    void ShowSession();

    void rgOverwriteFilesClick();
    void cbUseOutputFormatClick();
    void cboxFormatChange();
    void BtnUserUpClick();
    void BtnUserDownClick();
    void BtnTargetDirClick();
    void BtnTargetDirDefaultClick();
    void cbFormatResampleClick();
    void SetTargetDir(const QString &Dir);
    void RenumberFileList();
    // The target folder exists (or was made when the user agreed) and takes
    // files; otherwise says why and returns false. Modes that write beside
    // the sources need no folder.
    bool CheckTargetDir(bool Ask = true);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // The User page's list and its options side by side where the page is
    // wide enough, else one below the other: never a sideways scroll bar.
    void FitUserPage();
    void BuildUserPage();
    void BuildTargetPage();
    void PageChanged(int Index);
    void ExchangeTracks(int A, int B);

    TTrackProcessorForm &FForm;
    QWidget *FFormatHome = nullptr;
    // The tags each entry of cboxFormat carries (0 none, 1 ID3v1, 2 both).
    std::vector<int> FTagLevels;
    bool FShowing = false;
};
