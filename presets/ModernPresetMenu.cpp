/*
 * A scrolling list of preset categories under a fixed header, with a separate sub-menu window
 * beside it. A press on a row that has presets, a right-arrow key, or autoExpandCurrentCategory
 * fills PresetSubMenu with that category's items and places it next to the row in screen
 * coordinates. openRow records which row the sub-menu belongs to, and rows holds hover, keyboard
 * row and scroll state. Choosing an item calls onPresetSelected and then onDismiss, which is wired
 * only after setOnPresetSelected has run. Posted calls hold a SafePointer and recheck visibility
 * and openRow, because the menu may close or change before they run.
 */
#include "ModernPresetMenu.h"

#include <algorithm>
#include <utility>

namespace
{
// Pixels between the menu's right edge and the sub-menu's left edge.
constexpr int subMenuGap = 5;
// Radius shared by the body and every ring of the drop shadow.
constexpr float cornerSize = 8.0f;
} // namespace

ModernPresetMenu::ModernPresetMenu()
{
    // The menu takes clicks, stays on top and takes keyboard focus on a click, so arrows and
    // Escape arrive at keyPressed.
    setInterceptsMouseClicks (true, true);
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);

    font = juce::Font (juce::Font::getDefaultTypefaceForFont (juce::Font()));

    // Not a child: the sub-menu becomes a desktop window of its own when first placed.
    subMenu = std::make_unique<PresetSubMenu>();

    subMenu->onBack = [this] { handleSubMenuBack(); };
    // Calls a copy of onDismiss, so the call is unaffected if the callback reassigns onDismiss
    // while it runs.
    subMenu->onDismiss = [this]
    {
        if (auto callback = onDismiss)
            callback();
    };
}

ModernPresetMenu::~ModernPresetMenu()
{
    // Takes the sub-menu's window off the desktop if it is showing before the sub-menu itself is
    // destroyed.
    hideSubMenu();
}

//==============================================================================
void ModernPresetMenu::setOnPresetSelected (std::function<void (int)> callback)
{
    onPresetSelected = std::move (callback);
    // The sub-menu's choices are routed to handleSubMenuSelection only from here, so this call is
    // needed before a picked preset reaches onPresetSelected.
    subMenu->onItemSelected = [this] (int presetIndex) { handleSubMenuSelection (presetIndex); };
}

void ModernPresetMenu::setCategories (const std::vector<PresetCategory>& newCategories, int currentIndex)
{
    categories = newCategories;
    currentPresetIndex = currentIndex;

    // The height is two paddings, the header and one row per category, capped at maxHeight; past
    // the cap the rows scroll, and contentHeight gives the scroll bar their full extent.
    const auto n = (int) categories.size();
    rows.contentHeight = n * rowHeight;
    setSize (menuWidth, juce::jmin (maxHeight, 2 * padding + headerHeight + n * rowHeight));

    // Hover, keyboard row, open row and scroll all point into the old list, so they are reset for
    // the new one.
    rows.hoveredRow = -1;
    rows.keyboardRow = -1;
    openRow = -1;
    rows.scrollOffset = 0;
    rows.updateScrollBar();
    repaint();
}

// Finds the first category whose presetIndices hold the current preset. It makes that the keyboard
// row, scrolls to it and opens its sub-menu on a posted call. A negative index, or an index found
// in no category, changes nothing.
void ModernPresetMenu::autoExpandCurrentCategory()
{
    if (currentPresetIndex < 0)
        return;

    for (int row = 0; row < (int) categories.size(); ++row)
    {
        const auto& indices = categories[(size_t) row].presetIndices;

        if (std::find (indices.begin(), indices.end(), currentPresetIndex) != indices.end())
        {
            rows.keyboardRow = row;
            rows.hoveredRow = -1;
            rows.scrollToRow (row, (int) categories.size());
            expandCategoryAsync (row);
            repaint();
            return;
        }
    }
}

void ModernPresetMenu::hideSubMenu()
{
    // Only a visible sub-menu is removed from the desktop, but openRow is cleared either way.
    if (subMenu != nullptr && subMenu->isVisible())
    {
        subMenu->setVisible (false);
        subMenu->removeFromDesktop();
    }

    openRow = -1;
    repaint();
}

bool ModernPresetMenu::rowHasPresets (int row) const
{
    // A category with no preset names never opens a sub-menu.
    return row >= 0 && row < (int) categories.size() && ! categories[(size_t) row].presetNames.isEmpty();
}

