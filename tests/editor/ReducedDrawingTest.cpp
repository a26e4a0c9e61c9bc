// Drawing the skin below its full size: the area-averaging reduction itself, the editor's
// background at the default size against an independent reference reduction (and against the
// framework's nearest-neighbour and bilinear sampling, which smear the small legends), and the
// per-size caches of the background, the knob strips, the valve strip and the toggles (which are
// reduced only while the window is below its full size).
#include "common/ImageHelpers.h"
#include "editor/EditorTestSupport.h"
#include "editor/ReducedImageCache.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace dromlith::test;

namespace
{
/** The plain area average, in double precision and one pixel at a time: destination pixel (i, j)
    of a W x H picture of the whole source is the mean of the source over
    [i sw / W, (i + 1) sw / W) x [j sh / H, (j + 1) sh / H), each source pixel weighted by the part
    of it that lies inside. Returns premultiplied (b, g, r, a) per pixel. */
std::vector<double> referenceReduction (const juce::Image& source, int W, int H)
{
    const auto sw = source.getWidth(), sh = source.getHeight();
    const juce::Image::BitmapData data (source, juce::Image::BitmapData::readOnly);
    std::vector<double> out ((size_t) W * (size_t) H * 4, 0.0);

    auto span = [] (int i, int n, int N, std::vector<std::pair<int, double>>& taps)
    {
        taps.clear();
        const auto lo = (double) i * n / N, hi = (double) (i + 1) * n / N;

        for (auto k = (int) std::floor (lo); k < (int) std::ceil (hi) && k < n; ++k)
        {
            const auto w = std::min (hi, k + 1.0) - std::max (lo, (double) k);
            if (w > 0.0)
                taps.push_back ({ k, w * N / n });
        }
    };

    std::vector<std::pair<int, double>> xs, ys;

    for (int j = 0; j < H; ++j)
    {
        span (j, sh, H, ys);

        for (int i = 0; i < W; ++i)
        {
            span (i, sw, W, xs);
            auto* o = out.data() + ((size_t) j * (size_t) W + (size_t) i) * 4;

            for (auto [y, wy] : ys)
                for (auto [x, wx] : xs)
                {
                    const auto c = data.getPixelColour (x, y).getPixelARGB(); // premultiplied
                    o[0] += wx * wy * c.getBlue();
                    o[1] += wx * wy * c.getGreen();
                    o[2] += wx * wy * c.getRed();
                    o[3] += wx * wy * c.getAlpha();
                }
        }
    }

    return out;
}

/** Mean and largest absolute difference (0-255 per channel) of the picture from the reference,
    over a rectangle of pixels. */
struct Difference
{
    double mean = 0.0, largest = 0.0;
};

Difference differenceFrom (const std::vector<double>& reference, const juce::Image& picture, juce::Rectangle<int> area)
{
    Difference d;
    const auto W = picture.getWidth();
    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readOnly);
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = data.getPixelColour (x, y).getPixelARGB();
            const auto* r = reference.data() + ((size_t) y * (size_t) W + (size_t) x) * 4;
            const double got[] = { (double) c.getBlue(), (double) c.getGreen(), (double) c.getRed() };

            for (int ch = 0; ch < 3; ++ch)
            {
                const auto diff = std::abs (got[ch] - r[ch]);
                d.mean += diff;
                d.largest = std::max (d.largest, diff);
                ++count;
            }
        }

    d.mean /= count;
    return d;
}

juce::Image backgroundResource()
{
    return juce::ImageCache::getFromMemory (BinaryData::Base_IMAGE_png, BinaryData::Base_IMAGE_pngSize);
}

/** The background stretched to W x H by the framework's own resampling. */
juce::Image frameworkDrawn (const juce::Image& background, int W, int H, juce::Graphics::ResamplingQuality quality)
{
    juce::Image image (juce::Image::ARGB, W, H, true);
    juce::Graphics g (image);
    g.setImageResamplingQuality (quality);
    g.drawImage (background, 0, 0, W, H, 0, 0, background.getWidth(), background.getHeight(), false);
    return image;
}

juce::Image paintedBackground (GuipluginAudioProcessorEditor& editor)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    editor.paint (g);
    return image;
}

/** Design rectangle (x, y, w, h on the 2551 x 1028 grid) in pixels of a W-wide window. */
juce::Rectangle<int> onWindow (juce::Rectangle<int> design, int W)
{
    return (design.toFloat() * ((float) W / 2551.0f)).getSmallestIntegerContainer();
}

class ReducedEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        storeSizeRatio ({});
        processor = std::make_unique<GuipluginAudioProcessor>();
        editor.reset (dynamic_cast<GuipluginAudioProcessorEditor*> (processor->createEditor()));
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    std::unique_ptr<GuipluginAudioProcessor> processor;
    std::unique_ptr<GuipluginAudioProcessorEditor> editor;
};
} // namespace

