/*
 * Turns seven check boxes into a bit mask and remembers their state in the ini. One fixed order
 * ties box, ini key and bit together. The constructor sets the defaults, Bind localises and loads
 * the stored choice, OK writes it back, and Flags reads the boxes as they stand.
 */
#include "trackproc/batch/forms/KlsTrackProcessorBatchCopySongInfo.h"

#include "foundation/core/config/CacheIniFile.h"
#include "foundation/forms/ui/TxtRscAdapt.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Key, default, copy flag, in the order of the boxes.
struct TCopyBox {
    const char *Key;
    bool Default;
};
// The position carries meaning: entry i belongs to box i of the three arrays below and to bit i of
// Flags. A new or moved entry has to change in each of them.
constexpr TCopyBox CopyBoxes[] = {{"FileName", false}, {"Title", false}, {"Artist", true}, {"Album", true},
                                  {"Comment", true},   {"Year", true},   {"Genre", true}};

QString CopySection(const TTrackProcessorBatchCfg &Cfg)
{
    return Cfg.Section + QStringLiteral(".CopySongInfo");
}

} // namespace

TCopySongInfoDialog::TCopySongInfoDialog(QWidget *Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("#Copy"));
    auto *column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("#CopyInfoLabel"), this));
    // Takes the addresses of the members, because the loop still has to create the boxes. The OK
    // handler copies this array and reaches the boxes through it later.
    QCheckBox **boxes[] = {&cbFileName, &cbTitle, &cbArtist, &cbAlbum, &cbComment, &cbYear, &cbGenre};
    for (size_t i = 0; i < std::size(boxes); ++i) {
        *boxes[i] = new QCheckBox(QStringLiteral("#cb") + QLatin1String(CopyBoxes[i].Key), this);
        (*boxes[i])->setChecked(CopyBoxes[i].Default);
        column->addWidget(*boxes[i]);
    }
    BtnOk = new QPushButton(QStringLiteral("#Ok"), this);
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("#Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    column->addLayout(buttons);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnOk, &QPushButton::clicked, this, [this, boxes] {
        // Only OK stores the choice. After Cancel the boxes keep their state until the next Bind
        // reads the ini again.
        if (FCfg && FCfg->Ini)
            for (size_t i = 0; i < std::size(boxes); ++i)
                FCfg->Ini->WriteBool(CopySection(*FCfg), QLatin1String(CopyBoxes[i].Key), (*boxes[i])->isChecked());
        accept();
    });
}

void TCopySongInfoDialog::Bind(const TTxtRscAbstract *Texts, TTrackProcessorBatchCfg *Cfg)
{
    LocalizeComponent(Texts, this, true);
    FCfg = Cfg;
    // Without an ini the boxes keep what they show, at first the defaults.
    if (!FCfg || !FCfg->Ini)
        return;
    QCheckBox *boxes[] = {cbFileName, cbTitle, cbArtist, cbAlbum, cbComment, cbYear, cbGenre};
    for (size_t i = 0; i < std::size(boxes); ++i)
        boxes[i]->setChecked(FCfg->Ini->ReadBool(CopySection(*FCfg), QLatin1String(CopyBoxes[i].Key), CopyBoxes[i].Default));
}

uint32_t TCopySongInfoDialog::Flags() const
{
    const QCheckBox *boxes[] = {cbFileName, cbTitle, cbArtist, cbAlbum, cbComment, cbYear, cbGenre};
    uint32_t flags = 0;
    // The defaults, boxes 2 to 6, give 4 + 8 + 16 + 32 + 64 = 124.
    for (size_t i = 0; i < std::size(boxes); ++i)
        if (boxes[i]->isChecked())
            flags |= 1u << i;
    return flags;
}
