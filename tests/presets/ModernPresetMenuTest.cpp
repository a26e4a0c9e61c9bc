// The category menu: geometry, the opening of the current category, rows and clicks, keys, the
// sub-menu's placement and callbacks, scrolling, and posted calls that outlive the menu.
#include "common/GuiTestHelpers.h"
#include "common/TestHelpers.h"

#include "presets/ModernPresetMenu.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dromlith::test;

namespace
{
/** n categories "Category c"; category c holds c % 4 + 1 presets (none for emptyRow), numbered
    globally in order from 0. */
std::vector<PresetCategory> makeCategories (int n, int emptyRow = -1)
{
    std::vector<PresetCategory> categories;
    // Numbering carries over between categories: counts 1, 2, 3, 4, 1, 2 give category 3 the
    // indices 6 to 9 and category 5 the indices 11 and 12.
    int next = 0;

    for (int c = 0; c < n; ++c)
    {
        PresetCategory category;
        category.name = "Category " + juce::String (c);

        // The emptyRow test sits in the loop condition, so that category is still added, only
        // without names or indices, and next does not advance for it.
        for (int j = 0; c != emptyRow && j < c % 4 + 1; ++j)
        {
            category.presetNames.add ("Preset " + juce::String (c) + "." + juce::String (j));
            category.presetIndices.push_back (next++);
        }

        categories.push_back (category);
    }

    return categories;
}

/** First global index of category c in makeCategories. */
int firstIndexOf (const std::vector<PresetCategory>& categories, int c)
{
    // c must name a category that holds presets, since front() needs a non-empty list.
    return categories[(size_t) c].presetIndices.front();
}

// Vertical middle of a category row in menu coordinates: the list starts under a 36 px header and
// each row is 38 px tall, so row 1 is clicked at y 93.
int rowY (int row) { return 36 + 38 * row + 19; }

const juce::KeyPress up (juce::KeyPress::upKey), down (juce::KeyPress::downKey), left (juce::KeyPress::leftKey),
    right (juce::KeyPress::rightKey), returnKey (juce::KeyPress::returnKey), escape (juce::KeyPress::escapeKey);

/** A menu on the desktop the way the selector shows it. */
struct ShownMenu
{
    // current is a global preset index (-1 for none); expand asks the menu to open the current
    // category's presets, as the selector does when it opens the drop-down.
    explicit ShownMenu (std::vector<PresetCategory> cats, int current = -1, bool expand = false)
        : categories (std::move (cats))
    {
        // Each dismissal and each picked global index is recorded for the tests to check.
        menu.onDismiss = [this] { ++dismisses; };
        menu.setOnPresetSelected ([this] (int index) { picks.push_back (index); });
        menu.setCategories (categories, current);

        if (expand)
            menu.autoExpandCurrentCategory();

        // A temporary desktop window placed at (300, 200) and brought to the front without taking
        // the keyboard focus.
        menu.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        menu.setVisible (true);
        menu.setTopLeftPosition (300, 200);
        menu.toFront (false);
        // The framework keeps its own idea of the pointer for the moves it makes up when windows
        // appear: tell it too that the pointer is parked away from the menus.
        injectMouseAtScreen (menu, { 5, 5 }, {});
        // Gives posted calls, such as the expansion of the current category, time to run before
        // the test goes on.
        runMessageLoopFor (60);
    }

    ~ShownMenu()
    {
        // The sub-menu is a desktop window of its own, so it is taken down before the menu itself
        // leaves the desktop.
        menu.hideSubMenu();
        menu.removeFromDesktop();
    }

    // Kept here so tests can look up the global indices the menu was given.
    std::vector<PresetCategory> categories;
    ModernPresetMenu menu;
    int dismisses = 0;
    std::vector<int> picks;
};
} // namespace

