// Acceptance picture of the preset drop-down open over the dimmed editor stand-in, with the list
// of the current preset's category beside it. Skipped unless DROMLITH_SCREENSHOT_DIR is set.
#include "common/GuiTestHelpers.h"
#include "common/ScreenshotHelpers.h"
#include "common/TestHelpers.h"

#include "presets/ModernPresetSelector.h"

#include <gtest/gtest.h>

using namespace dromlith::test;

// Builds the selector inside the mock editor, fills it with six categories, opens the drop-down
// with an injected click and saves one picture of the editor, the menu and the sub-menu together.
TEST (DropDownScreenshot, MenuWithTheCurrentCategoryOpen)
{
    const auto folder = screenshotFolder();
    // An empty juce::File means no folder was given, so no picture is taken.
    if (folder == juce::File())
        GTEST_SKIP() << "set DROMLITH_SCREENSHOT_DIR to take the pictures";

    MockEditorWindow editor;
    ModernPresetSelector selector;
    editor.addAndMakeVisible (selector);
    selector.setBounds (1100, 50, 864, 100);
    // Scaled about the editor's origin, the 864 x 100 selector placed at (1100, 50) shows as about
    // 346 x 40 at (440, 20).
    selector.setTransform (juce::AffineTransform::scale (0.4f)); // the editor's design-grid scale

    // Global preset numbers run on across categories: Clean gets 0 to 2 and Crunch 3 to 7, so
    // index 3 is Warm Crunch; Experimental takes none.
    int next = 0;
    for (auto [name, names] : std::vector<std::pair<const char*, juce::StringArray>> {
             { "Clean", { "Glass", "Sparkle", "Chime" } },
             { "Crunch", { "Warm Crunch", "Edge of Breakup", "Plexi-ish", "Dirty Rhythm", "Hot Pentode" } },
             { "Lead", { "Singing Lead", "Fat Sustain" } },
             { "Bass", { "Round Bass", "Growl" } },
             { "Experimental", {} },
             { "User", { "Default", "My Tone" } } })
    {
        PresetCategory category;
        category.name = name;
        category.presetNames = names;
        for (int j = 0; j < names.size(); ++j)
            category.presetIndices.push_back (next++);
        selector.categories.push_back (category);
    }

    selector.currentPresetIndex = 3; // "Warm Crunch" in "Crunch"
    selector.currentPresetName = "Warm Crunch";
    selector.overlayParent = &editor;
    runMessageLoopFor (300);

    // Move, press and release at one point make a full click inside the selector's 864 x 100 local
    // area.
    injectMouse (selector, { 200, 50 }, {});
    injectMouse (selector, { 200, 50 }, leftButton);
    injectMouse (selector, { 200, 50 }, {});
    runMessageLoopFor (400);
    ASSERT_TRUE (selector.isMenuOpen());

    // The picture spans the union of all three screen rectangles, widened by 20 px on each side.
    auto area = editor.getScreenBounds().getUnion (selector.getMenu()->getScreenBounds())
                    .getUnion (selector.getMenu()->getSubMenu()->getScreenBounds());
    EXPECT_TRUE (grabScreen (folder.getChildFile ("preset-dropdown.png"), area.expanded (20)));
    selector.hideMenu();
}
