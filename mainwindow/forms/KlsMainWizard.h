#pragma once
// The start wizard's chooser: six ways to begin (the step wizard, the
// recorder, track processing, playing a file, editing a file, an audio CD).
// It only tells which one was picked; the main window runs it once the
// chooser is gone.

#include <QDialog>

#include <array>

class QCheckBox;
class QLabel;
class QTimer;
class TTxtRscAdapter;
class TVclxGlyphButton;

enum TKlsMainWizardCommand { mwzNone, mwzWizard, mwzRecorder, mwzTrack, mwzPlay, mwzEdit, mwzCD };

class TKlsMainWizardForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ChoiceCount = 6;

    explicit TKlsMainWizardForm(QWidget *Owner = nullptr);

    bool GetShowOnStart() const;
    void SetShowOnStart(bool Value);
    // What was chosen once the chooser closed with OK (mwzNone otherwise).
    TKlsMainWizardCommand Command() const { return FCommand; }
    // Whether choice k (1 .. 6) is marked.
    bool Marked(int Choice) const;
    // Choice k's button and text, enabled or not.
    void SetChoiceEnabled(int Choice, bool Enabled);

    void ButtonClick(QObject *Sender);
    void CloseTimerTimer();
    void Label1Click();
    // The hover pair: marks the sender's choice, removes the mark.
    void ButtonEnter(QObject *Sender);
    void ButtonExit(QObject *Sender);

    QLabel *ImageTop = nullptr;
    QWidget *MainPaintBox = nullptr;
    QLabel *LblWizardCap = nullptr;
    std::array<QLabel *, ChoiceCount> ChoiceLabels{};
    std::array<TVclxGlyphButton *, ChoiceCount> Buttons{}; // VclxGlyphButton1 .. 6, Tag = choice
    QCheckBox *CheckBox1 = nullptr;
    QLabel *Label1 = nullptr;
    QTimer *CloseTimer = nullptr; // its "Tag" property: the choice it closes with

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void MarkChoice(int Choice);

    TTxtRscAdapter *Texts = nullptr;
    TKlsMainWizardCommand FCommand = mwzNone;
};
