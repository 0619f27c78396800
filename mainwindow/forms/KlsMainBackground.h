#pragma once
// The picture behind the documents: loaded on first need from [Files]
// BkImage (the program folder's "bkws.jpg" when that file is missing),
// scaled to cover the document area and centred, while [Flags] BkImage is
// on and no document window is maximized.

#include <QImage>
#include <QObject>

class QMdiArea;
struct TCfg;

class TMainBackground : public QObject {
public:
    // Paints behind Area's windows; Cfg is the window's configuration,
    // which learns the fallback name.
    TMainBackground(QMdiArea *Area, TCfg &Cfg);

    // Loads the picture when none is loaded; true when one is.
    bool LoadPicture();
    // Forgets the picture: the next paint loads it again (a new file or
    // the switch turned on in the settings).
    void DropPicture();
    const QImage &Picture() const { return FPicture; }
    bool PictureLoaded() const { return !FPicture.isNull(); }
    // Where the picture went at the last paint (empty: not painted).
    QRect DrawnRect;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QMdiArea *FArea;
    TCfg &FCfg;
    QImage FPicture;
    bool FTried = false;
};
