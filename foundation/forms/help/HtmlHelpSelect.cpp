/*
 * Shows a small frameless popup with four buttons and passes the choice on through callbacks. The
 * caller fills RequestWindow, RequestModal and the callbacks beforehand, as they are read at the
 * click; an unset callback just closes the popup. ShowAt refreshes the texts, places the popup and
 * shows it, and a choice, Escape or the loss of activation hides it.
 */
#include "foundation/forms/help/HtmlHelpSelect.h"

#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/help/HtmlHelpTxtRscAdapter.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

TKlsHelpSelectForm::TKlsHelpSelectForm(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("KlsHelpSelectForm"));
    setWindowTitle(QStringLiteral("#HelpSelectCaption"));
    struct TButtonText {
        TVclxButton **button;
        const char *name, *caption;
    };
    // Holds the addresses of the button members, so the loop below can both create the buttons and
    // store them.
    const TButtonText buttons[] = {{&BtnWindow, "BtnWindow", "#HelpContextWindow"},
                          {&BtnControl, "BtnControl", "#HelpContextControl"},
                          {&BtnContent, "BtnContent", "#HelpContent"},
                          {&BtnIndex, "BtnIndex", "#HelpIndex"}};
    int y = 2;
    for (const TButtonText &s : buttons) {
        auto *b = new TVclxButton(this);
        b->setObjectName(QLatin1String(s.name));
        b->SetCaption(QLatin1String(s.caption));
        // The tops are 2, 27, 52 and 77, leaving y at 102; with a border of 2 the popup is 104
        // high and 225 + 4 = 229 wide.
        b->setGeometry(2, y, 225, 25);
        y += 25;
        *s.button = b;
    }
    setFixedSize(229, y + 2);
    // Each choice closes the popup first, then asks for its help.
    BtnWindow->OnClick = [this](QObject *) {
        hide();
        if (OnContextHelp)
            OnContextHelp(RequestWindow, false, RequestModal);
    };
    BtnControl->OnClick = [this](QObject *) {
        hide();
        if (OnContextHelp)
            OnContextHelp(RequestWindow, true, RequestModal);
    };
    BtnContent->OnClick = [this](QObject *) {
        hide();
        if (OnContent)
            OnContent();
    };
    BtnIndex->OnClick = [this](QObject *) {
        hide();
        if (OnIndex)
            OnIndex();
    };
}

void TKlsHelpSelectForm::ShowAt(const QPoint *At, bool Modal)
{
    const auto texts = HtmlHelpKit::CreateHelpTexts(Language);
    // The captions are key texts again each time, so a changed language shows.
    BtnWindow->SetCaption(QStringLiteral("#HelpContextWindow"));
    BtnControl->SetCaption(QStringLiteral("#HelpContextControl"));
    BtnContent->SetCaption(QStringLiteral("#HelpContent"));
    BtnIndex->SetCaption(QStringLiteral("#HelpIndex"));
    setWindowTitle(QStringLiteral("#HelpSelectCaption"));
    HtmlHelpKit::LocalizeHelpComponent(texts.get(), this, true);
    // A point outside the screens gives null here, and the primary screen is used instead.
    QScreen *screen = At ? QGuiApplication::screenAt(*At) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    QPoint pos = At ? *At : area.center() - QPoint(width() / 2, height() / 2);
    // On an area 1920 wide starting at 0, the largest left edge is 1920 - 229 = 1691, so a request
    // for 1900 becomes 1691. The outer max lets the left edge win if the popup is wider than the
    // area.
    pos.setX(std::max(area.left(), std::min(pos.x(), area.right() + 1 - width())));
    pos.setY(std::max(area.top(), std::min(pos.y(), area.bottom() + 1 - height())));
    move(pos);
    if (Modal) {
        // Returns once the popup is hidden, because hiding a QDialog ends its exec loop.
        exec();
    } else {
        show();
        raise();
        activateWindow();
    }
}

// Escape is handled here with a plain hide, so QDialog's own reject() does not run.
void TKlsHelpSelectForm::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QDialog::keyPressEvent(e);
}

// The event comes for gaining activation as well, hence the test of isActiveWindow; isVisible
// skips a popup that a button has already hidden.
void TKlsHelpSelectForm::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    // Losing the activation closes the popup, as a menu would.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        hide();
}
