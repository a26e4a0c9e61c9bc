#pragma once

// A typeface made in code, so that text measurements in tests do not depend on the
// machine's fonts. At a font height of h, an upper-case letter advances 0.4 h, a lower-case
// letter, digit or space 0.2 h, and 'i' 0.02 h (20, 10 and 1 px at 50 px). Each glyph is a
// solid box on the baseline, 0.6 h high.
#include <juce_gui_basics/juce_gui_basics.h>

namespace dromlith::test
{
inline float testGlyphAdvance (juce::juce_wchar c)
{
    if (c == 'i')
        return 0.02f;

    if (juce::CharacterFunctions::isUpperCase (c))
        return 0.4f;

    return 0.2f;
}

inline juce::Typeface::Ptr makeTestTypeface()
{
    auto* face = new juce::CustomTypeface();
    face->setCharacteristics ("DromlithTest", 0.8f, false, false, ' ');

    for (juce::juce_wchar c = 32; c < 127; ++c)
    {
        const auto advance = testGlyphAdvance (c);
        juce::Path box;

        if (c != ' ')
            box.addRectangle (0.1f * advance, -0.6f, 0.8f * advance, 0.6f);

        face->addGlyph (c, box, advance);
    }

    return juce::Typeface::Ptr (face);
}

/** Makes the test typeface the default sans-serif face while it exists. */
class ScopedTestFont
{
public:
    ScopedTestFont() { juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (makeTestTypeface()); }
    ~ScopedTestFont() { juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (nullptr); }

    ScopedTestFont (const ScopedTestFont&) = delete;
    ScopedTestFont& operator= (const ScopedTestFont&) = delete;
};

/** A text that measures the given number of pixels in the test typeface at 50 px with the
    framework's whole-pixel measure (which rounds up, so float sums a hair above a whole
    number count one pixel more: a few mixes of letters are tried until one measures exactly). */
inline juce::String textOfWidthAt50 (int pixels)
{
    const juce::Font font (50.0f);
    const auto measure = [&] (const juce::String& s) { return font.getStringWidth (s); };

    for (int wide = pixels / 20; wide >= juce::jmax (0, pixels / 20 - 4); --wide)
    {
        for (int medium = 0; medium <= 4; ++medium)
        {
            const auto narrow = pixels - 20 * wide - 10 * medium;

            if (narrow < 0)
                continue;

            const auto m = juce::String::repeatedString ("M", wide);
            const auto a = juce::String::repeatedString ("a", medium);
            const auto i = juce::String::repeatedString ("i", narrow);

            for (const auto& candidate : { m + a + i, i + a + m, a + i + m, m + i + a })
                if (measure (candidate) == pixels)
                    return candidate;
        }
    }

    return {};
}
} // namespace dromlith::test