TEST (ModernPresetMenu, HeightAndScrollBarByCategoryCount)
{
    struct Case { int n; int height; bool bar; };
    // Height is min(350, 50 + 38 n): a 36 px header and a 14 px band under the rows. Eight rows
    // would need 354 and are capped, but their 304 px still fit the 314 px list; nine rows (342
    // px) need the scroll bar.
    for (const auto& c : std::vector<Case> { { 0, 50, false }, { 1, 88, false }, { 7, 316, false },
                                             { 8, 350, false }, { 9, 350, true }, { 12, 350, true } })
    {
        SCOPED_TRACE (c.n);
        ModernPresetMenu menu;
        menu.setCategories (makeCategories (c.n), -1);
        EXPECT_EQ (menu.getWidth(), 270);
        EXPECT_EQ (menu.getHeight(), c.height);
        // Content height ignores the cap and counts 38 px per category.
        EXPECT_EQ (menu.getContentHeight(), 38 * c.n);
        EXPECT_EQ (menu.getScrollBar().isVisible(), c.bar);

        if (c.bar)
        {
            // The bar runs along the right edge (270 - 12 = 258), 5 px inside the list's top and
            // bottom: 41 = 36 + 5 and 304 = 350 - 41 - 5.
            EXPECT_EQ (menu.getScrollBar().getBounds(), juce::Rectangle<int> (258, 41, 12, 304));
        }
    }
}

TEST (ModernPresetMenu, OpeningExpandsTheCurrentCategoryBesideItsRow)
{
    const auto categories = makeCategories (12);
    // Third preset of category 3, global index 8; the keyboard row and the open row both become 3,
    // and in the sub-menu the keyboard row lands on that preset.
    const auto current = categories[3].presetIndices[2];
    ShownMenu shown (categories, current, true);
    auto& menu = shown.menu;
    auto* sub = menu.getSubMenu();

    EXPECT_EQ (menu.getKeyboardRow(), 3);
    EXPECT_EQ (menu.getOpenRow(), 3);
    EXPECT_EQ (menu.getScrollOffset(), 0); // row 3 ends at 152 of the 314 px list
    ASSERT_TRUE (sub->isVisible());
    EXPECT_TRUE (sub->isOnDesktop());
    EXPECT_TRUE (sub->hasKeyboardFocus (true));

    // 5 px right of the menu, 7 px above the row's top, so that the first rows line up
    const auto menuScreen = menu.getScreenBounds();
    // With the menu at (300, 200) and 270 px wide, this is (575, 343).
    EXPECT_EQ (sub->getScreenPosition(), juce::Point<int> (menuScreen.getRight() + 5, menuScreen.getY() + 36 + 3 * 38 - 7));

    // the preset rows of the category, the current one marked, numbered globally
    ASSERT_EQ (sub->getItems().size(), 4u);
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ (sub->getItems()[(size_t) j].name, categories[3].presetNames[j]);
        EXPECT_EQ (sub->getItems()[(size_t) j].index, categories[3].presetIndices[(size_t) j]);
        EXPECT_EQ (sub->getItems()[(size_t) j].isCurrent, j == 2);
    }
    EXPECT_EQ (sub->getKeyboardRow(), 2);

    // Right on the open row does nothing; Left in the category list does nothing; Return is not ours.
    EXPECT_TRUE (menu.keyPressed (right));
    EXPECT_EQ (menu.getOpenRow(), 3);
    EXPECT_TRUE (menu.keyPressed (left));
    EXPECT_EQ (menu.getOpenRow(), 3);
    EXPECT_FALSE (menu.keyPressed (returnKey));
}

TEST (ModernPresetMenu, CurrentPresetInNoCategoryOpensNothing)
{
    for (int current : { -1, 9999 })
    {
        ShownMenu shown (makeCategories (5), current, true);
        EXPECT_EQ (shown.menu.getKeyboardRow(), -1);
        EXPECT_EQ (shown.menu.getOpenRow(), -1);
        EXPECT_FALSE (shown.menu.getSubMenu()->isVisible());
    }
}

