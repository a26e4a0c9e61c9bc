// The preset name box and its drop-down: drawing, opening under the scaled box over a dimmed
// editor, closing by the overlay, by the watch for outside presses (real X pointer events through
// xdotool) and by a pick, and destruction with the drop-down open.
#include "common/GuiTestHelpers.h"
#include "common/TestHelpers.h"

#include "presets/ModernPresetSelector.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace dromlith::test;

namespace
{
std::vector<PresetCategory> makeCategories()
{
    std::vector<PresetCategory> categories;
    int next = 0;

    for (auto [name, count] : std::vector<std::pair<const char*, int>> { { "Clean", 3 }, { "Crunch", 4 }, { "Lead", 2 },
                                                                          { "Empty", 0 }, { "User", 5 } })
    {
        PresetCategory category;
        category.name = name;
        for (int j = 0; j < count; ++j)
        {
            category.presetNames.add (juce::String (name) + " " + juce::String (j + 1));
            category.presetIndices.push_back (next++);
        }
        categories.push_back (category);
    }

    return categories;
}

/** Runs xdotool with the given arguments against the test display: real pointer events. */
void xdotool (const juce::String& arguments)
{
    juce::ChildProcess process;
    ASSERT_TRUE (process.start ("xdotool " + arguments));
    ASSERT_TRUE (process.waitForProcessToFinish (3000)) << arguments;
    ASSERT_EQ (process.getExitCode(), 0u) << arguments;
}

/** Moves the real pointer to a point on screen and lets the framework see the motion. */
void movePointer (juce::Point<int> screenPos)
{
    xdotool ("mousemove " + juce::String (screenPos.x) + " " + juce::String (screenPos.y));
    runMessageLoopFor (30);
}

/** A real left-button click at a point on screen, held long enough for the 50 ms watch to see it. */
void clickAt (juce::Point<int> screenPos)
{
    movePointer (screenPos);
    xdotool ("mousedown 1");
    runMessageLoopFor (120);
    xdotool ("mouseup 1");
    runMessageLoopFor (30);
}

/** A stand-in for the editor: a white window with one control and the preset box, scaled by half
    as the editor scales its design grid. */
struct EditorWindow : public juce::Component
{
    explicit EditorWindow (bool withOverlayParent = true)
    {
        control.onClick = [this] { ++controlClicks; };
        addAndMakeVisible (control);
        addAndMakeVisible (selector);
        control.setBounds (20, 20, 120, 40);
        selector.setBounds (200, 300, 864, 100);
        selector.setTransform (juce::AffineTransform::scale (0.5f));
        selector.categories = makeCategories();
        selector.currentPresetIndex = 5; // "Crunch 3", category row 1, preset row 2
        selector.currentPresetName = "Crunch 3";
        selector.onPresetSelected = [this] (int index)
        {
            picked.push_back (index);
            stateAtPick = { selector.getOverlay() != nullptr, selector.isMenuOpen() };
        };

        if (withOverlayParent)
            selector.overlayParent = this;

        setBounds (100, 100, 900, 500);
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
        toFront (true);
        juce::Desktop::setMousePosition ({ 1500, 900 });
        runMessageLoopFor (150);
    }

    ~EditorWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }

    /** Opens the drop-down the way a user does: a press on the box. */
    void openByPress()
    {
        injectMouse (selector, { 100, 50 }, {});
        injectMouse (selector, { 100, 50 }, leftButton);
        injectMouse (selector, { 100, 50 }, {});
        runMessageLoopFor (80);
    }

    juce::TextButton control { "Control" };
    ModernPresetSelector selector;
    int controlClicks = 0;
    std::vector<int> picked;
    std::pair<bool, bool> stateAtPick;
};

int temporaryWindowsOnDesktop()
{
    int count = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (dynamic_cast<ModernPresetMenu*> (desktop.getComponent (i)) != nullptr
            || dynamic_cast<PresetSubMenu*> (desktop.getComponent (i)) != nullptr)
            ++count;
    return count;
}
} // namespace

