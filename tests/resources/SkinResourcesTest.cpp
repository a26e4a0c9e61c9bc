// The embedded skin: every image decodes with JUCE to the size and frame layout the editor relies
// on, the film strips move the way the controls expect, and the embedded font loads.
#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace
{
// Describes one embedded image and what it must decode to. The frames are stacked vertically, so
// one frame is height / frames rows tall; for example, 24512 / 64 gives 383 rows per knob frame.
struct ImageResource
{
    const char* name;
    const char* data;
    int size;
    int width;
    int height;
    int frames;
};

// One row per embedded image. Single images use 1 frame, two-state toggles use 2, and knob and
// level film strips use 64.
const ImageResource kImages[] = {
    { "Base_IMAGE_png", BinaryData::Base_IMAGE_png, BinaryData::Base_IMAGE_pngSize, 2551, 1028, 1 },
    { "Butter_Chicken_Knob_png", BinaryData::Butter_Chicken_Knob_png, BinaryData::Butter_Chicken_Knob_pngSize, 399, 24512, 64 },
    { "Middle_Knob_png", BinaryData::Middle_Knob_png, BinaryData::Middle_Knob_pngSize, 371, 24384, 64 },
    { "Right_Output_Knob_png", BinaryData::Right_Output_Knob_png, BinaryData::Right_Output_Knob_pngSize, 371, 24384, 64 },
    { "Input_adj_png", BinaryData::Input_adj_png, BinaryData::Input_adj_pngSize, 125, 7488, 64 },
    { "Output_adj_png", BinaryData::Output_adj_png, BinaryData::Output_adj_pngSize, 133, 7744, 64 },
    { "_2k_to_20k_png", BinaryData::_2k_to_20k_png, BinaryData::_2k_to_20k_pngSize, 129, 9024, 64 },
    { "_20hz_to_2k_png", BinaryData::_20hz_to_2k_png, BinaryData::_20hz_to_2k_pngSize, 192, 11392, 64 },
    { "switch_Off_On_png", BinaryData::switch_Off_On_png, BinaryData::switch_Off_On_pngSize, 220, 558, 2 },
    { "link_button_png", BinaryData::link_button_png, BinaryData::link_button_pngSize, 145, 282, 2 },
    { "UltraX_png", BinaryData::UltraX_png, BinaryData::UltraX_pngSize, 145, 282, 2 },
    { "Light_Bulb_Off_On_png", BinaryData::Light_Bulb_Off_On_png, BinaryData::Light_Bulb_Off_On_pngSize, 206, 412, 2 },
    { "_6_T_Off7_T_On_png", BinaryData::_6_T_Off7_T_On_png, BinaryData::_6_T_Off7_T_On_pngSize, 203, 384, 2 },
    { "_1_P1_Off2_P1_On_png", BinaryData::_1_P1_Off2_P1_On_png, BinaryData::_1_P1_Off2_P1_On_pngSize, 203, 384, 2 },
    { "_3_P2_Off4_P2_On_png", BinaryData::_3_P2_Off4_P2_On_png, BinaryData::_3_P2_Off4_P2_On_pngSize, 203, 384, 2 },
    { "valve_ani_png", BinaryData::valve_ani_png, BinaryData::valve_ani_pngSize, 302, 28032, 64 },
    { "VU_right_png", BinaryData::VU_right_png, BinaryData::VU_right_pngSize, 71, 23296, 64 },
    { "Website_Logo_png", BinaryData::Website_Logo_png, BinaryData::Website_Logo_pngSize, 92, 86, 1 },
};

// Linear search by name. An unknown name throws with the name as its message, so GoogleTest
// reports the test as failed instead of reading a bad entry.
const ImageResource& resource (const char* name)
{
    for (auto& r : kImages)
        if (juce::String (r.name) == name)
            return r;
    throw std::runtime_error (name);
}

// Decodes straight from the embedded bytes, bypassing the image cache. Callers assert validity
// because an undecodable buffer yields an invalid image.
juce::Image decode (const ImageResource& r)
{
    return juce::ImageFileFormat::loadFrom (r.data, (size_t) r.size);
}

// Luminance 0..255 weighted by coverage, so transparent pixels count as dark.
double litLuminance (const juce::Image::BitmapData& bits, int x, int y)
{
    const auto c = bits.getPixelColour (x, y);
    // Uses the Rec. 601 weights multiplied by alpha. Opaque white gives 255, half-transparent
    // white about 127.5, and fully transparent anything gives 0.
    return (0.299 * c.getRed() + 0.587 * c.getGreen() + 0.114 * c.getBlue()) * c.getFloatAlpha();
}

// Sums lit luminance over rows frame * frameHeight up to but not including (frame + 1) *
// frameHeight. For example, frame 2 with 383-row frames covers rows 766 to 1148. The caller must
// keep that range inside the image.
double frameBrightness (const juce::Image::BitmapData& bits, int width, int frameHeight, int frame)
{
    double sum = 0.0;
    for (int y = frame * frameHeight; y < (frame + 1) * frameHeight; ++y)
        for (int x = 0; x < width; ++x)
            sum += litLuminance (bits, x, y);
    return sum;
}

/** Angle of a knob frame's pointer in degrees, clockwise from twelve o'clock: the centroid of the
    brightest pixels in a ring round the frame's centre that holds only the knob's top and its
    pointer. */
double pointerAngle (const juce::Image::BitmapData& bits, int width, int frameHeight, int frame)
{
    const double cx = width / 2.0, cy = frameHeight / 2.0;
    // The ring scales with the frame's smaller side. For the 399 x 383 knob frame, s is 383, so
    // the ring spans radii of about 46 to 107 pixels.
    const double s = juce::jmin (width, frameHeight);
    const double rIn = 0.12 * s, rOut = 0.28 * s;

    struct Sample { int x, y; double lum; };
    std::vector<Sample> ring;
    double brightest = 0.0;
    for (int y = 0; y < frameHeight; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // Measures the distance from the pixel's centre, not its corner, so rings stay
            // symmetric about a centre that falls at a half-pixel, such as 199.5.
            const double r = std::hypot (x + 0.5 - cx, y + 0.5 - cy);
            if (r < rIn || r > rOut)
                continue;
            // Reads from the frame's rows in the strip but stores the frame-local y, so the
            // centroid below is relative to the frame centre.
            const auto lum = litLuminance (bits, x, frame * frameHeight + y);
            ring.push_back ({ x, y, lum });
            brightest = juce::jmax (brightest, lum);
        }
    }

    double sx = 0.0, sy = 0.0;
    int n = 0;
    for (auto& p : ring)
    {
        // Keeps only the samples within 8 luminance units of the brightest one, so the dimmer knob
        // top drops out and the centroid follows the pointer.
        if (p.lum >= brightest - 8.0)
        {
            sx += p.x + 0.5 - cx;
            sy += p.y + 0.5 - cy;
            ++n;
        }
    }
    // Image y grows downwards, so negating sy makes up positive. atan2(x, up) gives 0 at twelve
    // o'clock, +90 at three and -90 at nine. The result lies in (-180, 180], so a sweep crossing
    // six o'clock would wrap and fail the ordering check.
    return juce::radiansToDegrees (std::atan2 (sx / n, -sy / n));
}
} // namespace

