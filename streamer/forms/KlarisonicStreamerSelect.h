#pragma once
// The choice among the entries of a playlist that names several streams.

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;
class TTxtRscAbstract;

class TSelectStreamURLForm : public QDialog {
public:
    explicit TSelectStreamURLForm(QWidget *Owner = nullptr);

    // Shown modally; the chosen entry's index, -1 when cancelled.
    int Select(const TTxtRscAbstract *TextResources, const QStringList &URLs, const QStringList &Titles);

    QLabel *Label1, *Label3, *lblURL;
    QListWidget *ListBox1;
    QPushButton *BtnOk, *Btncancel;

private:
    QStringList FURLs;
};
