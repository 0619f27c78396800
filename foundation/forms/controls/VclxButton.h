#pragma once
// The suite's own push, tool and toggle buttons. TVclxCustomButton holds the
// behaviour (keyboard, mouse, default and cancel button, modal result,
// groups); TVclxButton paints a flat gradient face with a glyph and caption,
// TVclxGlyphButton one of seven bitmaps chosen by the button's state.

#include "foundation/forms/controls/VclxTypes.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>

#include "foundation/forms/controls/ImageList.h"

enum TVclxButtonStyleFlag : unsigned {
    bsHover = 1, // hover frame drawn
    bsRound = 2, // rounded corners
};
using TVclxButtonStyleFlags = unsigned;

// How clicks toggle group buttons. The main program and the CD burner
// programs record a pending toggle at the press and apply it at the click;
// the streamer and the lookup tool toggle at the press (see
// TVclxCustomButton::SetBehaviour).
enum class TVclxButtonBehaviour { PendingToggle, ToggleAtPress };

class TVclxCustomButton : public QWidget {
    Q_OBJECT
public:
    // Group message number: a button that went down tells its siblings.
    static constexpr int GroupMessage = 0xB0FF;

    explicit TVclxCustomButton(QWidget *parent = nullptr);
    ~TVclxCustomButton() override;

    // Process-wide: whether group buttons toggle at the click or at the press.
    static void SetBehaviour(TVclxButtonBehaviour b);
    static TVclxButtonBehaviour Behaviour();

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &c);
    QString Hint() const { return toolTip(); }
    void SetHint(const QString &h) { setToolTip(h); }

    TVclxButtonStyleFlags Style() const { return m_style; }
    void SetStyle(TVclxButtonStyleFlags s);
    virtual bool IsStyleStored() const = 0;
    QColor Color() const { return m_color; }
    void SetColor(const QColor &c);

    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int index);
    bool Down() const { return m_down; }
    void SetDown(bool value);
    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool value);

    TImageList *Images() const { return m_images; }
    virtual void SetImages(TImageList *images) = 0;
    int ImageIndex() const { return m_imageIndex; }
    virtual void SetImageIndex(int index) = 0;
    virtual QImage GetGlyph() const = 0;
    virtual void SetGlyph(const QImage &glyph) = 0;

    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int mr) { m_modalResult = mr; }
    bool Default() const { return m_default; }
    void SetDefault(bool value);
    bool Cancel() const { return m_cancel; }
    void SetCancel(bool value) { m_cancel = value; }
    bool TabStop() const { return m_tabStop; }
    void SetTabStop(bool value);

    // Applies a pending toggle, copies ModalResult to the form, runs OnClick.
    virtual void Click();

    QSize sizeHint() const override;

    // Whether this button reacts to Enter while another control has the focus.
    bool ActiveDefault() const { return m_activeDefault; }
    // Whether the button can take the focus (FocusStyle, Enabled).
    bool CanFocus() const { return FocusStyleAllowsFocus() && isEnabled(); }

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;

    // Delivery of the group message (sender went down or changed its group).
    void GroupMessageReceived(int groupIndex, TVclxCustomButton *sender);

protected:
    // False for the focus style that keeps the button out of the tab order.
    virtual bool FocusStyleAllowsFocus() const { return true; }
    // The pressed look: down, mouse held inside, or Enter/Space held.
    bool PressedLook() const;
    bool Hovered() const { return m_hover; }
    QColor BackgroundColor() const;
    void UpdateFocusPolicy();

    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void changeEvent(QEvent *e) override;

    int m_imageIndex = -1;
    QPointer<TImageList> m_images;

private:
    void RecordToggle();
    void ApplyToggleRule();
    // The toggle of a key press or shortcut: recorded for the click, or at once.
    void KeyToggle();
    void BroadcastGroup();
    void MouseDown(bool doubleClick);
    void FocusChanged(QWidget *now);
    void UpdateActiveDefault(QWidget *focused);
    void WatchWindow();
    bool DialogKey(QKeyEvent *e);
    void UpdateShortcut();

    QString m_caption;
    int m_modalResult = mrNone;
    bool m_activeDefault = false;
    bool m_default = false;
    bool m_cancel = false;
    bool m_tabStop = true;
    TVclxButtonStyleFlags m_style = bsHover | bsRound;
    QColor m_color{192, 192, 192};
    bool m_allowAllUp = false;
    int m_groupIndex = 0;
    bool m_keyPressed = false;
    bool m_mousePressed = false;
    bool m_doubleClicked = false;
    bool m_down = false;
    bool m_hover = false;
    bool m_mouseInside = false;
    int m_pendingToggle = -1;
    bool m_downAtPress = false; // down when the press came (toggle at press)
    bool m_frameworkClick = false; // a plain press is clicked at its release
    int m_shortcutId = 0;
    QPointer<QWidget> m_watchedWindow;
};

