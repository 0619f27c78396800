// Pictures of the sub-editor showing music-like material made by sox: the
// whole document, zoomed in, with a selection and the cursor, with track
// marks. They are left in the artifacts folder for people to look at; the
// checks here are the ones a look would make.
#include "SubEditorFixture.h"

#include "editor/forms/views/WavPaintBox.h"
#include "editor/forms/views/WavTmpPeaksMan.h"
#include "wavedata/SoxMaterial.h"

#include <QImage>

namespace {

class SubEditorPictures : public SubEditorTest {
protected:
    void SetUp() override
    {
        klstest::TempFolder folder;
        Samples = soxmaterial::MixtureFrames(folder.path(), 44100, 2, Seconds);
        ASSERT_FALSE(Samples.empty()) << "sox did not run";
        const std::vector<float> &s = Samples;
        Open(int64_t(s.size() / 2), [&s](int64_t i) { return TStereoFrame{s[size_t(2 * i)], s[size_t(2 * i + 1)]}; },
             1200, 420);
        Start();
    }

    void Save(const char *Name)
    {
        viewtest::Pump();
        Sub->grab().save(klstest::artifactsFolder() + QLatin1String(Name));
    }

    // Pixels of a colour in a channel pane's picture.
    int Count(const QImage &Image, const QColor &Color, const QRect &Area)
    {
        int n = 0;
        for (int y = Area.top(); y <= Area.bottom(); ++y)
            for (int x = Area.left(); x <= Area.right(); ++x)
                n += Image.pixelColor(x, y) == Color;
        return n;
    }

    static constexpr double Seconds = 12;
    std::vector<float> Samples;
};

TEST_F(SubEditorPictures, WholeDocument)
{
    Save("editor-view-whole.png");
    const QImage &left = Sub->LPaintBox->Picture();
    ASSERT_EQ(left.size(), Sub->LPaintBox->size());
    // Music at -3 dBFS fills a good part of both panes with the wave colours.
    EXPECT_GT(Count(left, QColor(255, 0, 0), left.rect()), left.width() * left.height() / 10);
    const QImage &right = Sub->RPaintBox->Picture();
    EXPECT_GT(Count(right, QColor(0, 191, 0), right.rect()), right.width() * right.height() / 10);
    // The ruler carries dark marks and labels.
    const QImage &time = Sub->TimePaintBox->Picture();
    EXPECT_GT(Count(time, QColor(0, 0, 0), time.rect()), 100);
}

TEST_F(SubEditorPictures, ZoomedIn)
{
    Sub->ZoomToRange(44100 * 3, 44100 * 3 + 4410); // a tenth of a second
    Save("editor-view-zoomed.png");
    EXPECT_LE(Sub->GetViewStop() - Sub->GetViewStart() + 1, 4410 * 2);
    EXPECT_GE(Sub->GetViewStop() - Sub->GetViewStart() + 1, 4410);
}

TEST_F(SubEditorPictures, SelectionAndCursor)
{
    Sub->SetSelection(44100 * 4, 44100 * 6 - 1);
    Sub->SetPosition(44100 * 8);
    Save("editor-view-selection.png");
    const QImage &left = Sub->LPaintBox->Picture();
    // The selection's blue spans about a sixth of the width (2 s of 12).
    int blueColumns = 0;
    for (int x = 0; x < left.width(); ++x)
        blueColumns += left.pixelColor(x, 2) == QColor(0, 0, 255);
    EXPECT_NEAR(blueColumns, left.width() / 6, 3);
    // The cursor line: the inverse of what lies under it, white over black
    // at the top row (which lies above the wave).
    const int x = Sub->Manager()->CursorX(0);
    EXPECT_NEAR(x, left.width() * 8 / 12, 1);
    EXPECT_EQ(left.pixelColor(x, 1), QColor(0, 0, 0));
}

TEST_F(SubEditorPictures, TrackMarks)
{
    Sub->SetTrack(1, 0, 44100 * 3);
    Sub->SetTrack(2, 44100 * 3 + 2000, 44100 * 7);
    Sub->SetTrack(3, 44100 * 7 + 2000, 44100 * 12 - 1);
    Sub->SetSelection(44100 * 9, 44100 * 10);
    Sub->SetPosition(44100 * 5);
    Save("editor-view-tracks.png");
    const QImage &left = Sub->LPaintBox->Picture();
    EXPECT_GT(Count(left, QColor(255, 255, 192), left.rect()), 200); // labels
    EXPECT_GT(Count(left, QColor(216, 216, 255), left.rect()), 1000); // track 2
    EXPECT_GT(Count(left, QColor(160, 160, 255), left.rect()), 1000); // tracks 1 and 3
}

} // namespace