TEST (ModernPresetSelector, DrawsNameOutlineAndArrow)
{
    ModernPresetSelector selector;
    EXPECT_EQ (selector.currentPresetName, "Init");
    EXPECT_EQ (selector.currentPresetIndex, -1);
    EXPECT_EQ (selector.overlayParent, nullptr);
    selector.setSize (864, 100);

    auto grey = [] (float alpha) { return juce::Colour::greyLevel (0.12f).interpolatedWith (juce::Colours::white, alpha); };

    // the 1 px outline lies on the half-pixel line: pixel 0 and 1 take half of it each
    auto image = snapshotOf (selector);
    EXPECT_TRUE (coloursClose (image.getPixelAt (600, 10), juce::Colour (31, 31, 31)));
    EXPECT_TRUE (coloursClose (image.getPixelAt (0, 50), grey (0.1f), 3)) << image.getPixelAt (0, 50).toDisplayString (true);
    EXPECT_TRUE (coloursClose (image.getPixelAt (836, 42), grey (0.6f), 3)) << image.getPixelAt (836, 42).toDisplayString (true);
    EXPECT_TRUE (coloursClose (image.getPixelAt (836, 60), juce::Colour (31, 31, 31))); // under the arrow's tip

    selector.mouseEnter (mouseEventAt (selector, { 10, 10 }));
    EXPECT_TRUE (selector.isMouseOverBox());
    image = snapshotOf (selector);
    EXPECT_TRUE (coloursClose (image.getPixelAt (0, 50), grey (0.25f), 3)) << image.getPixelAt (0, 50).toDisplayString (true);
    selector.mouseExit (mouseEventAt (selector, { 10, 10 }));
    EXPECT_FALSE (selector.isMouseOverBox());

    // A long name runs to the right edge, under the arrow; a short one stays at the left.
    auto brightPixelsRightOf = [&] (int x0)
    {
        const auto shot = snapshotOf (selector);
        int count = 0;
        for (int y = 5; y < 95; ++y)
            for (int x = x0; x < 826; ++x)
                if (shot.getPixelAt (x, y).getBrightness() > 0.5f)
                    ++count;
        return count;
    };
    EXPECT_EQ (brightPixelsRightOf (700), 0);
    selector.currentPresetName = juce::String::repeatedString ("Very long preset name ", 6);
    EXPECT_GT (brightPixelsRightOf (700), 0);
}

TEST (ModernPresetSelector, PressOpensTheMenuUnderTheScaledBoxOverADimmedEditor)
{
    EditorWindow editor;
    auto& selector = editor.selector;
    editor.openByPress();

    ASSERT_TRUE (selector.isMenuOpen());
    auto* menu = selector.getMenu();
    const auto box = selector.getScreenBounds();
    EXPECT_EQ (box.getWidth(), 432); // the box is scaled with the editor...
    EXPECT_EQ (menu->getScreenPosition(), juce::Point<int> (box.getX(), box.getBottom() + 5));
    EXPECT_EQ (menu->getWidth(), 270); // ...the menu is not
    EXPECT_EQ (menu->getHeight(), 50 + 38 * 5);
    EXPECT_TRUE (menu->isOnDesktop());
    EXPECT_EQ (menu->getPeer()->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar, 0);
    EXPECT_TRUE (menu->isAlwaysOnTop());
    EXPECT_TRUE (selector.isWatchingMouse());

    auto* overlay = selector.getOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getParentComponent(), &editor);
    EXPECT_EQ (overlay->getBounds(), editor.getLocalBounds());
    EXPECT_FLOAT_EQ (overlay->alpha, 0.6f);
    EXPECT_TRUE (overlay->isAlwaysOnTop());
    EXPECT_EQ (editor.getIndexOfChildComponent (overlay), editor.getNumChildComponents() - 1);
    const auto dimmed = snapshotOf (editor).getPixelAt (600, 50);
    EXPECT_TRUE (coloursClose (dimmed, juce::Colour (102, 102, 102))) << dimmed.toDisplayString (true);

    // The current category is the menu's keyboard row with its list open beside it; the menu
    // holds the keyboard focus, and the list marks the current preset.
    EXPECT_EQ (menu->getKeyboardRow(), 1);
    EXPECT_EQ (menu->getOpenRow(), 1);
    EXPECT_TRUE (menu->hasKeyboardFocus (false));
    auto* sub = menu->getSubMenu();
    ASSERT_TRUE (sub->isVisible());
    EXPECT_EQ (sub->getItems().size(), 4u);
    EXPECT_EQ (sub->getKeyboardRow(), 2);
    EXPECT_EQ (sub->getScreenPosition(), juce::Point<int> (menu->getScreenBounds().getRight() + 5,
                                                           menu->getScreenY() + 36 + 38 - 7));

    // Escape in the menu closes everything.
    injectKey (*menu, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (selector.isMenuOpen());
    EXPECT_EQ (selector.getOverlay(), nullptr);
    EXPECT_EQ (temporaryWindowsOnDesktop(), 0);
}

