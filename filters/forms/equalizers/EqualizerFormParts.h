#pragma once
// What both equalizer windows share: boxes painted by a function, the level
// alarm that blinks while the output clips, and the preset box, which lists
// the built-in presets between "# " and " #" above the user presets kept in
// sections "<section>.<name>" of the program ini.

#include <QObject>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <functional>

class QComboBox;
class QLabel;
class QPainter;
class QTimer;

class TEqualizerPaintBox final : public QWidget {
public:
    TEqualizerPaintBox(QWidget *Parent, const char *Name, std::function<void(QPainter &)> Paint);

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    std::function<void(QPainter &)> FPaint;
};

// A red panel with a warning image: once triggered it shows and blinks on
// every 200 ms tick, and after three seconds' worth of ticks it hides again.
class TEqualizerLevelAlarm final : public QObject {
public:
    static constexpr int Interval = 200;
    static constexpr int TickCount = 3000 / Interval;

    TEqualizerLevelAlarm(QWidget *Parent, const QRect &Geometry);

    QWidget *LevelAlarmPanel = nullptr;
    QLabel *LevelAlarmImage = nullptr;
    QTimer *LevelAlarmTimer = nullptr;

    // Callable from the processing thread: (re)starts the blinking on the
    // window's thread.
    void Trigger();
    void LevelAlarmTimerTimer();

private:
    int FTicks = 0;
    std::atomic<bool> FPending{false};
};

namespace eqforms {

// The names of Count built-in presets: the texts of their keys in TextFile
// (the key where the file has none).
QStringList PresetNames(const char *TextFile, const char *(*Key)(int Index), int Count);
// The listed form of a built-in preset's name.
QString PresetItem(const QString &Name);
// Index of Name (blanks and "#" marks at both ends removed, any case) among
// BuiltIn, or -1.
int BuiltInIndex(const QStringList &BuiltIn, const QString &Name);
// The user presets of Section in the program ini, in file order.
QStringList UserPresets(const QString &Section);
// Box refilled: the built-in names in their listed form, then the user
// presets of Section.
void FillPresetBox(QComboBox *Box, const QStringList &BuiltIn, const QString &Section);
// Shows Name in Box (a built-in one in its listed form); an empty or unknown
// name leaves the box without a selection.
void SelectPreset(QComboBox *Box, const QStringList &BuiltIn, const QString &Name);
// List cleared when Clear, then the built-in names in their listed form put
// at the top in their order (AtTop) or appended.
void FillProfiles(QStringList &List, const QStringList &BuiltIn, bool Clear, bool AtTop);
// Asks Caption with Yes and No: DeleteText, a blank, the name between double
// quotes, a blank and a question mark. True for Yes.
bool AskDeletePreset(QWidget *Owner, const QString &Caption, const QString &DeleteText, const QString &Name);
// Asks for the name of a new user preset; empty when cancelled or when the
// answer is blank or names a built-in preset ("#" marks and blanks at both
// ends taken off).
QString AskPresetName(QWidget *Owner, const QString &Caption, const QString &Label, const QString &Initial,
                      const QStringList &BuiltIn);

} // namespace eqforms
