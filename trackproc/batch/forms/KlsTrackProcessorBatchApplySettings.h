#pragma once
// A small pop-up beside a control that offers to apply its setting to
// every file of the batch. It closes on OK, on Cancel and when it loses the
// focus, and frees itself when closed.

#include <QFrame>

#include <functional>

class QLabel;
class QPoint;
class QPushButton;
class TTxtRscAbstract;

class TApplySettingsForm : public QFrame {
public:
    explicit TApplySettingsForm(QWidget *Owner = nullptr);

    QLabel *Label1;
    QPushButton *Button1, *Button2;
    std::function<void(QObject *Sender)> OnApply;
};

// Shows the pop-up at ScreenPoint without waiting; Text, when not empty,
// replaces the default question.
TApplySettingsForm *ShowApplySettings(QWidget *Owner, const TTxtRscAbstract *Texts, const QPoint &ScreenPoint,
                                      const QString &Text, std::function<void(QObject *Sender)> OnApply);
