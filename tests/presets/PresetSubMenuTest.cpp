// The preset list of one category: geometry, rows under the mouse, keys, picks, scrolling, the
// hover tracking and the posted calls, also when the sub-menu is gone before they run.
#include "common/GuiTestHelpers.h"
#include "common/TestHelpers.h"

#include "presets/PresetSubMenu.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dromlith::test;

namespace
{
/** n rows named "Preset i" with global indices 100 + i; row current (or none) is the current one. */
std::vector<PresetSubMenu::MenuItem> makeItems (int n, int current = -1)
{
    std::vector<PresetSubMenu::MenuItem> items;

    // Global indices start at 100 so that a picked index such as 102 cannot be confused with row
    // number 2; the third field marks the current row.
    for (int i = 0; i < n; ++i)
        items.push_back ({ "Preset " + juce::String (i), 100 + i, i == current });

    return items;
}

const juce::KeyPress up (juce::KeyPress::upKey), down (juce::KeyPress::downKey), left (juce::KeyPress::leftKey),
    right (juce::KeyPress::rightKey), returnKey (juce::KeyPress::returnKey), escape (juce::KeyPress::escapeKey);

/** Puts the sub-menu on the desktop as the category menu does. */
void showOnDesktop (PresetSubMenu& menu, juce::Point<int> topLeft = { 400, 300 })
{
    // A temporary desktop window gives the sub-menu a peer, which the reveal after setItems needs;
    // a menu left off the desktop gets no reveal.
    menu.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    menu.setVisible (true);
    menu.setTopLeftPosition (topLeft);
}
} // namespace

TEST (PresetSubMenu, HeightAndScrollBarByRowCount)
{
    struct Case { int rows; int height; bool bar; };
    // Rows are 32 px with 7 px of padding above and below. 8 rows give 8 * 32 + 14 = 270. 9 rows
    // would need 302, so the height is capped at 300 and the scroll bar appears. 0 rows leave only
    // the 14 px of padding.
    for (const auto& c : std::vector<Case> { { 0, 14, false }, { 1, 46, false }, { 8, 270, false },
                                             { 9, 300, true }, { 20, 300, true } })
    {
        SCOPED_TRACE (c.rows);
        PresetSubMenu menu;
        menu.setItems (makeItems (c.rows));
        EXPECT_EQ (menu.getWidth(), 225);
        EXPECT_EQ (menu.getHeight(), c.height);
        EXPECT_EQ (menu.getContentHeight(), c.rows * 32 + 14);
        EXPECT_EQ (menu.getScrollBar().isVisible(), c.bar);
        EXPECT_EQ (menu.getScrollOffset(), 0);

        if (c.bar)
        {
            // The bar sits on the right edge, 12 px wide from x 213 to 225, inset 5 px at the top
            // and bottom.
            EXPECT_EQ (menu.getScrollBar().getBounds(), juce::Rectangle<int> (213, 5, 12, 290));
        }
    }
}

TEST (PresetSubMenu, RowUnderTheMouse)
{
    PresetSubMenu menu;
    menu.setItems (makeItems (3));

    struct Case { int y; int hovered; };
    // the top padding band counts as row 0; the band under the last row changes nothing
    for (const auto& c : std::vector<Case> { { 2, 0 }, { 38, 0 }, { 39, 1 }, { 80, 2 }, { 104, 2 }, { 108, 2 }, { 40, 1 } })
    {
        SCOPED_TRACE (c.y);
        // Row i spans y 7 + 32i up to 7 + 32(i + 1), so y 38 is still row 0 and y 39 starts row 1.
        // y 104 and 108 fall in the band under row 2, which ends at 103. Mouse moves never set the
        // keyboard row.
        menu.mouseMove (mouseEventAt (menu, { 50, c.y }));
        EXPECT_EQ (menu.getHoveredRow(), c.hovered);
        EXPECT_EQ (menu.getKeyboardRow(), -1);
    }

    menu.mouseExit (mouseEventAt (menu, { 50, 200 }));
    EXPECT_EQ (menu.getHoveredRow(), -1);
}

//==============================================================================
struct KeyCase
{
    const char* name;
    int rows;
    int current;
    int downsFirst;    // Down presses before the key, to set a keyboard row
    int hoverRow;      // row put under the mouse before the key (-1 none)
    juce::KeyPress key;
    // consumed is what keyPressed must return; the last two fields are the rows expected
    // afterwards.
    bool consumed;
    int keyboardRow, hoveredRow;
};