//==============================================================================
TEST (ReducedImageCache, AveragesTheAreaUnderEachPixel)
{
    // Columns alternately black and white, rows alternately red and blue: every 2 x 2 block
    // averages to the same colour, whatever sampling phase a resampler would pick.
    juce::Image source (juce::Image::ARGB, 8, 8, true);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            source.setPixelAt (x, y, (x % 2 == 0) ? juce::Colour (0xff000000)
                                                  : (y % 2 == 0 ? juce::Colour (0xffff0000) : juce::Colour (0xff0000ff)));

    const auto half = ReducedImageCache::reduce (source, source.getBounds(), 0.5, 0.5, {});
    ASSERT_EQ (half.getWidth(), 4);
    ASSERT_EQ (half.getHeight(), 4);

    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE (coloursClose (half.getPixelAt (x, y), juce::Colour (0xff400040), 1)) << x << "," << y;
}

TEST (ReducedImageCache, GivesPartlyCoveredEdgePixelsTheCoveredFraction)
{
    juce::Image source (juce::Image::RGB, 4, 4, false);
    source.clear (source.getBounds(), juce::Colours::white);

    struct Case { double scale, offset; int size; std::vector<int> alphas; };
    const Case cases[] = {
        { 0.5, 0.0, 2, { 255, 255 } },
        { 0.5, 0.5, 3, { 128, 255, 128 } },  // the area starts half way into the first pixel
        { 0.25, 0.75, 2, { 64, 191 } },
        { 0.3, 0.0, 2, { 255, 51 } },        // 1.2 pixels wide
    };

    for (const auto& c : cases)
    {
        const auto reduced = ReducedImageCache::reduce (source, source.getBounds(), c.scale, 1.0, { c.offset, 0.0 });
        ASSERT_EQ (reduced.getWidth(), c.size) << c.scale << " " << c.offset;
        EXPECT_EQ (reduced.getHeight(), 4);

        for (int i = 0; i < c.size; ++i)
            EXPECT_NEAR (reduced.getPixelAt (i, 1).getAlpha(), c.alphas[(size_t) i], 1) << c.scale << " " << c.offset << " " << i;
    }
}

TEST (ReducedImageCache, ReducesOnlyThePartAsked)
{
    const auto strip = makeFrameStrip (6, 10, 64);
    const auto frame = ReducedImageCache::reduce (strip, { 0, 320, 6, 10 }, 0.5, 0.5, {});
    ASSERT_EQ (frame.getWidth(), 3);
    ASSERT_EQ (frame.getHeight(), 5);

    for (int y = 0; y < 5; ++y)
        EXPECT_TRUE (coloursClose (frame.getPixelAt (1, y), frameColour (32), 1)) << y;
}

//==============================================================================
TEST_F (ReducedEditorTest, BackgroundAtTheDefaultSizeIsTheAreaAverageOfTheFullImage)
{
    ASSERT_EQ (editor->getWidth(), 892);
    ASSERT_EQ (editor->getHeight(), 359);

    const auto background = backgroundResource();
    const auto reference = referenceReduction (background, 892, 359);
    const auto painted = paintedBackground (*editor);

    // The same filter: at most rounding apart, everywhere.
    const auto whole = differenceFrom (reference, painted, painted.getBounds());
    EXPECT_LE (whole.largest, 1.0);
    EXPECT_LT (whole.mean, 0.5);

    // The framework's sampling picks a few source pixels per screen pixel and loses thin strokes:
    // in the small legends and the scale numerals it is far from the area average.
    const juce::Rectangle<int> legendAreas[] = {
        onWindow ({ 1500, 930, 760, 80 }, 892),  // names and ranges under the small knobs
        onWindow ({ 100, 290, 320, 80 }, 892),   // the nameplate's second and third lines
        onWindow ({ 620, 270, 260, 40 }, 892),   // the drive knob's top numerals
    };

    for (auto quality : { juce::Graphics::lowResamplingQuality, juce::Graphics::mediumResamplingQuality })
    {
        const auto sampled = frameworkDrawn (background, 892, 359, quality);

        for (const auto& area : legendAreas)
        {
            const auto ours = differenceFrom (reference, painted, area);
            const auto theirs = differenceFrom (reference, sampled, area);
            EXPECT_LT (ours.mean, 0.5) << area.toString();
            EXPECT_GT (theirs.mean, 0.8) << (int) quality << " " << area.toString();
            EXPECT_GT (theirs.mean, 4.0 * ours.mean) << (int) quality << " " << area.toString();
            EXPECT_GT (theirs.largest, 30.0) << (int) quality << " " << area.toString();
        }
    }
}

TEST_F (ReducedEditorTest, BackgroundIsReducedOncePerSize)
{
    const auto& cache = editor->getBackgroundCache();
    const auto before = cache.getNumReductions();

    paintedBackground (*editor);
    EXPECT_EQ (cache.getNumReductions(), before + 1);
    const auto first = paintedBackground (*editor);
    EXPECT_EQ (cache.getNumReductions(), before + 1) << "a second paint at the same size reuses the copy";

    editor->setSize (1000, 403);
    paintedBackground (*editor);
    paintedBackground (*editor);
    EXPECT_EQ (cache.getNumReductions(), before + 2) << "a new size makes one new copy";
    EXPECT_EQ (cache.getNumCachedImages(), 1) << "and drops the old one";

    editor->setSize (892, 359);
    EXPECT_TRUE (imagesEqual (paintedBackground (*editor), first));
    EXPECT_EQ (cache.getNumReductions(), before + 3);
}