TEST (SkinResources, EveryImageDecodesToItsExactSizeThroughTheImageCache)
{
    for (auto& r : kImages)
    {
        SCOPED_TRACE (r.name);
        // Goes through the image cache, the route the editor uses, whereas the other tests use
        // decode.
        const auto image = juce::ImageCache::getFromMemory (r.data, r.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), r.width);
        EXPECT_EQ (image.getHeight(), r.height);
        // A remainder means the frames would be unequal; for example, 24512 % 64 and 558 % 2 are
        // both 0.
        EXPECT_EQ (r.height % r.frames, 0) << "frames must be of equal height";
        juce::MemoryInputStream stream (r.data, (size_t) r.size, false);
        // The stream reads the embedded bytes in place, since no internal copy is made.
        EXPECT_TRUE (juce::PNGImageFormat().canUnderstand (stream));
    }
}

TEST (SkinResources, BackgroundIsOpaqueAndLogoHasAlpha)
{
    const auto background = decode (resource ("Base_IMAGE_png"));
    ASSERT_TRUE (background.isValid());
    EXPECT_FALSE (background.hasAlphaChannel());

    const auto logo = decode (resource ("Website_Logo_png"));
    ASSERT_TRUE (logo.isValid());
    ASSERT_TRUE (logo.hasAlphaChannel());
    // transparent round the emblem, solid in its middle
    EXPECT_EQ (logo.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (logo.getPixelAt (logo.getWidth() - 1, logo.getHeight() - 1).getAlpha(), 0);
    // This is the centre pixel, (46, 43) for the 92 x 86 logo.
    EXPECT_EQ (logo.getPixelAt (logo.getWidth() / 2, logo.getHeight() / 2).getAlpha(), 255);
}

TEST (SkinResources, KnobStripsTurnTheirPointerClockwiseFromMinimumToMaximum)
{
    for (auto* name : { "Butter_Chicken_Knob_png", "Middle_Knob_png", "Right_Output_Knob_png", "Input_adj_png",
                        "Output_adj_png", "_2k_to_20k_png", "_20hz_to_2k_png" })
    {
        SCOPED_TRACE (name);
        const auto& r = resource (name);
        const auto image = decode (r);
        ASSERT_TRUE (image.isValid());
        // Guards the literal 64 used below against the table disagreeing.
        ASSERT_EQ (r.frames, 64);
        // For example, 24384 / 64 gives 381 rows per frame.
        const int frameHeight = image.getHeight() / 64;
        const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);

        std::vector<double> angles;
        for (int frame = 0; frame < 64; ++frame)
            angles.push_back (pointerAngle (bits, image.getWidth(), frameHeight, frame));

        // frame 0 at seven o'clock (the minimum), frame 63 at five o'clock (the maximum)
        EXPECT_NEAR (angles.front(), -135.0, 6.0);
        EXPECT_NEAR (angles.back(), 135.0, 6.0);
        // A 270-degree sweep over 63 steps is about 4.29 degrees a frame, so requiring more than 1
        // degree per step catches a stuck or reversed frame.
        for (int frame = 1; frame < 64; ++frame)
            EXPECT_GT (angles[(size_t) frame], angles[(size_t) frame - 1] + 1.0) << "frame " << frame;
    }
}