TEST (ModernPresetMenu, ClicksOpenRowsOrCloseTheDropDown)
{
    // Category 2 is left empty; the others hold 1, 2 and 4 presets.
    ShownMenu shown (makeCategories (4, 2));
    auto& menu = shown.menu;
    auto* sub = menu.getSubMenu();

    // a click on a row opens its presets
    menu.mouseDown (mouseEventAt (menu, { 100, rowY (1) }));
    EXPECT_EQ (menu.getOpenRow(), 1);
    EXPECT_TRUE (sub->isVisible());
    EXPECT_EQ (sub->getItems().size(), 2u);

    // a click on the open row rebuilds its list afresh
    sub->keyPressed (down);
    EXPECT_EQ (sub->getKeyboardRow(), 0);
    // Down had put the sub-menu's keyboard row at 0; clicking the open row again resets it to -1,
    // showing that the list was rebuilt rather than left as it was.
    menu.mouseDown (mouseEventAt (menu, { 100, rowY (1) }));
    EXPECT_EQ (sub->getKeyboardRow(), -1);
    EXPECT_TRUE (sub->isVisible());

    // a category without presets opens nothing
    menu.mouseDown (mouseEventAt (menu, { 100, rowY (2) }));
    EXPECT_EQ (menu.getOpenRow(), 1);

    // another row replaces the list
    menu.mouseDown (mouseEventAt (menu, { 100, rowY (3) }));
    EXPECT_EQ (menu.getOpenRow(), 3);
    EXPECT_EQ (sub->getItems().size(), 4u);
    EXPECT_EQ (shown.dismisses, 0);

    struct Case { const char* name; int y; };
    // The header covers y 0 to 35 and the band under four rows starts at 36 + 152 = 188, so y 10
    // and y 193 hit no row.
    for (const auto& c : std::vector<Case> { { "header", 10 }, { "band under the last row", 36 + 4 * 38 + 5 } })
    {
        SCOPED_TRACE (c.name);
        // Row 0 is opened first, so each case starts with a visible sub-menu.
        menu.mouseDown (mouseEventAt (menu, { 100, rowY (0) }));
        ASSERT_TRUE (sub->isVisible());
        const auto before = shown.dismisses;
        menu.mouseDown (mouseEventAt (menu, { 100, c.y }));
        EXPECT_TRUE (sub->isVisible()); // closed on the release, never while the button is held
        EXPECT_EQ (shown.dismisses, before);
        // The release outside any row hides the sub-menu, takes it off the desktop, clears the
        // open row and fires onDismiss exactly once.
        menu.mouseUp (mouseEventAt (menu, { 100, c.y }));
        EXPECT_FALSE (sub->isVisible());
        EXPECT_FALSE (sub->isOnDesktop());
        EXPECT_EQ (menu.getOpenRow(), -1);
        EXPECT_EQ (shown.dismisses, before + 1);
    }
}

TEST (ModernPresetMenu, RowsUnderTheMouse)
{
    ModernPresetMenu menu;
    menu.setCategories (makeCategories (3), -1);

    struct Case { int y; int hovered; };
    // Rows span 38 px from y 36: row 0 is 36 to 73, row 1 starts at 74, row 2 is 112 to 149, and y
    // 155 lies in the band under three rows (menu height 164).
    for (const auto& c : std::vector<Case> { { 40, 0 }, { 73, 0 }, { 74, 1 }, { 149, 2 }, { 30, -1 }, { 100, 1 }, { 155, -1 } })
    {
        SCOPED_TRACE (c.y);
        menu.mouseMove (mouseEventAt (menu, { 50, c.y }));
        EXPECT_EQ (menu.getHoveredRow(), c.hovered); // onto the header or the band: no row
    }

    // Entering and leaving update the hover too: leaving the menu clears it to -1.
    menu.mouseEnter (mouseEventAt (menu, { 50, rowY (2) }));
    EXPECT_EQ (menu.getHoveredRow(), 2);
    menu.mouseExit (mouseEventAt (menu, { 50, 500 }));
    EXPECT_EQ (menu.getHoveredRow(), -1);
}

