#pragma once
// The modal dialog in which the user edits the editor colour scheme, with a
// live preview of a made-up stereo wave with two tracks, a selection and the
// cursor. The opener sets Colors before showing it and reads it after OK;
// Apply hands the scheme to the opener at once through OnApply.

#include "editor/forms/views/WavEditorColors.h"
#include "foundation/forms/controls/VclxTypes.h"

#include <QDialog>
#include <QLabel>

class QCheckBox;
class QComboBox;
class TTxtRsc;
class TVclxButton;
class TVclxHTrackBar;
class TWavPaintBox;
class TWavTmp;
class TWavTmpPeaksMan;

// A colour field: shows its colour, its caption in a readable colour on it,
// and reports clicks.
class TWavColorPanel : public QLabel {
    Q_OBJECT
public:
    explicit TWavColorPanel(QWidget *Parent = nullptr);
    QColor Color() const { return FColor; }
    void SetColor(const QColor &Value);
    TNotifyEvent OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent *Event) override;

private:
    QColor FColor;
};

class TWavEditorColorSetup : public QDialog {
    Q_OBJECT
public:
    explicit TWavEditorColorSetup(QWidget *Parent = nullptr);
    ~TWavEditorColorSetup() override;

    // The committed scheme: set before showing, read after mrOk.
    TWavEditorColors Colors;
    TNotifyEvent OnApply;

    // The scheme the controls show now.
    TWavEditorColors WorkingColors() const { return FWorking; }
    TWavTmpPeaksMan *PreviewManager() const { return FManager; }

    TWavPaintBox *LPreviewPaintBox;
    TWavPaintBox *RPreviewPaintBox;
    TWavColorPanel *LPanel;      // fill
    TWavColorPanel *RPanel;
    TWavColorPanel *LLoPanel;    // frame
    TWavColorPanel *RLoPanel;
    TWavColorPanel *LBkPanel;    // background
    TWavColorPanel *RBkPanel;
    TWavColorPanel *SelPanel;
    TWavColorPanel *TrackEvenPanel;
    TWavColorPanel *TrackOddPanel;
    TWavColorPanel *TrackLabelPanel;
    TVclxHTrackBar *CursorContrastTrackBar;
    QLabel *CursorContrastLabel;
    TVclxHTrackBar *CursorWidthTrackBar;
    QLabel *CursorWidthLabel;
    QCheckBox *cbSolidCursor;
    QComboBox *cbxSchema;
    TVclxButton *BtnDefault;
    TVclxButton *BtnOk;
    TVclxButton *BtnApply;
    TVclxButton *BtnCancel;

    void FormShow();
    void ColorPanelClick(TWavColorPanel *Panel);
    void CursorContrastTrackBarChange();
    void CursorWidthTrackBarChange();
    void cbSolidCursorClick();
    void cbxSchemaChange();
    void BtnDefaultClick();
    void BtnOkClick();
    void BtnApplyClick();

protected:
    void showEvent(QShowEvent *Event) override;
    void reject() override;

private:
    void ShowScheme(const TWavEditorColors &Scheme);
    // The working scheme read back from the controls, and the preview after it.
    void ControlsChanged();
    TWavEditorColors SchemeOfControls() const;
    void BuildPreview();
    void BindPreview();

    TTxtRsc *FTexts;
    TWavTmp *FWav;
    TWavTmpPeaksMan *FManager;
    TWavEditorColors FWorking;
    bool FShowing = false; // the controls are being set by the program
};