TEST (ModernPresetSelector, PressOnTheDimmedEditorClosesAndGoesNoFurther)
{
    EditorWindow editor;
    editor.openByPress();
    ASSERT_TRUE (editor.selector.isMenuOpen());

    injectClick (editor, editor.control.getBounds().getCentre());
    EXPECT_EQ (editor.controlClicks, 0);
    EXPECT_FALSE (editor.selector.isMenuOpen());
    EXPECT_EQ (editor.selector.getOverlay(), nullptr);
    EXPECT_EQ (editor.getNumChildComponents(), 2);
    EXPECT_FALSE (editor.selector.getMenu()->isOnDesktop());
    EXPECT_FALSE (editor.selector.getMenu()->getSubMenu()->isOnDesktop());
    EXPECT_FALSE (editor.selector.isWatchingMouse());
}

TEST (ModernPresetSelector, WatchClosesOnANewPressOutsideOnly)
{
    EditorWindow editor (false); // no overlay: the editor stays live under the drop-down
    auto& selector = editor.selector;
    editor.openByPress();
    ASSERT_TRUE (selector.isMenuOpen());
    EXPECT_EQ (selector.getOverlay(), nullptr);
    auto* menu = selector.getMenu();
    auto* sub = menu->getSubMenu();

    // Presses inside the box, the menu or the open list do not close it.
    struct Inside { const char* name; std::function<juce::Point<int>()> where; };
    for (const auto& p : std::vector<Inside> {
             { "menu row", [&] { return menu->localPointToGlobal (juce::Point<int> (100, 36 + 38 * 2 + 19)); } },
             { "band under the list's last row", [&] { return sub->localPointToGlobal (juce::Point<int> (100, sub->getHeight() - 3)); } },
             { "box", [&] { return selector.localPointToGlobal (juce::Point<int> (300, 50)); } } })
    {
        SCOPED_TRACE (p.name);
        ASSERT_TRUE (sub->isVisible());
        clickAt (p.where());
        runMessageLoopFor (100);
        EXPECT_TRUE (selector.isMenuOpen());
    }
    EXPECT_TRUE (editor.picked.empty());

    // A button held since the press on the box counts once: dragging it out does not close.
    movePointer (selector.localPointToGlobal (juce::Point<int> (320, 50)));
    xdotool ("mousedown 1");
    runMessageLoopFor (150);
    movePointer (editor.localPointToGlobal (juce::Point<int> (600, 100)));
    runMessageLoopFor (200);
    EXPECT_TRUE (selector.isMenuOpen());
    xdotool ("mouseup 1");
    runMessageLoopFor (150);
    EXPECT_TRUE (selector.isMenuOpen());

    // A new press on an editor control reaches the control and closes the drop-down at the next tick.
    movePointer (editor.control.getScreenBounds().getCentre());
    xdotool ("mousedown 1");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! selector.isMenuOpen(); }, 500));
    xdotool ("mouseup 1");
    runMessageLoopFor (50);
    EXPECT_EQ (editor.controlClicks, 1);
    EXPECT_EQ (temporaryWindowsOnDesktop(), 0);
    EXPECT_FALSE (selector.isWatchingMouse());
    movePointer ({ 1500, 900 });
}