TEST (ModernPresetMenu, KeysMoveOpenAndDismiss)
{
    struct Case
    {
        const char* name;
        int n;
        int downsFirst;
        int hoverRow;
        juce::KeyPress key;
        bool consumed;
        int keyboardRow;
        int openRow;
        int dismisses;
    };

    // Any modifier turns an otherwise handled key into an unhandled one, as the Shift, Ctrl and
    // Alt cases show.
    const juce::KeyPress shiftDown (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0);
    const juce::KeyPress ctrlEscape (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress altRight (juce::KeyPress::rightKey, juce::ModifierKeys::altModifier, 0);

    // Fields in order: name, category count, Down presses made first, row to hover (-1 for none),
    // key, whether keyPressed consumes it, then the expected keyboard row, open row and dismiss
    // count. The first Down selects row 0, so d presses leave row d - 1; hovering clears the
    // keyboard row, and keys then start from the hovered row.
    const std::vector<Case> cases {
        { "Down with no row selects row 0", 5, 0, -1, down, true, 0, -1, 0 },
        { "Down on the last row stays", 5, 5, -1, down, true, 4, -1, 0 },
        { "Up on row 0 stays", 5, 1, -1, up, true, 0, -1, 0 },
        { "Up from the hovered row", 5, 0, 3, up, true, 2, -1, 0 },
        { "Right opens the keyboard row", 5, 3, -1, right, true, 2, 2, 0 },
        { "Right opens the hovered row", 5, 0, 1, right, true, -1, 1, 0 },
        { "Right with no row does nothing", 5, 0, -1, right, true, -1, -1, 0 },
        { "Right on an empty category does nothing", 5, 5, -1, right, true, 4, -1, 0 }, // row 4 is empty here
        { "Left does nothing", 5, 2, -1, left, true, 1, -1, 0 },
        { "Escape dismisses", 5, 2, -1, escape, true, 1, -1, 1 },
        { "Return is not ours", 5, 2, -1, returnKey, false, 1, -1, 0 },
        { "Shift+Down is not ours", 5, 1, -1, shiftDown, false, 0, -1, 0 },
        { "Ctrl+Escape is not ours", 5, 1, -1, ctrlEscape, false, 0, -1, 0 },
        { "Alt+Right is not ours", 5, 1, -1, altRight, false, 0, -1, 0 },
        { "no categories: Down consumed, nothing", 0, 0, -1, down, true, -1, -1, 0 },
        { "no categories: Right consumed, nothing", 0, 0, -1, right, true, -1, -1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Category 4 is empty in every case, which the empty-category Right case relies on; with n
        // 0 there are no rows at all.
        ShownMenu shown (makeCategories (c.n, 4));
        auto& menu = shown.menu;

        for (int i = 0; i < c.downsFirst; ++i)
            menu.keyPressed (down);

        if (c.hoverRow >= 0)
            menu.mouseMove (mouseEventAt (menu, { 60, rowY (c.hoverRow) }));

        EXPECT_EQ (menu.keyPressed (c.key), c.consumed);
        EXPECT_EQ (menu.getKeyboardRow(), c.keyboardRow);
        EXPECT_EQ (menu.getOpenRow(), c.openRow);
        // The sub-menu is visible exactly when a row is open.
        EXPECT_EQ (menu.getSubMenu()->isVisible(), c.openRow >= 0);
        EXPECT_EQ (shown.dismisses, c.dismisses);

        if (c.openRow >= 0)
        {
            EXPECT_TRUE (menu.getSubMenu()->hasKeyboardFocus (true)) << "Right moves the focus into the list";
        }
    }
}

TEST (ModernPresetMenu, UpAndDownKeepTheSubMenuOpen)
{
    ShownMenu shown (makeCategories (5));
    shown.menu.keyPressed (down);
    shown.menu.keyPressed (right);
    ASSERT_EQ (shown.menu.getOpenRow(), 0);
    // Right moved the focus into the sub-menu; it is handed back so the next keys go to the
    // category list.
    shown.menu.grabKeyboardFocus();
    shown.menu.keyPressed (down);
    shown.menu.keyPressed (down);
    EXPECT_EQ (shown.menu.getKeyboardRow(), 2);
    // Moving the keyboard row does not change the open row: row 0's presets stay shown while row 2
    // is selected.
    EXPECT_EQ (shown.menu.getOpenRow(), 0);
    EXPECT_TRUE (shown.menu.getSubMenu()->isVisible());
}

TEST (ModernPresetMenu, LeftInTheSubMenuReturnsToTheOpenRow)
{
    ShownMenu shown (makeCategories (6));
    auto& menu = shown.menu;
    auto* sub = menu.getSubMenu();
    // Row 3 is hovered, so the Right that follows opens row 3.
    menu.mouseMove (mouseEventAt (menu, { 60, rowY (3) }));
    menu.keyPressed (right);
    ASSERT_EQ (menu.getOpenRow(), 3);
    ASSERT_TRUE (sub->hasKeyboardFocus (true));

    EXPECT_TRUE (sub->keyPressed (left));
    EXPECT_FALSE (sub->isVisible());
    EXPECT_EQ (menu.getOpenRow(), -1);
    EXPECT_TRUE (menu.hasKeyboardFocus (true));
    EXPECT_EQ (menu.getKeyboardRow(), 3);
    // Left leaves the keyboard row on the row that was open and clears the hover, so keys carry on
    // from there.
    EXPECT_EQ (menu.getHoveredRow(), -1);

    // the next mouse move is ignored, the one after it counts
    menu.mouseMove (mouseEventAt (menu, { 60, rowY (1) }));
    EXPECT_EQ (menu.getKeyboardRow(), 3);
    menu.mouseMove (mouseEventAt (menu, { 60, rowY (1) }));
    EXPECT_EQ (menu.getHoveredRow(), 1);
    EXPECT_EQ (menu.getKeyboardRow(), -1);

    // Escape in the sub-menu asks for the whole drop-down to close
    menu.keyPressed (right);
    ASSERT_TRUE (sub->isVisible());
    sub->keyPressed (escape);
    EXPECT_EQ (shown.dismisses, 1);
}

TEST (ModernPresetMenu, PickPassesTheGlobalIndexThenClosesAndDismisses)
{
    ShownMenu shown (makeCategories (6));
    auto& menu = shown.menu;
    auto* sub = menu.getSubMenu();
    std::vector<juce::String> events;
    // Each event records whether the sub-menu was still visible, which pins the order: the pick
    // comes while the list is shown, the dismissal after it has closed.
    menu.setOnPresetSelected ([&] (int index)
    {
        events.push_back ("pick " + juce::String (index) + (sub->isVisible() ? " open" : " closed"));
    });
    menu.onDismiss = [&] { events.push_back (sub->isVisible() ? "dismiss open" : "dismiss closed"); };

    menu.mouseDown (mouseEventAt (menu, { 60, rowY (5) }));
    ASSERT_TRUE (sub->isVisible());
    // Below a 7 px top with 32 px rows, y 49 and y 51 both fall on the second of category 5's two
    // presets; the press alone picks nothing.
    sub->mouseDown (mouseEventAt (*sub, { 60, 7 + 32 + 10 })); // second preset of category 5
    EXPECT_TRUE (events.empty());
    sub->mouseUp (mouseEventAt (*sub, { 60, 7 + 32 + 12 }));

    // Category 5 holds global indices 11 and 12, so the second preset is 12.
    const auto expected = firstIndexOf (shown.categories, 5) + 1;
    EXPECT_EQ (events, (std::vector<juce::String> { "pick " + juce::String (expected) + " open", "dismiss closed" }));
    EXPECT_EQ (menu.getOpenRow(), -1);

    // with no receiver the pick is dropped, but the drop-down still closes
    ModernPresetMenu bare;
    bare.setCategories (makeCategories (3), -1);
    int dismisses = 0;
    bare.onDismiss = [&] { ++dismisses; };
    // With the receiver cleared, the sub-menu's selection handler is called directly, which needs
    // neither a click nor a shown menu.
    bare.setOnPresetSelected ({});
    bare.getSubMenu()->onItemSelected (7);
    EXPECT_EQ (dismisses, 1);
}

TEST (ModernPresetMenu, ScrollingTheListLeavesTheSubMenuInPlace)
{
    ShownMenu shown (makeCategories (12));
    auto& menu = shown.menu;
    // Row 2 is opened before scrolling, so the test can check that the sub-menu keeps its screen
    // position while the list moves.
    menu.mouseDown (mouseEventAt (menu, { 60, rowY (2) }));
    const auto subPosition = menu.getSubMenu()->getScreenPosition();

    juce::MouseWheelDetails wheel {};
    struct Step { float deltaY; int offset; };
    // Each wheel unit moves 50 px, clamped to 0 to 142 (456 px of rows minus the 314 px list): +1
    // at the top stays 0, -1 gives 50, -5 would give 300 and stops at 142, and +2 gives 42.
    for (const auto& s : std::vector<Step> { { 1.0f, 0 }, { -1.0f, 50 }, { -5.0f, 142 }, { 2.0f, 42 } })
    {
        wheel.deltaY = s.deltaY;
        menu.mouseWheelMove (mouseEventAt (menu, { 60, 100 }), wheel);
        EXPECT_EQ (menu.getScrollOffset(), s.offset) << s.deltaY; // list 314 of 456 px
    }

    EXPECT_EQ (menu.getSubMenu()->getScreenPosition(), subPosition);
    EXPECT_EQ (menu.getOpenRow(), 2);

    // keys keep the keyboard row in view: row 11 ends at 456, the list shows 314
    for (int i = 0; i < 12; ++i)
        menu.keyPressed (down);
    // Twelve Downs from no row reach row 11 (the first selects row 0), whose bottom at 456 needs
    // an offset of 456 - 314 = 142; eleven Ups then return to row 0 and offset 0.
    EXPECT_EQ (menu.getKeyboardRow(), 11);
    EXPECT_EQ (menu.getScrollOffset(), 142);
    for (int i = 0; i < 11; ++i)
        menu.keyPressed (up);
    EXPECT_EQ (menu.getScrollOffset(), 0);
}

TEST (ModernPresetMenu, FocusGainedSelectsTheFirstRowOnce)
{
    ModernPresetMenu menu;
    menu.setCategories (makeCategories (4), -1);
    // The first focus gain selects row 0 because no row is selected; a later one leaves the row
    // moved to by Down in place.
    menu.focusGained (juce::Component::focusChangedDirectly);
    EXPECT_EQ (menu.getKeyboardRow(), 0);
    menu.keyPressed (down);
    menu.focusGained (juce::Component::focusChangedDirectly);
    EXPECT_EQ (menu.getKeyboardRow(), 1);

    ModernPresetMenu empty;
    empty.setCategories ({}, -1);
    // With no categories there is no row to select, so the keyboard row stays -1.
    empty.focusGained (juce::Component::focusChangedDirectly);
    EXPECT_EQ (empty.getKeyboardRow(), -1);
}

TEST (ModernPresetMenu, PostedCallsDoNothingOnceTheMenuIsGone)
{
    // Counts the sub-menus now on the desktop, whichever menu owns them.
    auto subMenusOnDesktop = []
    {
        int count = 0;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (dynamic_cast<PresetSubMenu*> (desktop.getComponent (i)) != nullptr)
                ++count;
        return count;
    };

    // Each menu below is destroyed at the end of its block, before the message loop runs the call
    // it posted; afterwards no sub-menu may be on the desktop.
    const auto categories = makeCategories (6);
    {
        // the expansion posted on opening
        auto menu = std::make_unique<ModernPresetMenu>();
        menu->setCategories (categories, firstIndexOf (categories, 2));
        menu->autoExpandCurrentCategory();
        menu->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        menu->setVisible (true);
    }
    {
        // the placement posted by a click while the menu is not yet on screen
        auto menu = std::make_unique<ModernPresetMenu>();
        menu->setCategories (categories, -1);
        menu->setVisible (true);
        // The menu is visible but not on the desktop, so the sub-menu's placement is posted
        // instead of done, while the open row is set at once.
        menu->mouseDown (mouseEventAt (*menu, { 60, rowY (3) }));
        EXPECT_EQ (menu->getOpenRow(), 3);
    }
    runMessageLoopFor (60);
    EXPECT_EQ (subMenusOnDesktop(), 0);

    // With the menu alive the posted placement runs once it is visible and the row still open.
    ModernPresetMenu menu;
    menu.setCategories (categories, -1);
    menu.setVisible (true);
    menu.mouseDown (mouseEventAt (menu, { 60, rowY (3) }));
    // Not placed yet: the posted call has not run.
    EXPECT_FALSE (menu.getSubMenu()->isOnDesktop());
    menu.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    // Once the menu is on the desktop, the loop runs the posted placement and exactly one sub-menu
    // appears.
    runMessageLoopFor (60);
    EXPECT_TRUE (menu.getSubMenu()->isVisible());
    EXPECT_EQ (subMenusOnDesktop(), 1);
    // Taken down in the same order as in ShownMenu's destructor.
    menu.hideSubMenu();
    menu.removeFromDesktop();
}

TEST (ModernPresetMenu, PaintsHeaderAndOpenRow)
{
    ModernPresetMenu menu;
    menu.setCategories (makeCategories (4), -1);
    menu.mouseDown (mouseEventAt (menu, { 60, rowY (1) })); // open row 1, placed later
    const auto image = snapshotOf (menu);

    EXPECT_TRUE (coloursClose (image.getPixelAt (100, 5), juce::Colour (0xff151515), 8));  // header band
    EXPECT_TRUE (coloursClose (image.getPixelAt (1, rowY (1)), juce::Colour (0xff4a9eff))); // open row's accent
    // A closed row is close to neutral grey, unlike the blue accent, so its blue and red channels
    // differ by less than 25.
    const auto plain = image.getPixelAt (1, rowY (2));
    EXPECT_LT (std::abs ((int) plain.getBlue() - (int) plain.getRed()), 25);
    // The click opened row 1, so its sub-menu is hidden before the menu goes.
    menu.hideSubMenu();
}
