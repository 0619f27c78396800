/*
 * Lets the user pick one stream from a playlist's entries in a modal dialog. The constructor
 * builds the widgets and ties row changes to the address label; Select then localises the
 * captions, fills the list, runs the dialog and returns the chosen row. FURLs is shared between
 * Select and the row handler, so it must match the list's rows.
 */
#include "streamer/forms/KlarisonicStreamerSelect.h"

#include "foundation/forms/ui/TxtRscAdapt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TSelectStreamURLForm::TSelectStreamURLForm(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("SelectStreamURLForm"));
    setWindowTitle(QStringLiteral("#SelectAvailableStream"));
    Label1 = new QLabel(QStringLiteral("#AvailableStreams"), this);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setMinimumSize(380, 140);
    Label3 = new QLabel(QStringLiteral("#URL"), this);
    lblURL = new QLabel(this);
    lblURL->setObjectName(QStringLiteral("lblURL"));
    // Playlist entries come from outside: shown as they are, never as markup.
    lblURL->setTextFormat(Qt::PlainText);
    BtnOk = new QPushButton(QStringLiteral("#Ok"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    Btncancel = new QPushButton(QStringLiteral("#Cancel"), this);
    Btncancel->setObjectName(QStringLiteral("Btncancel"));
    auto *url = new QHBoxLayout;
    url->addWidget(Label3);
    url->addWidget(lblURL, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(Btncancel);
    auto *all = new QVBoxLayout(this);
    all->addWidget(Label1);
    all->addWidget(ListBox1, 1);
    all->addLayout(url);
    all->addLayout(buttons);
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int Row) {
        // Clearing the list can report row -1; value() then gives an empty string instead of
        // reading out of range.
        lblURL->setText(FURLs.value(Row));
    });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btncancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TSelectStreamURLForm::Select(const TTxtRscAbstract *TextResources, const QStringList &URLs,
                                 const QStringList &Titles)
{
    LocalizeComponent(TextResources, this, true);
    // Set before the list is filled, because selecting a row below already makes the handler read
    // it.
    FURLs = URLs;
    ListBox1->clear();
    for (int i = 0; i < URLs.size(); ++i) {
        // Items are plain text already; a title missing falls back to its URL.
        ListBox1->addItem(Titles.value(i).isEmpty() ? URLs[i] : Titles[i]);
    }
    // The first entry is preselected, so accepting at once returns 0.
    ListBox1->setCurrentRow(URLs.isEmpty() ? -1 : 0);
    if (exec() != QDialog::Accepted)
        return -1;
    return ListBox1->currentRow();
}