void ModernPresetMenu::showSubMenu (int row)
{
    if (row < 0 || row >= (int) categories.size())
        return;

    // Moving to another row hides the old sub-menu first; reopening the same row keeps its window
    // and only refreshes the items.
    if (openRow != row)
        hideSubMenu();

    openRow = row;

    const auto& category = categories[(size_t) row];
    std::vector<PresetSubMenu::MenuItem> items;
    items.reserve ((size_t) category.presetNames.size());

    for (int j = 0; j < category.presetNames.size(); ++j)
    {
        PresetSubMenu::MenuItem item;
        item.name = category.presetNames[j];
        // A name with no matching entry in presetIndices gets -1 as its index.
        item.index = j < (int) category.presetIndices.size() ? category.presetIndices[(size_t) j] : -1;
        item.isCurrent = item.index == currentPresetIndex;
        items.push_back (item);
    }

    subMenu->setItems (items);

    // Screen coordinates are only meaningful once the menu is on screen, so otherwise the placing
    // waits for a posted call.
    if (isShowing())
        positionSubMenu (row);
    else
        positionSubMenuAsync (row);
}

void ModernPresetMenu::positionSubMenu (int row)
{
    if (row < 0 || row >= (int) categories.size() || subMenu == nullptr)
        return;

    // The row's area is shifted up by the scroll offset: row 2 at scroll 0 starts at headerHeight
    // + 2 * rowHeight, and with a scroll of one row it starts at headerHeight + rowHeight.
    const auto rowArea = localAreaToGlobal (juce::Rectangle<int> (0, headerHeight + row * rowHeight - rows.scrollOffset,
                                                                  getWidth(), rowHeight));

    // Placed before it shows, so that it never flashes up (and takes a hover) at the screen's corner.
    subMenu->setTopLeftPosition (rowArea.getRight() + subMenuGap, rowArea.getY() - padding);

    // The sub-menu becomes a temporary desktop window on its first placing only; later openings
    // reuse that window.
    if (! subMenu->isOnDesktop())
        subMenu->addToDesktop (juce::ComponentPeer::windowIsTemporary);

    subMenu->setVisible (true);
    // The sub-menu is raised without taking focus, which callers grab separately when keys should
    // go to it.
    subMenu->toFront (false);
    subMenu->setAlwaysOnTop (true);
    repaint();
}

void ModernPresetMenu::expandCategoryAsync (int row)
{
    // The editor, and this menu with it, may be closed before the call runs.
    juce::Component::SafePointer<ModernPresetMenu> safeThis (this);
    juce::MessageManager::callAsync ([safeThis, row]
    {
        if (safeThis == nullptr || ! safeThis->isVisible())
            return;

        safeThis->showSubMenu (row);

        // Focus moves into the sub-menu only when it actually opened, for example not when the row
        // was out of range.
        if (safeThis->subMenu->isVisible())
            safeThis->subMenu->grabKeyboardFocus();
    });
}

void ModernPresetMenu::positionSubMenuAsync (int row)
{
    juce::Component::SafePointer<ModernPresetMenu> safeThis (this);
    juce::MessageManager::callAsync ([safeThis, row]
    {
        // Skipped if the menu was hidden or another row was opened before the call ran.
        if (safeThis != nullptr && safeThis->isVisible() && safeThis->openRow == row)
            safeThis->positionSubMenu (row);
    });
}

void ModernPresetMenu::handleSubMenuBack()
{
    const auto rowThatWasOpen = openRow;
    // The focus moves before the sub-menu's window goes: a focused window that vanishes sends the
    // X focus back to the root, and a busy window manager may hand it elsewhere after our grab.
    grabKeyboardFocus();
    hideSubMenu();

    // The keyboard highlight goes back to the category whose sub-menu just closed.
    if (rowThatWasOpen >= 0)
    {
        rows.keyboardRow = rowThatWasOpen;
        rows.hoveredRow = -1;
        ignoreNextMouseMove = true; // the pointer may still rest on another row
        repaint();
    }
}

void ModernPresetMenu::handleSubMenuSelection (int presetIndex)
{
    juce::Component::SafePointer<ModernPresetMenu> safeThis (this);

    if (auto callback = onPresetSelected)
        callback (presetIndex);

    // The callback may destroy this menu; in that case nothing more is touched.
    if (safeThis == nullptr)
        return;

    hideSubMenu();

    if (auto callback = onDismiss)
        callback();
}

//==============================================================================
int ModernPresetMenu::rowAtY (int y) const
{
    // The header maps to -1, and so does space below the last row. For example, y = headerHeight +
    // 5 with a scroll of one row gives row 1.
    if (y < headerHeight)
        return -1;

    const auto row = (y - headerHeight + rows.scrollOffset) / rowHeight;
    return row < (int) categories.size() ? row : -1;
}

void ModernPresetMenu::mouseMove (const juce::MouseEvent& e)
{
    // One move is swallowed after the sub-menu returns, so the keyboard row keeps its highlight.
    if (ignoreNextMouseMove)
    {
        ignoreNextMouseMove = false;
        return;
    }

    const auto row = rowAtY (e.y);

    if (row != rows.hoveredRow)
        rows.hoverRow (row);
}

