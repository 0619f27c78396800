/*
 * Paints small boxes through a supplied function, blinks a warning when output clips, and turns
 * preset names into combo box entries and back. The alarm takes a call from another thread, posts
 * it to its own thread's event loop and counts timer ticks there. The preset helpers keep no
 * state: user presets are read from the program ini at each fill, while built-in names come in as
 * a list. Names are normalized before they are compared, so a listed form and a plain name find
 * the same preset.
 */
#include "filters/forms/equalizers/EqualizerFormParts.h"

#include "filters/core/equalizers/EqualizerFilters.h"
#include "filters/core/framework/FilterProfileStore.h"
#include "foundation/core/config/KlsCfg.h"
#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QTimer>

TEqualizerPaintBox::TEqualizerPaintBox(QWidget *Parent, const char *Name, std::function<void(QPainter &)> Paint)
    : QWidget(Parent)
    , FPaint(std::move(Paint))
{
    setObjectName(QString::fromLatin1(Name));
}

void TEqualizerPaintBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    FPaint(p);
}

TEqualizerLevelAlarm::TEqualizerLevelAlarm(QWidget *Parent, const QRect &Geometry)
    : QObject(Parent)
{
    LevelAlarmPanel = new QWidget(Parent);
    LevelAlarmPanel->setObjectName(QStringLiteral("LevelAlarmPanel"));
    LevelAlarmPanel->setGeometry(Geometry);
    LevelAlarmPanel->setStyleSheet(QStringLiteral("background-color: rgb(200,0,0)"));
    LevelAlarmImage = new QLabel(QStringLiteral("!"), LevelAlarmPanel);
    LevelAlarmImage->setObjectName(QStringLiteral("LevelAlarmImage"));
    LevelAlarmImage->setAlignment(Qt::AlignCenter);
    LevelAlarmImage->setGeometry(0, 0, Geometry.width(), Geometry.height());
    LevelAlarmImage->setStyleSheet(QStringLiteral("color: yellow; font-weight: bold"));
    LevelAlarmPanel->hide();
    LevelAlarmTimer = new QTimer(this);
    LevelAlarmTimer->setObjectName(QStringLiteral("LevelAlarmTimer"));
    LevelAlarmTimer->setInterval(Interval);
    connect(LevelAlarmTimer, &QTimer::timeout, this, [this] { LevelAlarmTimerTimer(); });
}

void TEqualizerLevelAlarm::Trigger()
{
    // The exchange lets one restart wait in the event queue at a time: a hundred clips before the
    // window's thread gets to run still post a single call.
    if (FPending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is cleared before the restart, so a clip arriving from here on posts a new
            // call and is not lost. Starting a running timer begins its interval again.
            FPending = false;
            FTicks = 0;
            LevelAlarmTimer->start();
        },
        Qt::QueuedConnection);
}

void TEqualizerLevelAlarm::LevelAlarmTimerTimer()
{
    // TickCount is 3000 / 200 = 15, so ticks 1 to 15 blink and the 16th hides everything, about
    // 3.2 seconds after the last restart.
    if (++FTicks > TickCount) {
        LevelAlarmTimer->stop();
        LevelAlarmImage->hide();
        LevelAlarmPanel->hide();
        return;
    }
    // Odd ticks light the mark and even ones hide it. The test for tick 1 keeps it lit when a new
    // clip restarts the count while it is already showing.
    LevelAlarmImage->setVisible(!LevelAlarmImage->isVisible() || FTicks == 1);
    LevelAlarmPanel->show();
}

namespace eqforms {

QStringList PresetNames(const char *TextFile, const char *(*Key)(int Index), int Count)
{
    return EqualizerPresetNames(TextFile, Key, Count);
}

QString PresetItem(const QString &Name)
{
    return TFilterProfileStore::PresetItem(Name);
}

int BuiltInIndex(const QStringList &BuiltIn, const QString &Name)
{
    const QString name = TFilterProfileStore::NormalizeProfileName(Name);
    if (name.isEmpty())
        return -1;
    for (int i = 0; i < BuiltIn.size(); ++i)
        if (BuiltIn[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList UserPresets(const QString &Section)
{
    TIniFile ini(CfgIniFileName());
    return TFilterProfileStore::UserProfilesOf(ini, Section);
}

void FillPresetBox(QComboBox *Box, const QStringList &BuiltIn, const QString &Section)
{
    const QSignalBlocker quiet(Box);
    Box->clear();
    for (const QString &name : BuiltIn)
        Box->addItem(PresetItem(name));
    // A user preset that shares a built-in name is left out, because looking that name up would
    // find the built-in one.
    for (const QString &name : UserPresets(Section))
        if (BuiltInIndex(BuiltIn, name) < 0)
            Box->addItem(name);
    // Adding the first item to an empty combo box selects it, so the selection is taken off again;
    // the blocker keeps these changes from being signalled.
    Box->setCurrentIndex(-1);
}

void SelectPreset(QComboBox *Box, const QStringList &BuiltIn, const QString &Name)
{
    const QSignalBlocker quiet(Box);
    const QString name = TFilterProfileStore::NormalizeProfileName(Name);
    const int builtIn = BuiltInIndex(BuiltIn, name);
    const QString item = builtIn >= 0 ? PresetItem(BuiltIn[builtIn]) : name;
    // The fixed string match ignores case, and findText gives -1 for an unknown name, which clears
    // the selection.
    Box->setCurrentIndex(name.isEmpty() ? -1 : Box->findText(item, Qt::MatchFixedString));
}

void FillProfiles(QStringList &List, const QStringList &BuiltIn, bool Clear, bool AtTop)
{
    if (Clear)
        List.clear();
    QStringList items;
    for (const QString &name : BuiltIn)
        items << PresetItem(name);
    // The built-in items are gathered first and joined in one go, since putting them in front one
    // by one would reverse their order.
    if (AtTop)
        List = items + List;
    else
        List += items;
}

bool AskDeletePreset(QWidget *Owner, const QString &Caption, const QString &DeleteText, const QString &Name)
{
    const QString text = DeleteText + QStringLiteral(" \"") + Name + QStringLiteral("\" ?");
    return kls::messageBox(text, Caption, kls::MsgButtons::YesNo, kls::MsgIcon::Question, 0, Owner) ==
           kls::MsgResult::Yes;
}

QString AskPresetName(QWidget *Owner, const QString &Caption, const QString &Label, const QString &Initial,
                      const QStringList &BuiltIn)
{
    // No value means the dialog was cancelled; the caller gets the same empty string as for a
    // refused name, so it has one case to test.
    const std::optional<QString> answer = kls::dialogs().inputText(Caption, Label, Initial, Owner);
    if (!answer)
        return {};
    const QString name = TFilterProfileStore::NormalizeProfileName(*answer);
    // A section name cannot hold the brackets, and a built-in name would be
    // shadowed by the preset of the same name.
    if (name.contains(QLatin1Char('[')) || name.contains(QLatin1Char(']')) || BuiltInIndex(BuiltIn, name) >= 0)
        return {};
    return name;
}

} // namespace eqforms
