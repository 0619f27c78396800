/*
 * Helpers that describe and name new documents, answer questions about widgets, carry window
 * positions to and from configuration rectangles, and supply the program's icon. The functions
 * work on their arguments and keep nothing between calls; the one lasting object is the icon,
 * built at its first use and shared by its engines. GetNormalRect and ApplyRect belong together:
 * both count the right and bottom edges as part of the rectangle, so a size survives the round
 * trip.
 */
#include "mainwindow/forms/KlsMainSupport.h"

#include "devices/forms/KlsRecordTarget.h"
#include "editor/forms/WavEditor.h"
#include "wavedata/core/formats/KlsPluginManager.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/store/WavTmp.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/KlsStrLib.h"
#include "mainwindow/forms/KlsReadyPictures.h"

#include <QPixmap>
#include <QPainter>
#include <QIcon>
#include <QIconEngine>
#include <QGuiApplication>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QWidget>

// Gives Target the description of Source, with its own length, channels and name. No samples are
// copied here.
void CopySongInfo(TWavEditor *Source, TWavEditor *Target, int32_t Length, const QString &Suffix, bool Stereo)
{
    TWav &from = *Source->Wav;
    TWav &to = *Target->Wav;
    to.TagsSupported = from.TagsSupported;
    // Without tag support in the source, the target's own tag contents stay as they were.
    if (to.TagsSupported) {
        to.ID3v1->Assign(from.ID3v1.get());
        to.ID3v2->Assign(from.ID3v2.get());
        to.TagsModified = true;
    }
    to.Frequency = from.Frequency;
    to.BitsPerSample = from.BitsPerSample;
    to.Stereo = Stereo;
    to.FileType = from.FileType;
    to.FileFormat = from.FileFormat;
    const QFileInfo name(from.FileName);
    // QFileInfo gives "." for a name without a folder; the empty string keeps "./" from being put
    // before such a name.
    const QString folder = name.path() == QLatin1String(".") && !from.FileName.startsWith(QLatin1String("./"))
                               ? QString()
                               : name.path() + QLatin1Char('/');
    const QString extension = name.suffix().isEmpty() ? QString() : QLatin1Char('.') + name.suffix();
    // The suffix goes before the last extension only: "/m/a.b.wav" with "_L" becomes
    // "/m/a.b_L.wav".
    to.FileName = folder + name.completeBaseName() + Suffix + extension;
    to.NumSamples = Length;
    Target->SetPosition(0);
    // The size of the plain sample data: 44100 samples in 16-bit stereo make 176400 bytes. The
    // cast comes first so that the product is worked out in 64 bits.
    to.FileSize = int64_t(Length) * (to.BitsPerSample / 8) * (Stereo ? 2 : 1);
    to.Modified = true;
    Target->UpdateCaption();
}

void MakeOutputFileName(int Slot, bool UseRecorderFolder, TWavFileType FileType, QString &Name, const TCfg *Cfg,
                        const QString &BaseName)
{
    // Without a file type or configuration there is no folder or extension to build from, so the
    // name comes from the slot number alone.
    if (FileType == TWavFileType::None || !Cfg) {
        Name = NewFileName(Slot + 1);
        return;
    }
    const QString folder = AddTrailingBackslash(UseRecorderFolder ? Cfg->RecorderPath : Cfg->SavePath);
    QString base;
    if (!BaseName.isEmpty()) {
        const QFileInfo info(BaseName);
        // A base name with a slash brings its own folder, and the configured one is then ignored.
        base = BaseName.contains(QLatin1Char('/')) ? AddTrailingBackslash(info.path()) + info.fileName()
                                                   : folder + BaseName;
    } else {
        base = folder + ReadRecorderFileName();
    }
    const QString ext = RecordFileExtension(FileType, GetPluginManager());
    // Without numbering the name is not checked, so it may belong to an existing file.
    if (!Cfg->EnumFiles) {
        Name = base + ext;
        return;
    }
    // Takes the first free number, so gaps are filled: with 1 and 3 present the result is 2.
    // Nothing is created, so the name is not reserved.
    for (int n = 1;; ++n) {
        Name = base + ZeroPadInt(n, 3) + ext;
        if (!QFileInfo::exists(Name))
            return;
    }
}

QWidget *TopLevelParent(QWidget *Widget)
{
    // For a top-level widget this is the widget itself, not a parent.
    return Widget ? Widget->window() : nullptr;
}

bool IsInModalForm(const QWidget *Control)
{
    if (!Control)
        return false;
    const QWidget *form = Control->window();
    // This reads the form's modality setting, whether or not the form is showing.
    return form && (form->isModal() || form->windowModality() != Qt::NonModal);
}

bool IsTextInputWindow(const QWidget *Widget, bool IncludeButtons)
{
    // Walks up the parents because the widget asked about may be an inner part, such as the line
    // edit inside a spin box.
    for (const QWidget *w = Widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w)
            || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractItemView *>(w)
            || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w))
            return true;
        if (IncludeButtons && (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w)))
            return true;
        // Tested after the type checks, so the window itself still counts. Going further would
        // reach the owner of a dialog, which is a different window.
        if (w->isWindow())
            break;
    }
    return false;
}

bool IsWindowInsideControl(const QWidget *Control, const QWidget *Widget)
{
    // isAncestorOf is false for the widget itself, hence the separate comparison.
    return Control && Widget && (Control == Widget || Control->isAncestorOf(Widget));
}