void ModernPresetMenu::mouseEnter (const juce::MouseEvent& e)
{
    const auto row = rowAtY (e.y);

    // Entering over the header leaves the hover as it was.
    if (row >= 0)
        rows.hoverRow (row);
}

void ModernPresetMenu::mouseExit (const juce::MouseEvent&)
{
    rows.clearHover();
}

void ModernPresetMenu::mouseDown (const juce::MouseEvent& e)
{
    const auto row = rowAtY (e.y);
    // A press on the header or below the rows arms a dismiss for the release; a press on a row
    // without presets does nothing.
    dismissOnRelease = row < 0;

    if (row >= 0 && rowHasPresets (row))
        showSubMenu (row);
}

void ModernPresetMenu::mouseUp (const juce::MouseEvent& e)
{
    // Closed on the release, not the press: a window removed while the button is held never
    // receives the release, and the framework would take the next press as part of the same drag.
    if (! std::exchange (dismissOnRelease, false))
        return;

    // The dismiss happens only when the release lands inside the menu and off every row.
    if (! getLocalBounds().contains (e.getPosition()) || rowAtY (e.y) >= 0)
        return;

    hideSubMenu();

    if (auto callback = onDismiss)
        callback();
}

void ModernPresetMenu::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    rows.mouseWheelMove (wheel);
}

bool ModernPresetMenu::keyPressed (const juce::KeyPress& key)
{
    // Keys that rows handles come first; only keys it declines fall through to the cases below.
    if (rows.keyPressed (key, (int) categories.size()))
        return true;

    if (key == juce::KeyPress (juce::KeyPress::rightKey))
    {
        const auto row = rows.getHighlightedRow();

        if (rowHasPresets (row) && row != openRow)
        {
            showSubMenu (row);

            if (subMenu->isVisible())
                subMenu->grabKeyboardFocus();
        }

        // Right is consumed even when nothing opens, so it does not pass to parent components.
        return true;
    }

    // Left is consumed, since the top-level list has no level to go back to.
    if (key == juce::KeyPress (juce::KeyPress::leftKey))
        return true;

    if (key == juce::KeyPress (juce::KeyPress::escapeKey))
    {
        hideSubMenu();

        if (auto callback = onDismiss)
            callback();

        return true;
    }

    return false;
}

void ModernPresetMenu::focusGained (FocusChangeType)
{
    // Gaining focus with no keyboard row selects the first row, so arrow keys start from the top.
    if (rows.keyboardRow == -1 && ! categories.empty())
    {
        rows.keyboardRow = 0;
        rows.hoveredRow = -1;
    }

    repaint();
}

void ModernPresetMenu::focusLost (FocusChangeType)
{
    repaint();
}

void ModernPresetMenu::resized()
{
    // The scroll bar is laid out again for the new height.
    rows.updateScrollBar();
}

