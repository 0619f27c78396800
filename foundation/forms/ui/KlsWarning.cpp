/*
 * Builds a modal warning dialog, fills its read-only memo from a text resource and turns the
 * user's answer into a bool. The constructor creates and lays out the widgets before it calls
 * FormCreate, which writes into the memo. ShowStartupWarningForm reads the check box after exec
 * returns, while the form still exists.
 */
#include "foundation/forms/ui/KlsWarning.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

TStartupWarningForm::TStartupWarningForm(QWidget *parent) : QDialog(parent)
{
    setObjectName("StartupWarningForm");
    setWindowTitle(ProductName());
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName("Memo");
    Memo->setReadOnly(true);
    rbDontShowAgain = new QCheckBox("#rbDontShowAgain", this);
    rbDontShowAgain->setObjectName("rbDontShowAgain");
    BtnOk = new TVclxButton(this);
    BtnOk->setObjectName("BtnOk");
    BtnOk->SetCaption("#Ok");
    BtnOk->SetModalResult(mrOk);
    BtnOk->SetDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(rbDontShowAgain);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Memo);
    layout->addLayout(buttons);
    // Set before the move below, which subtracts rect().center(): (209, 129) for this size.
    resize(420, 260);
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    FormCreate();
}

void TStartupWarningForm::FormCreate()
{
    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + "klswarning.txr");
    QString memo;
    // A text that begins with '?' is left out, so a gap in the numbering leaves no trace in the
    // memo.
    for (int i = 1; i <= 9; ++i) {
        const QString t = texts->GetText(QString("info%1").arg(i));
        if (!t.startsWith('?'))
            memo += t + ' ';
    }
    Memo->setPlainText(memo);
    delete texts;
}

bool ShowStartupWarningForm()
{
    TStartupWarningForm form;
    const int result = form.exec();
    // Escape or the window's close button rejects the dialog, so a ticked box then still yields
    // true.
    return !(result == mrOk && form.rbDontShowAgain->isChecked());
}