bool IsUsableRect(const TCfgRect &Rect)
{
    // Also turns down empty and inverted rectangles. The difference must exceed 10, so Left 0 with
    // Right 10 is refused.
    return Rect.Bottom - Rect.Top > 10 && Rect.Right - Rect.Left > 10;
}

void GetNormalRect(const QWidget *Control, TCfgRect &Rect)
{
    // A hidden, minimized or maximized window has no normal place to report; Rect then keeps what
    // the caller had in it.
    if (!Control || !Control->isVisible())
        return;
    const QWidget *window = Control->window();
    if (window->isMinimized() || window->isMaximized())
        return;
    // The edges are inclusive: x 100 and width 800 give Right 899, and ApplyRect adds the 1 back.
    Rect = TCfgRect{Control->x(), Control->y(), Control->x() + Control->width() - 1,
                    Control->y() + Control->height() - 1};
}

void ApplyRect(QWidget *Control, const TCfgRect &Rect, bool WithSize)
{
    if (!Control || !IsUsableRect(Rect))
        return;
    Control->move(Rect.Left, Rect.Top);
    if (WithSize)
        Control->resize(Rect.Right - Rect.Left + 1, Rect.Bottom - Rect.Top + 1);
}

TCfgRect StoredPosition(const QWidget &Window)
{
    const QPoint corner = Window.pos();
    // Right and bottom lie one past the window here: x 100 and width 800 give 900, where
    // GetNormalRect gives 899.
    return TCfgRect{corner.x(), corner.y(), corner.x() + Window.width(), corner.y() + Window.height()};
}

void EnsureMinimumSize(QWidget *Control, const TCfgRect &Rect)
{
    if (!Control)
        return;
    const int w = Rect.Right - Rect.Left + 1;
    const int h = Rect.Bottom - Rect.Top + 1;
    if (Control->width() < w || Control->height() < h)
        Control->resize(w, h);
}

namespace {

// Must stay in ascending order: actualSize takes the first size that covers the request and treats
// the last as the largest. Read looks for one picture per entry.
constexpr int ProgramIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The icon as the window system and the title bars ask for it: read in all
// its sizes (ready pictures, one per size) at the first such request, not
// while the start builds the window that carries it. Pixmaps come from that
// icon, and painting and sizes follow its rules, so every size, mode and
// pixel ratio comes out as from an icon made of those pictures.
class TProgramIconEngine : public QIconEngine {
public:
    void paint(QPainter *Painter, const QRect &Rect, QIcon::Mode Mode, QIcon::State State) override
    {
        const qreal ratio = Painter->device() ? Painter->device()->devicePixelRatio() : qApp->devicePixelRatio();
        // The pixmap is asked for in device pixels and drawn into the logical rectangle: 32 by 32
        // at ratio 2 fetches 64 by 64.
        Painter->drawPixmap(Rect, pixmap(Rect.size() * ratio, Mode, State));
    }
    QPixmap pixmap(const QSize &Size, QIcon::Mode Mode, QIcon::State State) override
    {
        return Read().pixmap(Size, 1.0, Mode, State);
    }
    QPixmap scaledPixmap(const QSize &Size, QIcon::Mode Mode, QIcon::State State, qreal Scale) override
    {
        // QIcon multiplies the size by the ratio again, so it is divided first: 64 at scale 2 is
        // asked for as 32.
        return Read().pixmap(Size / Scale, Scale, Mode, State);
    }
    QSize actualSize(const QSize &Size, QIcon::Mode, QIcon::State) override
    {
        // The smallest size covering the area asked for, else the
        // largest, shrunk to fit.
        const qint64 asked = qint64(Size.width()) * Size.height();
        int side = std::end(ProgramIconSizes)[-1];
        for (const int size : ProgramIconSizes)
            if (qint64(size) * size >= asked) {
                side = size;
                break;
            }
        QSize actual(side, side);
        // Areas were compared, not sides, so the choice can still stick out: 40 by 10 picks 24,
        // which is then shrunk to 10 by 10.
        if (actual.width() > Size.width() || actual.height() > Size.height())
            actual.scale(Size, Qt::KeepAspectRatio);
        return actual;
    }
    QList<QSize> availableSizes(QIcon::Mode Mode, QIcon::State State) override
    {
        // The sizes are known without reading the pictures.
        if (Mode != QIcon::Normal || State != QIcon::Off)
            return Read().availableSizes(Mode, State);
        // This holds for Normal and Off because Read adds its pictures under just that mode and
        // state.
        QList<QSize> sizes;
        for (const int size : ProgramIconSizes)
            sizes.append(QSize(size, size));
        return sizes;
    }
    // The engine has no fields, so a fresh one equals a copy; the pictures are shared through
    // Read.
    QIconEngine *clone() const override { return new TProgramIconEngine; }
    QString key() const override { return QStringLiteral("KlarisonicProgramIcon"); }

private:
    static const QIcon &Read()
    {
        // Filled once, at the first call. Pixmaps need the application object, so that call must
        // come after it exists.
        static const QIcon icon = [] {
            QIcon read;
            for (const int size : ProgramIconSizes)
                read.addPixmap(QPixmap::fromImage(ReadyPicture(QStringLiteral("klarisonic-%1").arg(size))));
            return read;
        }();
        return icon;
    }
};

} // namespace

QIcon ProgramIcon()
{
    // QIcon takes ownership of the engine, and no picture is read yet.
    return QIcon(new TProgramIconEngine);
}