enum TVclxButtonFocusStyle { bfNone, bfDot, bfColor, bfDotColor };
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

class TVclxButton : public TVclxCustomButton {
    Q_OBJECT
public:
    static inline const QColor DefaultColorHi{255, 255, 255};
    static inline const QColor DefaultFocusColor{188, 212, 246};
    static inline const QColor DefaultHoverColor{251, 202, 106};
    static inline const QColor DefaultBorderColor{0, 60, 116};

    explicit TVclxButton(QWidget *parent = nullptr);

    bool IsStyleStored() const override { return Style() != (bsHover | bsRound); }
    QImage GetGlyph() const override { return m_glyph; }
    void SetGlyph(const QImage &glyph) override;
    void SetImages(TImageList *images) override;
    void SetImageIndex(int index) override;

    QColor ColorHi() const { return m_colorHi; }
    void SetColorHi(const QColor &c);
    TVclxButtonFocusStyle FocusStyle() const { return m_focusStyle; }
    void SetFocusStyle(TVclxButtonFocusStyle s);
    QColor FocusColor() const { return m_focusColor; }
    void SetFocusColor(const QColor &c);
    QColor HoverColor() const { return m_hoverColor; }
    void SetHoverColor(const QColor &c);
    QColor BorderColor() const { return m_borderColor; }
    void SetBorderColor(const QColor &c);
    int NumGlyphs() const { return m_numGlyphs; }
    void SetNumGlyphs(int n);
    TButtonLayout Layout() const { return m_layout; }
    void SetLayout(TButtonLayout l);

protected:
    bool FocusStyleAllowsFocus() const override { return m_focusStyle != bfNone; }
    void paintEvent(QPaintEvent *e) override;

private:
    void Paint(QPainter &p);
    QImage GlyphImage();

    QColor m_colorHi = DefaultColorHi;
    TVclxButtonFocusStyle m_focusStyle = bfDotColor;
    QColor m_focusColor = DefaultFocusColor;
    QColor m_hoverColor = DefaultHoverColor;
    QColor m_borderColor = DefaultBorderColor;
    int m_numGlyphs = 1;
    TButtonLayout m_layout = blGlyphLeft;
    QImage m_glyph;
    QColor m_transparentColor;
    bool m_glyphChanged = true;
    QImage m_glyphCache; // first sub-image, masked
};

enum class TVclxGlyphButtonFocusStyle { bfNone, bfDot, bfGlyph, bfDotGlyph };

class TVclxGlyphButton : public TVclxCustomButton {
    Q_OBJECT
public:
    enum TState { gsNormal, gsDisabled, gsDown, gsFocus, gsFocusDown, gsHover, gsHoverDown };

    explicit TVclxGlyphButton(QWidget *parent = nullptr);

    bool IsStyleStored() const override { return Style() != bsHover; }
    QImage GetGlyph() const override { return StateGlyph(gsNormal); }
    void SetGlyph(const QImage &glyph) override { SetStateGlyph(gsNormal, glyph); }
    // Images and ImageIndex do not apply to glyph buttons.
    void SetImages(TImageList *) override {}
    void SetImageIndex(int) override {}

    QImage StateGlyph(TState s) const { return m_glyphs[s]; }
    void SetStateGlyph(TState s, const QImage &glyph);
    TVclxGlyphButtonFocusStyle FocusStyle() const { return m_focusStyle; }
    void SetFocusStyle(TVclxGlyphButtonFocusStyle s);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool t);

    // The state image the button shows now.
    TState CurrentState() const;

protected:
    bool FocusStyleAllowsFocus() const override
    {
        return m_focusStyle != TVclxGlyphButtonFocusStyle::bfNone;
    }
    void paintEvent(QPaintEvent *e) override;

private:
    void Paint(QPainter &p);
    std::array<QImage, 7> m_glyphs;
    std::array<QColor, 7> m_transparentColors;
    TVclxGlyphButtonFocusStyle m_focusStyle = TVclxGlyphButtonFocusStyle::bfDotGlyph;
    bool m_transparent = false;
};
