/*
 * Builds and shows a frameless pop-up with a question and two buttons, and runs a callback when
 * the first one is pressed. ShowApplySettings creates it, localises its key texts, hands it the
 * callback, places it and returns at once, so the answer arrives only through OnApply.
 */
#include "trackproc/batch/forms/KlsTrackProcessorBatchApplySettings.h"

#include "foundation/forms/ui/TxtRscAdapt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TApplySettingsForm::TApplySettingsForm(QWidget *Owner) : QFrame(Owner, Qt::Popup | Qt::FramelessWindowHint)
{
    // Closing deletes the form, so a plain pointer from ShowApplySettings is valid only until
    // then.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::Box);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    Label1 = new QLabel(QStringLiteral("#ApplySettingsToAllFiles"), this);
    Label1->setForegroundRole(QPalette::ToolTipText);
    Button1 = new QPushButton(QStringLiteral("#Ok"), this);
    Button2 = new QPushButton(QStringLiteral("#Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *column = new QVBoxLayout(this);
    column->addWidget(Label1);
    column->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, [this] {
        // The callback runs before close, while the form it gets as sender still exists.
        if (OnApply)
            OnApply(this);
        close();
    });
    connect(Button2, &QPushButton::clicked, this, &QWidget::close);
}

TApplySettingsForm *ShowApplySettings(QWidget *Owner, const TTxtRscAbstract *Texts, const QPoint &ScreenPoint,
                                      const QString &Text, std::function<void(QObject *Sender)> OnApply)
{
    auto *form = new TApplySettingsForm(Owner);
    LocalizeComponent(Texts, form, true);
    // Set after localising, so that the given text is what remains, and before adjustSize, so that
    // the size fits it.
    if (!Text.isEmpty())
        form->Label1->setText(Text);
    form->OnApply = std::move(OnApply);
    form->adjustSize();
    form->move(ScreenPoint);
    form->show();
    return form;
}
