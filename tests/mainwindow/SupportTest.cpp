// The main window's free routines: new and recorded document names and the
// placement helpers.
#include "FlacTestPlugin.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/forms/KlsMainGlyphs.h"
#include "mainwindow/forms/KlsMainSupport.h"
#include "mainwindow/forms/KlsReadyPictures.h"
#include "wavedata/core/formats/KlsPluginManager.h"
#include "support/TestSupport.h"

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

class Support : public ::testing::Test {
protected:
    void SetUp() override
    {
        xdg.emplace("XDG_DATA_HOME", (folder.path() + "data/").toLocal8Bit().constData());
        InitKlsCfg(klstest::programFile());
        SetProgramLanguage(1);
    }
    void TearDown() override
    {
        xdg.reset();
        InitKlsCfg();
    }
    klstest::TempFolder folder;
    std::optional<klstest::ScopedEnv> xdg;
};

TEST_F(Support, NewDocumentNamesAreNumberedFromOne)
{
    QString name;
    MakeOutputFileName(0, false, FileTypeFromNumber(1), name, nullptr, QString());
    EXPECT_EQ(name, "New_File(01)");
    MakeOutputFileName(99, false, FileTypeFromNumber(0), name, nullptr, QString());
    EXPECT_EQ(name, "New_File(100)");
    SetProgramLanguage(0);
    MakeOutputFileName(4, false, FileTypeFromNumber(0), name, nullptr, QString());
    EXPECT_EQ(name, "Neue_Datei(05)");
}

TEST_F(Support, RecordedNamesTakeTheFirstFreeNumber)
{
    TCfg cfg;
    cfg.RecorderPath = folder.path();
    cfg.SavePath = folder.path() + "save/";
    cfg.EnumFiles = true;
    klstest::writeAll(folder.file("Recorder001.wav"), "x");
    klstest::writeAll(folder.file("Recorder002.wav"), "x");
    QString name;
    MakeOutputFileName(0, true, FileTypeFromNumber(1), name, &cfg, QString());
    EXPECT_EQ(name, folder.file("Recorder003.wav"));
    MakeOutputFileName(0, true, FileTypeFromNumber(2), name, &cfg, QString());
    EXPECT_EQ(name, folder.file("Recorder001.kls"));
    MakeOutputFileName(0, false, FileTypeFromNumber(3), name, &cfg, "Take");
    EXPECT_EQ(name, folder.path() + "save/Take001.mp3");
}

// A codec plug-in's file type takes the extension of the enabled plug-in that
// serves it; a type nobody serves, or whose plug-in is switched off, none.
TEST_F(Support, RecordedNamesOfCodecPlugInTypes)
{
    const QString program = folder.path() + "program/";
    ASSERT_TRUE(klstest::MakeProgramFolderWithFlacPlugin(program));
    InitKlsCfg(program + "klarisonic");
    FreePluginManager();
    TKlsPluginManager *plugins = GetPluginManager();
    const int flac = plugins->IndexOfExtension("flac");
    ASSERT_GE(flac, 0);
    const TWavFileType type = plugins->GetInfo(flac)->FileType;
    ASSERT_GE(FileTypeNumber(type), 8);

    TCfg cfg;
    cfg.RecorderPath = folder.path();
    QString name;
    MakeOutputFileName(0, true, type, name, &cfg, folder.path() + "other/Side A");
    EXPECT_EQ(name, folder.path() + "other/Side A.flac");
    cfg.EnumFiles = true;
    klstest::writeAll(folder.file("Recorder001.flac"), "x");
    MakeOutputFileName(0, true, type, name, &cfg, QString());
    EXPECT_EQ(name, folder.file("Recorder002.flac")) << "the numbering looks at files of the plug-in's extension";
    cfg.EnumFiles = false;
    MakeOutputFileName(0, true, FileTypeFromNumber(FileTypeNumber(type) + 1), name, &cfg, "Take");
    EXPECT_EQ(name, folder.file("Take")) << "a type no plug-in serves has no extension";
    plugins->GetInfo(flac)->SetEnabled(false);
    MakeOutputFileName(0, true, type, name, &cfg, "Take");
    EXPECT_EQ(name, folder.file("Take")) << "a switched-off plug-in serves nothing";
    plugins->GetInfo(flac)->SetEnabled(true);
    FreePluginManager();
}

TEST(SupportPlacement, RectanglesAndSizes)
{
    EXPECT_FALSE(IsUsableRect(TCfgRect{0, 0, 10, 50})) << "exactly 10 pixels wide";
    EXPECT_TRUE(IsUsableRect(TCfgRect{0, 0, 11, 11}));

    QWidget window;
    auto *panel = new QWidget(&window);
    panel->setGeometry(5, 6, 40, 20);
    window.show();
    TCfgRect r{1, 2, 3, 4};
    GetNormalRect(panel, r);
    EXPECT_EQ(r, (TCfgRect{5, 6, 44, 25})) << "inclusive right and bottom";
    ApplyRect(panel, TCfgRect{10, 10, 15, 15}, true);
    EXPECT_EQ(panel->geometry(), QRect(5, 6, 40, 20)) << "an unusable rectangle is ignored";
    ApplyRect(panel, TCfgRect{10, 12, 109, 41}, true);
    EXPECT_EQ(panel->geometry(), QRect(10, 12, 100, 30));
    EnsureMinimumSize(panel, TCfgRect{0, 0, 119, 19});
    EXPECT_EQ(panel->geometry(), QRect(10, 12, 120, 20)) << "grown to the designed size, keeping its place";

    window.showMaximized();
    TCfgRect kept{1, 2, 3, 4};
    GetNormalRect(panel, kept);
    EXPECT_EQ(kept, (TCfgRect{1, 2, 3, 4})) << "a maximised window leaves the rectangle as it was";
}

