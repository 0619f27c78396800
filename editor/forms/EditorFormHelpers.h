#pragma once
// Small makers of the editor window's controls: captions and hints starting
// with "#" are keys of the window's text file.

class QAction;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QRadioButton;
class QString;
class QTabWidget;
class QWidget;
class TVclxButton;
class TVclxSpinEdit;

namespace editorform {

constexpr int ButtonHeight = 24;

TVclxButton *makeButton(QWidget *Parent, const char *Name, const char *Caption, int Width);
// A small dialog's closing button: caption "#" + Name, its modal result
// (mrOk, mrCancel, ...), at least 100 x 26.
TVclxButton *makeModalButton(QWidget *Parent, const char *Name, int Result);
QWidget *makePage(QTabWidget *Tabs, const char *Name);
QWidget *makePanel(QWidget *Parent, const char *Name);
QLabel *makeLabel(QWidget *Parent, const char *Name, const QString &Caption);
QCheckBox *makeCheck(QWidget *Parent, const char *Name);
QRadioButton *makeRadio(QWidget *Parent, const char *Name);
TVclxSpinEdit *makeSpin(QWidget *Parent, const char *Name, int Min, int Max);
QAction *makeItem(QMenu *Menu, const char *Name);
QMenu *makeMenu(QWidget *Owner, const char *Name);
QHBoxLayout *row(QWidget *Page);

} // namespace editorform