//==============================================================================
void ModernPresetMenu::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto bounds = getLocalBounds().toFloat();
    const auto barShown = rows.scrollBar.isVisible();
    // The grain area leaves out the 10 px strip taken by a visible scroll bar.
    const auto w = (float) (barShown ? width - juce::jmin (width, 10) : width);
    const auto h = (float) height;

    // The shadow is 21 rings, from 20 px outside the body down to 0. Each has alpha 0.35 * fade²,
    // where fade = 1 - k / 20: 0 at k = 20, about 0.09 at k = 10, and 0.35 at k = 0. The rings
    // stack, so the shadow darkens towards the body.
    for (int k = 20; k >= 0; --k)
    {
        const auto fade = 1.0f - (float) k / 20.0f;
        g.setColour (juce::Colours::black.withAlpha (0.35f * fade * fade));
        g.fillRoundedRectangle (bounds.expanded ((float) k), cornerSize);
    }

    g.setColour (juce::Colour (31, 31, 31));
    g.fillRoundedRectangle (bounds, cornerSize);

    // A fixed seed: the grain is the same on every paint.
    juce::Random random (42);

    // 300 one-pixel dots, each with up to 0.09 white alpha, spread over the body.
    for (int i = 0; i < 300; ++i)
    {
        const auto x = random.nextFloat() * w;
        const auto y = random.nextFloat() * h;
        const auto alpha = random.nextFloat() * 0.09f;
        g.setColour (juce::Colours::white.withAlpha (alpha));
        g.fillEllipse (x, y, 1.0f, 1.0f);
    }

    // The header is cut down to the menu's height when the menu is shorter than the header.
    const auto hh = juce::jmin (headerHeight, height);
    g.setColour (juce::Colour (0xff151515));
    g.fillRect (0, 0, width, hh);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.fillRect (0, hh - 1, width, 1);

    g.setColour (juce::Colours::white.withAlpha (0.7f));
    const auto gridY = (float) (headerHeight / 2 - 6);

    // A 3 x 3 grid of small dots at a 4.5 px pitch sits left of the title.
    for (auto dy : { 0.0f, 4.5f, 9.0f })
        for (auto x : { 15.0f, 19.5f, 24.0f })
            g.fillRoundedRectangle (x, gridY + dy, 3.0f, 3.0f, 1.0f);

    font.setHeight (16.0f);
    font.setBold (true);
    g.setFont (font);
    g.setColour (juce::Colours::white);
    g.drawText ("CATEGORIES", 35, 0, juce::jmax (width - 35, 0), hh - 1, juce::Justification::centredLeft, true);

    const auto rowsWidth = barShown ? juce::jmax (width - 10, 0) : width;
    const auto highlighted = getHighlightedRow();

    // The saved state holds a clip limited to the rows below the header, so rows scrolled upward
    // never paint over it.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (0, headerHeight, rowsWidth, juce::jmax (height - headerHeight, 0));

    font.setBold (false);
    font.setExtraKerningFactor (0.05f);

    const auto a = rowsWidth;
    const auto rh = rowHeight;

    for (int i = 0; i < (int) categories.size(); ++i)
    {
        const auto y = headerHeight - rows.scrollOffset + i * rowHeight;

        // Rows lying wholly above or below the visible area are skipped.
        if (y + rh < 0 || y > height)
            continue;

        const auto& category = categories[(size_t) i];
        const auto isOpen = i == openRow;
        const auto isActive = i == highlighted || isOpen;
        const auto mid = y + rh / 2;
        const auto presetCount = category.presetNames.size();
        auto indent = 0;
        auto textWidth = a;

        if (isActive)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2d2d2d), 0.0f, (float) y,
                                                     juce::Colour (0xff252525), (float) a, (float) y, false));
            g.fillRect (0, y, a, rh);
        }

        // The open row gets a 3 px accent bar, and its contents shift right by that bar's width.
        if (isOpen)
        {
            g.setColour (juce::Colour (0xff4a9eff));
            g.fillRect (0, y, juce::jmin (a, 3), rh);
            indent = juce::jmin (a, 3);
            textWidth = a - indent;
        }

        const auto iconY = (float) (mid - 6);
        juce::Path folder;
        folder.addRoundedRectangle (18.0f, iconY + 2.0f, 14.0f, 10.0f, 2.0f);
        folder.addRoundedRectangle (18.0f, iconY, 5.6f, 4.0f, 2.0f);
        g.setColour (juce::Colour (142, 237, 227).withAlpha (isActive ? 0.9f : 0.5f));
        g.fillPath (folder);

        font.setHeight (15.0f);
        g.setFont (font);
        g.setColour (isActive ? juce::Colours::white : juce::Colours::white.withAlpha (0.75f));
        // The name loses 84 px for the count and chevron and is held to at most a - 50 px. For
        // example, with a 240 px unopened row the name gets min(156, 190) = 156 px, starting at
        // 42.
        g.drawText (category.name, indent + 42, y, juce::jmin (juce::jmax (textWidth, 84) - 84, a - 50), rh,
                    juce::Justification::centredLeft, true);

        auto separatorRight = textWidth;

        if (presetCount > 0)
        {
            const auto countWidth = juce::jmin (textWidth, 40);
            font.setHeight (13.0f);
            g.setFont (font);
            g.setColour (juce::Colours::white.withAlpha (0.4f));
            // The count's box ends 20 px before the text area's right edge: with a = 240 and no
            // indent it spans 180 to 220.
            g.drawText (juce::String (presetCount), indent + textWidth - countWidth - 20, y, countWidth, rh,
                        juce::Justification::centred, true);

            juce::Path chevron;
            // The chevron is a 3 px wide arrow pointing right, between a - 23 and a - 20, centred
            // on the row.
            chevron.startNewSubPath ((float) (a - 23), (float) (mid - 3));
            chevron.lineTo ((float) (a - 20), (float) mid);
            chevron.lineTo ((float) (a - 23), (float) (mid + 3));
            g.setColour (juce::Colours::white.withAlpha (isActive ? 0.7f : 0.3f));
            g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

            separatorRight = textWidth - countWidth;
        }

        // Separators fall between rows only, never below the last one.
        if (i < (int) categories.size() - 1)
        {
            g.setColour (juce::Colours::white.withAlpha (0.05f));
            g.fillRect (indent + 15, y + rh - 1, juce::jmax (separatorRight, 30) - 30, 1);
        }
    }
}