// The program's icon is drawn only when first asked for; it must answer
// every request as an icon made by Qt from those same drawn pictures does:
// sizes between, above and below the drawn ones, shapes that are not
// square, every mode and state, as pixmaps and painted.
TEST_F(Support, ProgramIconAnswersAsAnIconOfItsDrawnPictures)
{
    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> drawn = icon.availableSizes();
    ASSERT_EQ(drawn.size(), 7);
    QIcon reference;
    for (const QSize &size : drawn)
        reference.addPixmap(icon.pixmap(size));
    EXPECT_EQ(reference.availableSizes(), drawn);
    const QSize asked[] = {{16, 16}, {8, 8}, {20, 20}, {22, 22}, {40, 40}, {256, 256}, {300, 300},
                           {20, 300}, {300, 20}, {40, 100}, {17, 33}};
    for (const QSize &size : asked)
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
            for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
                SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " mode " << int(mode)
                                                << " state " << int(state));
                EXPECT_EQ(icon.actualSize(size, mode, state), reference.actualSize(size, mode, state));
                EXPECT_EQ(icon.pixmap(size, mode, state).toImage(), reference.pixmap(size, mode, state).toImage());
                auto painted = [&](const QIcon &Icon) {
                    QImage image(size + QSize(9, 7), QImage::Format_ARGB32_Premultiplied);
                    image.fill(Qt::white);
                    QPainter p(&image);
                    Icon.paint(&p, QRect(QPoint(3, 2), size + QSize(4, 1)), Qt::AlignCenter, mode, state);
                    return image;
                };
                EXPECT_EQ(painted(icon), painted(reference));
            }
}

// The pictures the main window reads ready-made at its start are the very
// pictures their drawings make: the program's icon in every size, the
// buttons' glyphs, the help button's question mark and the CD panel's disc,
// each compared pixel for pixel with the drawing it stands for.

// A rounded tile, dark blue downwards, with one and a half periods of a
// swelling wave across it.
QImage DrawnProgramIcon(int Size)
{
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient tile(0, 0, 0, Size);
    tile.setColorAt(0, QColor(0x3a, 0x4e, 0x6e));
    tile.setColorAt(1, QColor(0x1c, 0x27, 0x3a));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(0, 0, Size, Size), Size / 6.0, Size / 6.0);
    QPainterPath wave;
    const double mid = Size / 2.0, margin = Size / 8.0, span = Size - 2 * margin;
    for (int i = 0; i <= 64; ++i) {
        const double t = i / 64.0;
        const double y = mid - std::sin(t * 3 * M_PI) * (Size * 0.32) * std::sin(t * M_PI);
        const QPointF at(margin + t * span, y);
        if (i == 0)
            wave.moveTo(at);
        else
            wave.lineTo(at);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xe8, 0xf0, 0xff), std::max(1.5, Size / 12.0), Qt::SolidLine, Qt::RoundCap));
    p.drawPath(wave);
    p.end();
    return pixmap.toImage();
}

// A white bold question mark in a blue circle.
QImage DrawnHelpGlyph()
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(30, 60, 140));
    p.setBrush(QColor(70, 110, 200));
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    QFont font;
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
    return image;
}

// A disc shining towards its upper left, with its hole.
QImage DrawnDisc()
{
    QPixmap pixmap(36, 36);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient shine(QPointF(14, 12), 20);
    shine.setColorAt(0, QColor(250, 250, 255));
    shine.setColorAt(0.5, QColor(180, 200, 230));
    shine.setColorAt(1, QColor(150, 160, 190));
    p.setBrush(shine);
    p.setPen(QColor(100, 100, 120));
    p.drawEllipse(2, 2, 32, 32);
    p.setBrush(QColor(240, 240, 240));
    p.drawEllipse(14, 14, 8, 8);
    p.end();
    return pixmap.toImage();
}

TEST_F(Support, ReadyPicturesAreTheirDrawingsPixelForPixel)
{
    const QIcon icon = ProgramIcon();
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(testing::Message() << "program icon " << size);
        const QImage drawn = DrawnProgramIcon(size);
        EXPECT_EQ(icon.pixmap(QSize(size, size)).toImage(), drawn);
        // The tile's rounded corner lets the background through; its middle
        // row carries the wave's light line over the dark tile.
        EXPECT_LT(qAlpha(drawn.pixel(0, 0)), 64);
        int light = 0;
        for (int x = 0; x < size; ++x)
            light += qBlue(drawn.pixel(x, size / 2)) > 0xd0 ? 1 : 0;
        EXPECT_GT(light, 0);
    }
    const QImage strip = DrawMainGlyphStrip();
    for (int g = 0; g <= int(TMainGlyph::MixerError); ++g) {
        SCOPED_TRACE(testing::Message() << "glyph " << g);
        const QImage drawn = strip.copy(16 * g, 0, 16, 16);
        EXPECT_EQ(MainGlyph(TMainGlyph(g)), drawn);
        EXPECT_TRUE(std::any_of(drawn.constBits(), drawn.constBits() + drawn.sizeInBytes(),
                                [](uchar b) { return b != 0; }))
            << "a glyph shows something";
    }
    EXPECT_EQ(ReadyPicture(QStringLiteral("help-16")), DrawnHelpGlyph());
    EXPECT_EQ(ReadyPicture(QStringLiteral("cd-disc-36")), DrawnDisc());
    EXPECT_TRUE(ReadyPicture(QStringLiteral("no-such-picture")).isNull());
}

} // namespace