TEST (PresetSubMenu, KeysMoveTheKeyboardRow)
{
    const juce::KeyPress shiftDown (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0);
    const juce::KeyPress ctrlUp (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress altDown (juce::KeyPress::downKey, juce::ModifierKeys::altModifier, 0);

    // The first Down selects row 0 and each further one moves on. With 5 rows, five Downs reach
    // row 4 and a sixth stays there. A hovered row is the start for Up or Down, and the key clears
    // the hover. Keys with modifiers are not consumed and change neither row.
    const std::vector<KeyCase> cases {
        { "Down with no row selects row 0", 5, -1, 0, -1, down, true, 0, -1 },
        { "Down moves on", 5, -1, 2, -1, down, true, 2, -1 },
        { "Down on the last row stays", 5, -1, 5, -1, down, true, 4, -1 },
        { "Up on row 0 stays", 5, -1, 1, -1, up, true, 0, -1 },
        { "Up with no row lands on row 0", 5, -1, 0, -1, up, true, 0, -1 },
        { "Up from the hovered row", 5, -1, 0, 3, up, true, 2, -1 },
        { "Down from the hovered row", 5, -1, 0, 3, down, true, 4, -1 },
        { "Shift+Down is not ours", 5, -1, 1, -1, shiftDown, false, 0, -1 },
        { "Ctrl+Up is not ours", 5, -1, 2, -1, ctrlUp, false, 1, -1 },
        { "Alt+Down is not ours", 5, -1, 0, 2, altDown, false, -1, 2 },
        { "a letter is not ours", 5, -1, 1, -1, juce::KeyPress ('a', {}, 'a'), false, 0, -1 },
        { "empty list: Down consumed, nothing", 0, -1, 0, -1, down, true, -1, -1 },
        { "empty list: Up consumed, nothing", 0, -1, 0, -1, up, true, -1, -1 },
        { "scrolled list: Down follows", 20, -1, 12, -1, down, true, 12, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PresetSubMenu menu;
        menu.setItems (makeItems (c.rows, c.current));

        for (int i = 0; i < c.downsFirst; ++i)
            menu.keyPressed (down);

        if (c.hoverRow >= 0)
            menu.mouseMove (mouseEventAt (menu, { 50, 7 + 32 * c.hoverRow + 10 }));

        EXPECT_EQ (menu.keyPressed (c.key), c.consumed);
        EXPECT_EQ (menu.getKeyboardRow(), c.keyboardRow);
        EXPECT_EQ (menu.getHoveredRow(), c.hoveredRow);
    }
}

TEST (PresetSubMenu, KeysPickGoBackAndDismiss)
{
    struct Case { const char* name; int current; int downs; juce::KeyPress key; int picked; int backs; int dismisses; };
    // Three Downs select row 2, so Return picks 100 + 2 = 102. When current is 1, Right on row 1
    // is ignored, but Return picks it again.
    const std::vector<Case> cases {
        { "Return picks the keyboard row", -1, 3, returnKey, 102, 0, 0 },
        { "Right picks the keyboard row", -1, 2, right, 101, 0, 0 },
        { "Right on the current row does nothing", 1, 2, right, -1, 0, 0 },
        { "Return on the current row picks it again", 1, 2, returnKey, 101, 0, 0 },
        { "Return with no row does nothing", -1, 0, returnKey, -1, 0, 0 },
        { "Left asks to go back", -1, 1, left, -1, 1, 0 },
        { "Escape asks to close", -1, 1, escape, -1, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PresetSubMenu menu;
        int picked = -1, backs = 0, dismisses = 0;
        menu.onItemSelected = [&] (int index) { picked = index; };
        menu.onBack = [&] { ++backs; };
        menu.onDismiss = [&] { ++dismisses; };
        menu.setItems (makeItems (5, c.current));

        for (int i = 0; i < c.downs; ++i)
            menu.keyPressed (down);

        EXPECT_TRUE (menu.keyPressed (c.key));
        // Picks, back and dismiss are posted, not called inside keyPressed; they run only once the
        // message loop turns.
        EXPECT_EQ (picked, -1) << "a key pick arrives only after the key event";
        runMessageLoopFor (30);
        EXPECT_EQ (picked, c.picked);
        EXPECT_EQ (backs, c.backs);
        EXPECT_EQ (dismisses, c.dismisses);
    }

    // Without callbacks the keys are still consumed and nothing happens.
    PresetSubMenu bare;
    // A menu with no callbacks set still consumes these keys, and its posted calls must run
    // without effect.
    bare.setItems (makeItems (2));
    bare.keyPressed (down);
    for (const auto& key : { left, escape, returnKey, right })
        EXPECT_TRUE (bare.keyPressed (key));
    runMessageLoopFor (30);
}

TEST (PresetSubMenu, ClickPicksOnTheReleaseOverThePressedRow)
{
    PresetSubMenu menu;
    std::vector<int> picks;
    menu.onItemSelected = [&] (int index) { picks.push_back (index); };
    menu.setItems (makeItems (4, 1));

    auto click = [&menu] (juce::Point<int> press, juce::Point<int> release, juce::ModifierKeys mods = {})
    {
        menu.mouseDown (mouseEventAt (menu, press, mods));
        menu.mouseUp (mouseEventAt (menu, release, mods));
    };

    // A pick needs the press and the release on the same row. Here the press and release both fall
    // in row 2, at different points, so 102 is picked.
    menu.mouseDown (mouseEventAt (menu, { 60, 7 + 32 * 2 + 5 }));
    EXPECT_TRUE (picks.empty()); // nothing while the button is held
    menu.mouseUp (mouseEventAt (menu, { 62, 7 + 32 * 2 + 20 }));
    click ({ 60, 7 + 32 + 5 }, { 60, 7 + 32 + 5 });                                        // the current row too
    // y 138 lies below row 3, which ends at 135, so no row is pressed.
    click ({ 60, 7 + 32 * 4 + 3 }, { 60, 7 + 32 * 4 + 3 });                                // the band under the last row
    click ({ 60, 7 + 32 * 3 + 5 }, { 60, 7 + 32 * 2 + 5 });                                // released over another row
    // x 300 is outside the 225 px wide menu, so nothing is picked.
    click ({ 60, 7 + 32 * 3 + 5 }, { 300, 7 + 32 * 3 + 5 });                               // released outside
    // Any mouse button picks, and the top padding band counts as row 0, giving 100.
    click ({ 60, 2 }, { 60, 3 }, juce::ModifierKeys::rightButtonModifier);                 // any button, top band
    EXPECT_EQ (picks, (std::vector<int> { 102, 101, 100 }));
}

TEST (PresetSubMenu, RevealOfTheCurrentRowWhenShown)
{
    // The pointer is moved away so the reveal finds no hovered row.
    juce::Desktop::setMousePosition ({ 5, 5 }); // away from the sub-menu

    PresetSubMenu shown;
    showOnDesktop (shown);
    shown.setItems (makeItems (20, 12));
    EXPECT_EQ (shown.getKeyboardRow(), -1);
    runMessageLoopFor (30);
    // Row 12 starts at 7 + 32 * 12 = 391 and ends at 423; 423 - 300 = 123.
    EXPECT_EQ (shown.getScrollOffset(), 123); // row 12 ends at 391 + 32, less the 300 px height
    EXPECT_EQ (shown.getKeyboardRow(), 12);
    EXPECT_EQ (shown.getHoveredRow(), -1);

    // Up to row 0 of the scrolled list leaves its top, 7, at the top edge.
    for (int i = 0; i < 12; ++i)
        shown.keyPressed (up);
    // At row 0 the offset is 7, which puts the top of row 0 at the top edge.
    EXPECT_EQ (shown.getScrollOffset(), 7);

    PresetSubMenu hidden;
    hidden.setItems (makeItems (20, 12));
    runMessageLoopFor (30);
    EXPECT_EQ (hidden.getKeyboardRow(), -1);
    EXPECT_EQ (hidden.getScrollOffset(), 0);
}

TEST (PresetSubMenu, RevealPicksUpThePointerOverARow)
{
    PresetSubMenu menu;
    showOnDesktop (menu);
    // The pointer is put over row 2 in screen coordinates before the items arrive.
    juce::Desktop::setMousePosition (menu.getScreenPosition() + juce::Point<int> (50, 7 + 32 * 2 + 10));
    runMessageLoopFor (50);
    menu.setItems (makeItems (5));
    // The reveal turns the row under the pointer into the hovered row, without setting a keyboard
    // row.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return menu.getHoveredRow() == 2; }, 1000));
    EXPECT_EQ (menu.getKeyboardRow(), -1);
    juce::Desktop::setMousePosition ({ 5, 5 });
    EXPECT_TRUE (runMessageLoopUntil ([&] { return menu.getHoveredRow() == -1; }, 1000)); // the pointer left
}

TEST (PresetSubMenu, HoverTrackingStopsAfterSixteenTicksOrAMouseMove)
{
    PresetSubMenu menu;
    menu.setItems (makeItems (3));
    // setItems starts hover tracking, which ends by itself.
    EXPECT_TRUE (menu.isHoverTracking());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! menu.isHoverTracking(); }, 1000));

    const auto start = juce::Time::getMillisecondCounter();
    menu.setItems (makeItems (3));
    runMessageLoopUntil ([&] { return ! menu.isHoverTracking(); }, 1000);
    const auto elapsed = juce::Time::getMillisecondCounter() - start;
    // 16 ticks of 20 ms take 320 ms, hence the 300 ms floor; the 3000 ms ceiling leaves room for
    // slow machines.
    EXPECT_GE (elapsed, 300u); // 16 ticks of 20 ms
    EXPECT_LT (elapsed, 3000u);

    menu.setItems (makeItems (3));
    // A real mouse move ends the tracking at once.
    menu.mouseMove (mouseEventAt (menu, { 10, 10 }));
    EXPECT_FALSE (menu.isHoverTracking());
}