TEST_F (ReducedEditorTest, BackgroundAtFullSizeIsTheImageItself)
{
    editor->setSize (2551, 1028);
    const auto painted = paintedBackground (*editor);
    const auto background = backgroundResource();

    EXPECT_EQ (editor->getBackgroundCache().getNumCachedImages(), 0);

    for (auto p : { juce::Point<int> (0, 0), { 2550, 1027 }, { 1900, 990 }, { 700, 500 }, { 300, 330 } })
        EXPECT_EQ (painted.getPixelAt (p.x, p.y), background.getPixelAt (p.x, p.y)) << p.toString();

    juce::Image plain (juce::Image::ARGB, 2551, 1028, true);
    {
        juce::Graphics g (plain);
        g.setColour (juce::Colours::black);
        g.drawImage (background, 0, 0, 2551, 1028, 0, 0, 2551, 1028, false);
    }
    EXPECT_TRUE (imagesEqual (painted, plain));
}

//==============================================================================
namespace
{
/** Paints a component the way the editor's scale transform shows it, at the given ratio. */
juce::Image paintScaled (juce::Component& c, float ratio)
{
    const auto area = (c.getLocalBounds().toFloat() * ratio).getSmallestIntegerContainer();
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (ratio));
    c.paintEntireComponent (g, true);
    return image;
}
} // namespace

TEST (ReducedFilmStrips, KnobFramesAreReducedOncePerFrameAndSize)
{
    CustomLookAndFeel2G lookAndFeel;
    lookAndFeel.knobImage = makeFrameStrip (192, 178, 64);

    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setSize (118, 109);
    slider.setLookAndFeel (&lookAndFeel);

    auto draw = [&] (double value, float ratio)
    {
        slider.setValue (value, juce::dontSendNotification);
        return paintScaled (slider, ratio);
    };

    auto reductions = [&] { return lookAndFeel.getReducedFrames().getNumReductions(); };

    const auto shown = draw (0.5, 0.35f);
    EXPECT_TRUE (coloursClose (shown.getPixelAt (20, 19), frameColour (32), 1));
    EXPECT_EQ (reductions(), 1);
    draw (0.5, 0.35f);
    EXPECT_EQ (reductions(), 1);
    draw (1.0, 0.35f);
    EXPECT_EQ (reductions(), 2);
    draw (0.5, 0.35f);
    EXPECT_EQ (reductions(), 2) << "both frames are kept";
    draw (0.5, 0.5f);
    EXPECT_EQ (reductions(), 3);
    EXPECT_EQ (lookAndFeel.getReducedFrames().getNumCachedImages(), 1) << "a new size drops the old copies";

    // In a window at full size the knob is drawn by the framework, as it always was.
    const auto atFullSize = draw (0.5, 1.0f);
    EXPECT_EQ (reductions(), 3);
    juce::Image plain (juce::Image::ARGB, 118, 109, true);
    {
        juce::Graphics g (plain);
        g.drawImage (lookAndFeel.knobImage, 0, 0, 118, 109, 0, 32 * 178, 192, 178, false);
    }
    EXPECT_TRUE (imagesEqual (atFullSize, plain));

    slider.setLookAndFeel (nullptr);
}

TEST (ReducedFilmStrips, ValveFramesAndToggleHalvesAreReducedOncePerSize)
{
    std::atomic<float> level { 0.5f };
    FilmStripComponent strip (&level, 1.0f);
    strip.setSize (302, 438);
    strip.setImage (makeFrameStrip (302, 438, 64), 64);

    EXPECT_TRUE (coloursClose (paintScaled (strip, 0.35f).getPixelAt (50, 70), frameColour (32), 1));
    paintScaled (strip, 0.35f);
    EXPECT_EQ (strip.getReducedFrames().getNumReductions(), 1);
    level = 1.0f;
    EXPECT_TRUE (coloursClose (paintScaled (strip, 0.35f).getPixelAt (50, 70), frameColour (63), 1));
    EXPECT_EQ (strip.getReducedFrames().getNumReductions(), 2);

    // Full size: drawn as it is, no copy.
    EXPECT_TRUE (coloursClose (snapshotOf (strip).getPixelAt (150, 200), frameColour (63), 0));
    EXPECT_EQ (strip.getReducedFrames().getNumReductions(), 2);

    Retrotogglebutton toggle ("ultraButton");
    toggle.image = makeFrameStrip (145, 141, 2);
    toggle.setSize (145, 141);
    toggle.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (coloursClose (paintScaled (toggle, 0.35f).getPixelAt (25, 25), frameColour (0), 1));
    toggle.setToggleState (false, juce::dontSendNotification);
    EXPECT_TRUE (coloursClose (paintScaled (toggle, 0.35f).getPixelAt (25, 25), frameColour (1), 1));
    paintScaled (toggle, 0.35f);
    EXPECT_EQ (toggle.getReducedHalves().getNumReductions(), 2);
}
