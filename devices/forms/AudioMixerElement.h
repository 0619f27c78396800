#pragma once
// One channel strip of a mixer destination: caption, fader, balance bar,
// mute or selection lamp and the "extra" button, over up to three mixer
// controls (volume, mute, recording selector item). Change notices of the
// mixer refresh the strip; a second notice that arrives before the first is
// handled is dropped.

#include <QWidget>

#include <functional>

class QMenu;
class QPushButton;
class QTimer;
class TAudioMixerControl;
class TAudioMixerElementBalance;
class TAudioMixerElementSlider;
class TAudioMixerLine;
class TVclxHTrackBar;

class TAudioMixerElement : public QWidget {
public:
    explicit TAudioMixerElement(QWidget *Parent = nullptr);
    ~TAudioMixerElement() override;

    static constexpr int ElementWidth = 35, ElementHeight = 210;

    // Each moves the strip's change registration to the new control.
    void SetVolumeControl(TAudioMixerControl *Control);
    void SetMuteControl(TAudioMixerControl *Control);
    void SetSelectControl(TAudioMixerControl *Control, int Item);
    TAudioMixerControl *VolumeControl() const { return m_volume; }
    TAudioMixerControl *MuteControl() const { return m_mute; }
    TAudioMixerControl *SelectControl() const { return m_select; }
    int SelectItem() const { return m_selectItem; }
    TAudioMixerLine *Line = nullptr;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &Text);
    // Re-reads all three controls and shows them.
    void RefreshElement();
    bool On() const { return m_on; }
    bool HasLamp() const { return m_mute || m_select; }
    void SetExtraVisible(bool Visible);
    // Stops the mixer's notices reaching the strip and forgets its controls
    // (it is going away).
    void Unregister();

    // The lamp, the menu items and the keys.
    void LampClick();
    void VolumeReset();
    void BalanceReset();
    void BalanceZoom();
    TAudioMixerElementBalance *BalanceWindow() const { return m_balanceWindow; }

    QWidget *NameBox;
    TAudioMixerElementSlider *Slider;
    TVclxHTrackBar *PanTrackBar;
    QWidget *LowerPaintBox;
    QPushButton *BtnExtra;
    QWidget *FocusDummy;
    QMenu *PopupMnu;
    QTimer *StartTimer;

    std::function<void(TAudioMixerElement *)> OnExtraClick;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *Watched, QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void Register(TAudioMixerControl *&Slot, TAudioMixerControl *Control);
    void RefreshVolume();
    void RefreshLamp();
    void WriteVolume();
    void FocusElement();
    bool BalanceShown() const;

    TAudioMixerControl *m_volume = nullptr, *m_mute = nullptr, *m_select = nullptr;
    int m_selectItem = -1;
    bool m_on = false;
    bool m_updating = false;
    bool m_pending = false;
    QString m_caption;
    TAudioMixerElementBalance *m_balanceWindow = nullptr;
};