TEST (PresetSubMenu, WheelScrollsWithinTheContent)
{
    PresetSubMenu menu;
    menu.setItems (makeItems (20)); // content 654, height 300: offsets 0..354
    juce::MouseWheelDetails wheel {};

    struct Step { float deltaY; int offset; };
    // Each wheel unit scrolls 50 px, so -1 moves to 50 and -0.5 to 75. Positive deltas scroll
    // back. The offset is clamped to 0..354, so -10 stops at 354.
    for (const auto& s : std::vector<Step> { { 1.0f, 0 }, { -1.0f, 50 }, { -0.5f, 75 }, { 1.0f, 25 }, { 1.0f, 0 },
                                             { -10.0f, 354 }, { -1.0f, 354 } })
    {
        wheel.deltaY = s.deltaY;
        menu.mouseWheelMove (mouseEventAt (menu, { 10, 10 }), wheel);
        EXPECT_EQ (menu.getScrollOffset(), s.offset) << s.deltaY;
    }

    EXPECT_EQ (menu.getHoveredRow(), -1); // the wheel does not hover

    // Three rows give 110 px of content, which fits, so the wheel cannot scroll.
    PresetSubMenu small;
    small.setItems (makeItems (3));
    wheel.deltaY = -1.0f;
    small.mouseWheelMove (mouseEventAt (small, { 10, 10 }), wheel);
    EXPECT_EQ (small.getScrollOffset(), 0);
}

