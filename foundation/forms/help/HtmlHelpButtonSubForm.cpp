/*
 * Builds a column of four choice buttons and reports the one taken. The constructor makes the
 * buttons from a table and wires each click to Select, where the Escape key ends too. Select
 * records the choice, closes the widget and then calls the owner's callbacks. A button's place in
 * the table is the number reported, so reordering the table changes what OnSelect receives.
 */
#include "foundation/forms/help/HtmlHelpButtonSubForm.h"

#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/help/HtmlHelpTxtRscAdapter.h"

#include <QKeyEvent>
#include <QStyle>

namespace {

constexpr int ButtonSize = 34;

} // namespace

THelpButtonSubForm::THelpButtonSubForm(QWidget *Parent, int Language, bool HasCloseButton)
    : QWidget(Parent, Parent ? Qt::Widget : Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      Language(Language)
{
    setObjectName(QStringLiteral("HelpButtonSubForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(206, 244);
    struct TChoice {
        TVclxButton **button;
        const char *name, *hint;
        QStyle::StandardPixmap glyph;
    };
    const TChoice choices[] = {
        {&BtnHelpContent, "BtnHelpContent", "#HintBtnHelpContent", QStyle::SP_DialogHelpButton},
        {&BtnHelpWindow, "BtnHelpWindow", "#HintBtnHelpWindow", QStyle::SP_TitleBarNormalButton},
        {&BtnHelpCtrl, "BtnHelpCtrl", "#HintBtnHelpCtrl", QStyle::SP_FileDialogContentsView},
        {&BtnHelpExit, "BtnHelpExit", "#HintBtnHelpExit", QStyle::SP_DialogCloseButton}};
    int y = 0;
    for (int i = 0; i < 4; ++i) {
        auto *b = new TVclxButton(this);
        b->setObjectName(QLatin1String(choices[i].name));
        b->SetHint(QLatin1String(choices[i].hint));
        b->SetGlyph(style()->standardIcon(choices[i].glyph).pixmap(24, 24).toImage());
        b->setGeometry(0, y, ButtonSize, ButtonSize);
        y += ButtonSize;
        b->OnClick = [this, i](QObject *) { Select(i); };
        *choices[i].button = b;
    }
    // One button wide; the column ends after the exit button, or after the
    // control button when the help button cannot be switched off.
    BtnHelpExit->setVisible(HasCloseButton);
    // With the exit button the column is 34 by 136, without it 34 by 102; the hidden exit button
    // still sits at y = 102, just past that edge.
    setFixedSize(ButtonSize, (HasCloseButton ? 4 : 3) * ButtonSize);
    const auto texts = HtmlHelpKit::CreateHelpTexts(Language);
    HtmlHelpKit::LocalizeHelpComponent(texts.get(), this, true);
}

void THelpButtonSubForm::Select(int Choice)
{
    Index = Choice;
    // The callbacks go with the column: whatever the choice starts must not
    // reach back into it.
    auto select = std::move(OnSelect);
    auto closed = std::move(OnClose);
    OnSelect = nullptr;
    OnClose = nullptr;
    close();
    // OnClose comes before OnSelect, so the owner hears that the column is gone before the choice
    // is acted on. Either may be unset.
    if (closed)
        closed();
    if (select)
        select(Choice);
}

void THelpButtonSubForm::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        // Escape takes the same way out as a click, so both callbacks run and OnSelect gets -1.
        Select(-1);
        return;
    }
    QWidget::keyPressEvent(e);
}