TEST (SkinResources, LevelStripsGrowBrighterFrameByFrame)
{
    for (auto* name : { "valve_ani_png", "VU_right_png" })
    {
        SCOPED_TRACE (name);
        const auto& r = resource (name);
        const auto image = decode (r);
        ASSERT_TRUE (image.isValid());
        // This gives 28032 / 64 = 438 rows for the valve and 23296 / 64 = 364 for the meter.
        const int frameHeight = image.getHeight() / r.frames;
        const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);

        std::vector<double> brightness;
        for (int frame = 0; frame < r.frames; ++frame)
            brightness.push_back (frameBrightness (bits, image.getWidth(), frameHeight, frame));

        // The rise must be strict: two equal neighbouring frames fail.
        for (int frame = 1; frame < r.frames; ++frame)
            EXPECT_GT (brightness[(size_t) frame], brightness[(size_t) frame - 1]) << "frame " << frame;
        EXPECT_GT (brightness.back(), 1.5 * brightness.front()) << "the last frame must be clearly lit";
    }
}

TEST (SkinResources, ToggleHalvesDifferAndTheLitHalfIsWhereTheToggleClassLooks)
{
    // The retro toggles show the top half when on, the type keys the bottom half. The power toggle
    // is the bypass switch: its lamp is lit in the half shown while the unit processes (off).
    struct Case { const char* name; bool litHalfIsTop; };
    // Each case names a two-frame image and whether its brighter half should be the top one.
    const Case cases[] = {
        { "switch_Off_On_png", true },
        { "link_button_png", true },
        { "UltraX_png", true },
        { "Light_Bulb_Off_On_png", false },
        { "_6_T_Off7_T_On_png", false },
        { "_1_P1_Off2_P1_On_png", false },
        { "_3_P2_Off4_P2_On_png", false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = decode (resource (c.name));
        ASSERT_TRUE (image.isValid());
        // Gives half heights of 279 for the 558-row switch and 192 for the 384-row type keys.
        const int w = image.getWidth(), half = image.getHeight() / 2;
        const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);

        // Counts positions where a top-half pixel and the pixel at the same spot in the bottom
        // half differ in exact colour.
        int differing = 0;
        for (int y = 0; y < half; ++y)
            for (int x = 0; x < w; ++x)
                if (bits.getPixelColour (x, y) != bits.getPixelColour (x, y + half))
                    ++differing;
        // The halves must differ in more than 2% of their area; for the 220 x 279 half that is
        // more than 1227 pixels.
        EXPECT_GT (differing, w * half / 50) << "the two halves must look clearly different";

        // Reuses frameBrightness with half as the frame height, so frame 0 is the top half and
        // frame 1 the bottom.
        const auto top = frameBrightness (bits, w, half, 0);
        const auto bottom = frameBrightness (bits, w, half, 1);
        if (c.litHalfIsTop)
            EXPECT_GT (top, bottom);
        else
            EXPECT_GT (bottom, top);
    }
}

TEST (SkinResources, EmbeddedFontLoadsAsATypeface)
{
    auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::VogieSemiBoldExpanded_ttf,
                                                             (size_t) BinaryData::VogieSemiBoldExpanded_ttfSize);
    // A null pointer means the bytes could not be read as a font.
    ASSERT_NE (typeface, nullptr);
    EXPECT_TRUE (typeface->getName().isNotEmpty());

    const juce::Font font (typeface);
    EXPECT_EQ (font.getTypefaceName(), typeface->getName());
    // At a height of 40, the string must measure over 100 pixels wide, which rules out a font
    // whose glyphs have no advance.
    EXPECT_GT (font.withHeight (40.0f).getStringWidthFloat ("Dromlith3"), 100.0f);

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface->getGlyphPositions ("D", glyphs, offsets);
    // The single character must map to exactly one glyph before that glyph's outline is fetched.
    ASSERT_EQ (glyphs.size(), 1);
    juce::Path outline;
    typeface->getOutlineForGlyph (glyphs[0], outline);
    EXPECT_FALSE (outline.isEmpty()) << "the font must carry real outlines";
}