TEST (PresetSubMenu, FocusGainedChoosesARow)
{
    struct Case { const char* name; int rows, current, hover; int keyboardRow; };
    // On focus the hovered row wins, then the current row, then row 0; an empty list keeps -1, and
    // the hover is always cleared.
    for (const auto& c : std::vector<Case> { { "hovered row", 5, 3, 1, 1 }, { "current row", 5, 3, -1, 3 },
                                             { "first row", 5, -1, -1, 0 }, { "empty", 0, -1, -1, -1 } })
    {
        SCOPED_TRACE (c.name);
        PresetSubMenu menu;
        menu.setItems (makeItems (c.rows, c.current));

        if (c.hover >= 0)
            menu.mouseMove (mouseEventAt (menu, { 50, 7 + 32 * c.hover + 3 }));

        menu.focusGained (juce::Component::focusChangedDirectly);
        EXPECT_EQ (menu.getKeyboardRow(), c.keyboardRow);
        EXPECT_EQ (menu.getHoveredRow(), -1);
    }
}

TEST (PresetSubMenu, PostedCallsDoNothingOnceTheSubMenuIsGone)
{
    int picks = 0;
    {
        // The menu is destroyed while its reveal and two picks are still posted; those calls must
        // notice this and never reach onItemSelected.
        auto menu = std::make_unique<PresetSubMenu>();
        showOnDesktop (*menu);
        menu->onItemSelected = [&] (int) { ++picks; };
        menu->setItems (makeItems (20, 12)); // posts the reveal
        menu->keyPressed (down);
        menu->keyPressed (returnKey);        // posts a pick
        menu->keyPressed (right);            // and another
    }
    runMessageLoopFor (50);
    EXPECT_EQ (picks, 0);
}

TEST (PresetSubMenu, PaintsCurrentRowAccentAndHighlight)
{
    PresetSubMenu menu;
    menu.setItems (makeItems (4, 1));
    menu.keyPressed (down);
    menu.keyPressed (down);
    // The first Down selects row 0, so three of them leave the keyboard row on 2 while the current
    // row is 1.
    menu.keyPressed (down); // keyboard row 2
    const auto image = snapshotOf (menu);

    // current row 1 (y 39..71): opaque blue strip of 3 px at the left
    EXPECT_TRUE (coloursClose (image.getPixelAt (1, 50), juce::Colour (0xff4a9eff)));
    // highlighted row 2 (y 71..103): the accent at 60 % over the gradient
    const auto accent = image.getPixelAt (0, 90);
    // A strong blue lead shows the accent blended over the highlighted row.
    EXPECT_GT (accent.getBlue(), accent.getRed() + 60);
    // a plain row: the dark body, no blue
    const auto plain = image.getPixelAt (1, 20);
    // A plain row has about equal red and blue, so it carries no accent.
    EXPECT_LT (std::abs ((int) plain.getBlue() - (int) plain.getRed()), 10);
}
