/*
 * Creates the editor's widgets, menu items and page layouts so that each maker sets the object
 * name and the caption the same way. Most captions are "#" plus a name, so one string serves as
 * both object name and text key. The Qt parent passed in owns the result, and the caller does the
 * placing and the connecting of signals.
 */
#include "editor/forms/EditorFormHelpers.h"

#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace editorform {


TVclxButton *makeButton(QWidget *Parent, const char *Name, const char *Caption, int Width)
{
    auto *b = new TVclxButton(Parent);
    b->setObjectName(QLatin1String(Name));
    b->SetCaption(QLatin1Char('#') + QLatin1String(Caption));
    // The hint key follows Name, not Caption: a button named "BtnPlay" with caption "Play" gets
    // "#Play" and "#HintBtnPlay". Buttons sharing a caption can thus have different hints.
    b->SetHint(QStringLiteral("#Hint") + QLatin1String(Name));
    b->setFixedSize(Width, ButtonHeight);
    return b;
}

TVclxButton *makeModalButton(QWidget *Parent, const char *Name, int Result)
{
    auto *b = new TVclxButton(Parent);
    b->setObjectName(QLatin1String(Name));
    b->SetCaption(QLatin1Char('#') + QLatin1String(Name));
    b->SetModalResult(Result);
    b->setMinimumSize(100, 26);
    return b;
}

QWidget *makePage(QTabWidget *Tabs, const char *Name)
{
    auto *page = new QWidget(Tabs);
    page->setObjectName(QLatin1String(Name));
    Tabs->addTab(page, QLatin1Char('#') + QLatin1String(Name));
    return page;
}

QWidget *makePanel(QWidget *Parent, const char *Name)
{
    auto *panel = new QWidget(Parent);
    panel->setObjectName(QLatin1String(Name));
    return panel;
}

// Unlike the other makers, this takes the caption as it is; a caller who wants a text key must
// include the "#".
QLabel *makeLabel(QWidget *Parent, const char *Name, const QString &Caption)
{
    auto *l = new QLabel(Caption, Parent);
    l->setObjectName(QLatin1String(Name));
    return l;
}

QCheckBox *makeCheck(QWidget *Parent, const char *Name)
{
    auto *c = new QCheckBox(QLatin1Char('#') + QLatin1String(Name), Parent);
    c->setObjectName(QLatin1String(Name));
    return c;
}

QRadioButton *makeRadio(QWidget *Parent, const char *Name)
{
    auto *r = new QRadioButton(QLatin1Char('#') + QLatin1String(Name), Parent);
    r->setObjectName(QLatin1String(Name));
    return r;
}

TVclxSpinEdit *makeSpin(QWidget *Parent, const char *Name, int Min, int Max)
{
    auto *s = new TVclxSpinEdit(Parent);
    s->setObjectName(QLatin1String(Name));
    s->SetMinValue(Min);
    s->SetMaxValue(Max);
    return s;
}

// The menu owns the action, and items appear in the order of the calls.
QAction *makeItem(QMenu *Menu, const char *Name)
{
    QAction *a = Menu->addAction(QLatin1Char('#') + QLatin1String(Name));
    a->setObjectName(QLatin1String(Name));
    return a;
}

// Owner only holds the menu's lifetime; the menu is not attached to a button or menu bar here.
QMenu *makeMenu(QWidget *Owner, const char *Name)
{
    auto *m = new QMenu(Owner);
    m->setObjectName(QLatin1String(Name));
    return m;
}

// A row of controls at the top of a page.
QHBoxLayout *row(QWidget *Page)
{
    // Installs the page's layout, and a widget can have just one, so call this once per page. The
    // stretch below takes the spare height and keeps the row at the top.
    auto *column = new QVBoxLayout(Page);
    column->setContentsMargins(12, 12, 12, 12);
    auto *line = new QHBoxLayout;
    column->addLayout(line);
    column->addStretch(1);
    return line;
}


} // namespace editorform