// On a busy machine a press and the drag or release after it may all arrive before the watch's
// next tick: the press counts where it landed, wherever the pointer is at the tick.
TEST (ModernPresetSelector, WatchJudgesAPressWhereItLanded)
{
    EditorWindow editor (false);
    auto& selector = editor.selector;
    auto* menu = selector.getMenu();

    using Where = std::function<juce::Point<int>()>;
    const Where menuRow = [&] { return menu->localPointToGlobal (juce::Point<int> (100, 36 + 38 * 2 + 19)); };
    const Where menuCentre = [&] { return menu->getScreenBounds().getCentre(); };
    const Where editorSpot = [&] { return editor.localPointToGlobal (juce::Point<int> (600, 100)); };
    const Where control = [&] { return editor.control.getScreenBounds().getCentre(); };

    struct Case { const char* name; bool pressOnMenu; Where pressAt, dragTo; bool releasedBeforeTick, staysOpen; int controlClicks; };
    const Case cases[] = {
        { "menu row, dragged onto the editor, held", true, menuRow, editorSpot, false, true, 0 },
        { "menu row, dragged onto the editor, released", true, menuRow, editorSpot, true, true, 0 },
        { "editor control, clicked", false, control, control, true, false, 1 },
        { "editor, dragged into the menu, held", false, editorSpot, menuCentre, false, false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor.openByPress();
        menu = selector.getMenu();
        ASSERT_TRUE (selector.isMenuOpen());
        const auto clicksBefore = editor.controlClicks;
        juce::Component& target = c.pressOnMenu ? static_cast<juce::Component&> (*menu) : editor;

        // No message loop runs among these events, so no tick of the watch falls between them.
        injectMouseAtScreen (target, c.pressAt(), {});
        injectMouseAtScreen (target, c.pressAt(), leftButton);
        injectMouseAtScreen (target, c.dragTo(), leftButton);
        if (c.releasedBeforeTick)
            injectMouseAtScreen (target, c.dragTo(), {});

        if (c.staysOpen)
        {
            runMessageLoopFor (150);
            EXPECT_TRUE (selector.isMenuOpen());
        }
        else
        {
            EXPECT_TRUE (runMessageLoopUntil ([&] { return ! selector.isMenuOpen(); }, 500));
        }

        if (! c.releasedBeforeTick)
            injectMouseAtScreen (target, c.dragTo(), {});

        EXPECT_EQ (editor.controlClicks - clicksBefore, c.controlClicks);
        selector.hideMenu();
    }

    movePointer ({ 1500, 900 });
}

TEST (ModernPresetSelector, PickReportsTheGlobalIndexBeforeClosing)
{
    EditorWindow editor;
    auto& selector = editor.selector;
    editor.openByPress();
    ASSERT_TRUE (selector.isMenuOpen());
    auto* sub = selector.getMenu()->getSubMenu();
    ASSERT_TRUE (sub->isVisible());

    injectClick (*sub, { 60, 7 + 32 * 3 + 10 }); // "Crunch 4"
    EXPECT_EQ (editor.picked, std::vector<int> { 6 });
    EXPECT_TRUE (editor.stateAtPick.first);  // overlay still there
    EXPECT_TRUE (editor.stateAtPick.second); // menu still open
    EXPECT_FALSE (selector.isMenuOpen());
    EXPECT_EQ (selector.getOverlay(), nullptr);
    EXPECT_EQ (temporaryWindowsOnDesktop(), 0);

    // A pick by key arrives after the key event: open another category by click, Down, Return.
    editor.openByPress();
    auto* menu = selector.getMenu();
    injectClick (*menu, { 100, 36 + 38 * 4 + 19 }); // "User"
    ASSERT_EQ (menu->getOpenRow(), 4);
    sub->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    sub->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (editor.picked.size(), 1u);
    runMessageLoopFor (30);
    EXPECT_EQ (editor.picked, (std::vector<int> { 6, 9 }));
    EXPECT_FALSE (selector.isMenuOpen());

    // Without a receiver a pick only closes the drop-down.
    selector.onPresetSelected = nullptr;
    editor.openByPress();
    injectClick (*sub, { 60, 7 + 10 });
    EXPECT_FALSE (selector.isMenuOpen());
}

TEST (ModernPresetSelector, EachOpeningShowsTheListOfTheLastRefresh)
{
    EditorWindow editor;
    auto& selector = editor.selector;
    editor.openByPress();
    auto* menu = selector.getMenu();
    const auto firstNames = menu->getCategories().size();
    selector.hideMenu();
    selector.hideMenu(); // closing a closed drop-down does nothing
    editor.openByPress();
    EXPECT_EQ (selector.getMenu(), menu); // the menu object lives on
    EXPECT_EQ (menu->getCategories().size(), firstNames);

    // A refresh while open changes the box, not the open menu.
    selector.categories.pop_back();
    selector.currentPresetName = "Changed";
    selector.repaint();
    EXPECT_EQ (menu->getCategories().size(), firstNames);
    selector.hideMenu();
    editor.openByPress();
    EXPECT_EQ (menu->getCategories().size(), firstNames - 1);
    selector.hideMenu();
}

TEST (ModernPresetSelector, DestroyedWithTheDropDownOpen)
{
    // Open and fully settled.
    {
        auto editor = std::make_unique<EditorWindow>();
        editor->openByPress();
        ASSERT_TRUE (editor->selector.isMenuOpen());
        EXPECT_EQ (temporaryWindowsOnDesktop(), 2);
        editor->selector.hideMenu(); // what the editor's destructor does first, through the bar
        EXPECT_EQ (editor->getNumChildComponents(), 2);
    }
    EXPECT_EQ (temporaryWindowsOnDesktop(), 0);

    // Destroyed before the posted expansion and focusing calls run.
    {
        EditorWindow editor;
        auto selector = std::make_unique<ModernPresetSelector>();
        editor.addAndMakeVisible (*selector);
        selector->setBounds (0, 0, 400, 50);
        selector->overlayParent = &editor;
        selector->categories = makeCategories();
        selector->currentPresetIndex = 1;
        injectMouse (*selector, { 10, 10 }, leftButton);
        injectMouse (*selector, { 10, 10 }, {});
        EXPECT_TRUE (selector->isMenuOpen());
        selector.reset();
        EXPECT_EQ (editor.getNumChildComponents(), 2); // control and the original box: no overlay left
        runMessageLoopFor (100);
        EXPECT_EQ (temporaryWindowsOnDesktop(), 0);
    }
}
