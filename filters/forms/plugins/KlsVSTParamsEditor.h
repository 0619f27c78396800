#pragma once
// The generic editor of a VST plug-in's parameters: one row per parameter
// with its number and name, a slider over 0..1 and the plug-in's own display
// text and unit. Slider moves reach the plug-in 200 ms after the last one;
// changes the plug-in makes itself are followed one parameter per 10 ms tick,
// so the cost stays the same however many parameters there are.

#include <QDialog>

#include <vector>

class QScrollArea;
class QTimer;
class TVclxHTrackBar;

class TKlsVSTParamsEditorForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int RowHeight = 18;

    explicit TKlsVSTParamsEditorForm(QWidget *Owner = nullptr);
    ~TKlsVSTParamsEditorForm() override;

    QScrollArea *ScrollBox = nullptr;
    QTimer *ScanChangesTimer = nullptr;
    QTimer *InitTimer = nullptr;
    QTimer *ChangeDelayTimer = nullptr;

    // Binds the plug-in and sizes the form for its rows (at most three
    // quarters of the screen's work area high).
    void SetPlugin(int Handle);
    int Handle() const { return FHandle; }
    int ParamCount() const { return FCount; }

    // Timer handlers.
    void InitTimerTimer();
    void ChangeDelayTimerTimer();
    void ScanChangesTimerTimer();

    // The bar of parameter N (named "parameter" + N), or none before the rows
    // are built.
    TVclxHTrackBar *Bar(int N) const;

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void SliderChange(QObject *Sender);
    QString ValueText(int N) const;
    int BarPosition(double Value) const;

    int FWidthAtCreation = 0;
    int FHandle = 0;
    int FCount = 0;
    std::vector<bool> FChanged;
    TVclxHTrackBar *FMovedBar = nullptr;
    int FScanIndex = -1;
};
