/*
 * Shows one category's presets as scrollable rows and turns mouse and key input into picks.
 * setItems sizes the component from the row count, resets scroll and highlight, starts a short
 * timer and posts an asynchronous sync. The timer hovers the row under a pointer that has not
 * moved yet; the posted sync also scrolls to the current preset and makes it the keyboard row.
 * Hover, keyboard row, scroll offset and scroll bar live in the ScrollingRowList member, which
 * gets the wheel and Up/Down keys. A pick reports the item's stored global index, never the row
 * number.
 */
#include "PresetSubMenu.h"

#include <utility>

namespace
{
constexpr int hoverTrackIntervalMs = 20;
constexpr int hoverTrackLastTick = 15; // the 16th tick, about 320 ms after setItems, is the last
constexpr float cornerSize = 6.0f;
const juce::Colour accent (0xff4a9eff);
} // namespace

PresetSubMenu::PresetSubMenu()
{
    // Children are included so that the scroll bar added by the row list still gets clicks.
    setInterceptsMouseClicks (true, true);
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false); // a click here leaves the focus with the category menu

    // The framework's default typeface with extra letter spacing; paint sets the height per row.
    font = juce::Font (juce::Font::getDefaultTypefaceForFont (juce::Font())).withExtraKerningFactor (0.08f);
}

PresetSubMenu::~PresetSubMenu()
{
    stopTimer();
}

//==============================================================================
void PresetSubMenu::setItems (const std::vector<MenuItem>& newItems)
{
    items = newItems;

    // For 5 items this is 5 * 32 + 14 = 174, so the component is 174 px high. For 12 items it is
    // 398, the height is capped at 300, and the scroll bar appears.
    rows.contentHeight = (int) items.size() * rowHeight + 2 * padding;
    setSize (menuWidth, juce::jmin (maxHeight, rows.contentHeight));

    // The offset is reset before updateScrollBar, so the bar is built at the top; updateScrollBar
    // hides the bar when the content fits.
    rows.scrollOffset = 0;
    rows.updateScrollBar();

    rows.hoveredRow = -1;
    rows.keyboardRow = -1;
    repaint();

    // The timer polls the pointer position, so a row under a pointer that stays still gets hovered
    // without any mouse event.
    hoverTrackTicks = 0;
    startTimer (hoverTrackIntervalMs);

    // The sync runs after the current message has been handled. It does nothing if the window is
    // not visible by then, and the SafePointer skips it if the sub-menu was deleted first.
    juce::Component::SafePointer<PresetSubMenu> safeThis (this);
    juce::MessageManager::callAsync ([safeThis]
    {
        if (safeThis != nullptr)
            safeThis->syncHoverAndRevealCurrent();
    });
}

int PresetSubMenu::rowAtY (int y) const
{
    // Integer division truncates toward zero, so points in the top padding map to row 0 when
    // unscrolled: y = 3 gives (0 + 3 - 7) / 32 = 0. With y = 40 it gives row 1.
    const auto row = (rows.scrollOffset + y - padding) / rowHeight; // truncates toward zero
    return (row >= 0 && row < (int) items.size()) ? row : -1;
}

void PresetSubMenu::selectItemAsync (int presetIndex)
{
    // The drop-down, and this sub-menu with it, may be gone before the call runs.
    juce::Component::SafePointer<PresetSubMenu> safeThis (this);
    // onItemSelected is read when the posted call runs, not when it is posted.
    juce::MessageManager::callAsync ([safeThis, presetIndex]
    {
        if (safeThis != nullptr)
            if (auto callback = safeThis->onItemSelected)
                callback (presetIndex);
    });
}

// Unlike hoverRow, this sets the hovered row without clearing the keyboard row. Unlike rowAtY, it
// maps points in the padding to no row. The pointer's position leaves the hover unchanged when the
// pointer is outside the window.
void PresetSubMenu::syncHoverAndRevealCurrent()
{
    if (! isVisible())
        return;

    const auto mouse = juce::Desktop::getMousePosition();

    if (getScreenBounds().contains (mouse))
    {
        const auto contentY = rows.scrollOffset + getLocalPoint (nullptr, mouse).y;
        auto row = -1;

        // With contentHeight 174, only content y from 7 to 166 can hit a row: y = 170 lies in the
        // bottom padding and gives -1.
        if (contentY >= padding && contentY < rows.contentHeight - padding)
        {
            row = (contentY - padding) / rowHeight;

            if (row >= (int) items.size())
                row = -1;
        }

        if (row != rows.hoveredRow)
        {
            rows.hoveredRow = row;
            repaint();
        }
    }

    // The first current item becomes the keyboard row. The keyboard row wins over the hover in
    // getHighlightedRow, so the current preset shows highlighted after this call.
    for (int i = 0; i < (int) items.size(); ++i)
    {
        if (items[(size_t) i].isCurrent)
        {
            rows.scrollToRow (i, (int) items.size());
            rows.keyboardRow = i;
            repaint();
            break;
        }
    }
}

//==============================================================================
void PresetSubMenu::mouseMove (const juce::MouseEvent& e)
{
    stopTimer(); // real mouse events take over from the hover tracking

    const auto row = rowAtY (e.y);

    // Over the padding the previous hover is kept rather than cleared.
    if (row >= 0 && row != rows.hoveredRow)
        rows.hoverRow (row);
}

void PresetSubMenu::mouseExit (const juce::MouseEvent&)
{
    // The row list repaints only when no keyboard row decides the highlight.
    rows.clearHover();
}

void PresetSubMenu::mouseDown (const juce::MouseEvent& e)
{
    pressedRow = rowAtY (e.y);
}

void PresetSubMenu::mouseUp (const juce::MouseEvent& e)
{
    // std::exchange clears the press, so one release can pick at most once. The std::function is
    // copied and the item's index is read before the call, so both survive if the pick deletes
    // this window.
    const auto row = std::exchange (pressedRow, -1);

    // The pick may close this window; by now the framework has seen the button go up.
    if (row >= 0 && getLocalBounds().contains (e.getPosition()) && rowAtY (e.y) == row)
        if (auto callback = onItemSelected)
            callback (items[(size_t) row].index);
}

void PresetSubMenu::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    rows.mouseWheelMove (wheel);
}

bool PresetSubMenu::keyPressed (const juce::KeyPress& key)
{
    const auto n = (int) items.size();

    // Up and Down move the keyboard row inside the row list and scroll it into view.
    if (rows.keyPressed (key, n))
        return true;

    // Left is consumed even when no onBack is set.
    if (key == juce::KeyPress (juce::KeyPress::leftKey))
    {
        if (auto callback = onBack)
            callback();

        return true;
    }

    const auto isReturn = key == juce::KeyPress (juce::KeyPress::returnKey);

    // Example: on the current row, Return reports its index again, while Right is consumed and
    // does nothing. The pick is posted, so it runs after keyPressed has returned.
    if (isReturn || key == juce::KeyPress (juce::KeyPress::rightKey))
    {
        const auto row = rows.getHighlightedRow();

        // Right only moves on to another preset; Return picks the current one again.
        if (row >= 0 && row < n && (isReturn || ! items[(size_t) row].isCurrent))
            selectItemAsync (items[(size_t) row].index);

        return true;
    }

    if (key == juce::KeyPress (juce::KeyPress::escapeKey))
    {
        if (auto callback = onDismiss)
            callback();

        return true;
    }

    // Other keys go on to the parent components.
    return false;
}

// Focus turns the hovered row into the keyboard row. With neither set, it picks the first current
// item, else row 0: for rows A, B (current), C the keyboard row becomes 1.
void PresetSubMenu::focusGained (FocusChangeType)
{
    if (rows.hoveredRow >= 0)
    {
        rows.keyboardRow = rows.hoveredRow;
        rows.hoveredRow = -1;
    }
    else if (rows.keyboardRow == -1 && ! items.empty())
    {
        rows.keyboardRow = 0;

        for (int i = 0; i < (int) items.size(); ++i)
        {
            if (items[(size_t) i].isCurrent)
            {
                rows.keyboardRow = i;
                break;
            }
        }
    }

    repaint();
}

void PresetSubMenu::focusLost (FocusChangeType)
{
    repaint();
}

// The scroll bar's bounds depend on the component's width and list height.
void PresetSubMenu::resized()
{
    rows.updateScrollBar();
}

void PresetSubMenu::timerCallback()
{
    // Once the sub-menu holds the focus, the keyboard drives the highlight and the pointer is
    // ignored. Ticks still count, though.
    if (! hasKeyboardFocus (true))
    {
        const auto mouse = juce::Desktop::getMousePosition();

        if (getScreenBounds().contains (mouse))
        {
            const auto row = rowAtY (getLocalPoint (nullptr, mouse).y);

            if (row >= 0 && row != rows.hoveredRow)
                rows.hoverRow (row);
        }
        else if (rows.hoveredRow != -1)
        {
            rows.hoveredRow = -1;
            repaint();
        }
    }

    // Post-increment: the counts 0 to 15 each run one tick, and the tick that sees 15 stops the
    // timer.
    if (hoverTrackTicks++ >= hoverTrackLastTick)
        stopTimer();
}

//==============================================================================
void PresetSubMenu::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto bounds = getLocalBounds().toFloat();
    const auto barShown = rows.scrollBar.isVisible();
    // When the bar is shown, the grain, gradient and outline stop up to 10 px short of the right
    // edge.
    const auto w = (float) (barShown ? width - juce::jmin (width, 10) : width);
    const auto h = (float) height;

    // Sixteen rounded fills run from the widest, k = 15 with alpha 0, to the exact bounds, k = 0
    // with alpha 0.35. For k = 5 the fade is 2/3, giving alpha 0.35 * 4/9 ≈ 0.156.
    for (int k = 15; k >= 0; --k)
    {
        const auto fade = 1.0f - (float) k / 15.0f;
        g.setColour (juce::Colours::black.withAlpha (0.35f * fade * fade));
        g.fillRoundedRectangle (bounds.expanded ((float) k / 2.0f), cornerSize);
    }

    g.setColour (juce::Colour (77, 77, 77));
    g.fillRoundedRectangle (bounds, cornerSize);

    // A fixed seed: the grain is the same on every paint.
    juce::Random random (24);

    // 200 specks of at most 0.025 alpha, placed by the seeded generator.
    for (int i = 0; i < 200; ++i)
    {
        const auto x = random.nextFloat() * w;
        const auto y = random.nextFloat() * h;
        const auto alpha = random.nextFloat() * 0.025f;
        g.setColour (juce::Colours::white.withAlpha (alpha));
        g.fillEllipse (x, y, 0.8f, 0.8f);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1a1a1a).withAlpha (0.2f), w / 2.0f, 0.0f,
                                             juce::Colour (0xff0f0f0f).withAlpha (0.4f), w / 2.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerSize);

    g.setColour (juce::Colours::white.withAlpha (0.05f));
    // The half-pixel inset puts the 1 px stroke on whole pixels.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), cornerSize, 1.0f);

    const auto rowsWidth = barShown ? juce::jmax (width - 10, 0) : width;
    const auto highlighted = getHighlightedRow();

    {
        juce::Graphics::ScopedSaveState saved (g);
        // Rows are clipped to the width left of the bar's 10 px.
        g.reduceClipRegion (0, 0, rowsWidth, height);

        const auto a = (float) rowsWidth;
        const auto rh = rowHeight;

        for (int i = 0; i < (int) items.size(); ++i)
        {
            // The row top in component coordinates: with padding 7 and scroll offset 40, row 2
            // starts at 7 - 40 + 64 = 31.
            const auto y = padding - rows.scrollOffset + i * rowHeight;

            // Rows wholly above or below the visible area are skipped.
            if (y + rh < 0 || y > height)
                continue;

            const auto& item = items[(size_t) i];
            const auto isHighlighted = i == highlighted;
            auto indent = 0;
            auto textWidth = rowsWidth;

            if (isHighlighted)
            {
                g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2d2d2d), 0.0f, (float) y,
                                                         juce::Colour (0xff262626), a, (float) y, false));
                g.fillRect (0, y, rowsWidth, rh);
                g.setColour (accent.withAlpha (0.6f));
                g.fillRect (0, y, juce::jmin (rowsWidth, 2), rh);
                // The highlight's 2 px accent strip pushes the text and badge 2 px to the right.
                indent = juce::jmin (rowsWidth, 2);
                textWidth = rowsWidth - indent;
            }
            else if (item.isCurrent)
            {
                g.setColour (juce::Colour (0xff1f1f1f));
                g.fillRect (0, y, rowsWidth, rh);
            }

            // The current row's 3 px bar is drawn over the highlight strip when a row is both.
            if (item.isCurrent)
            {
                g.setColour (accent);
                g.fillRect (0, y, 3, rh);
            }

            // The 12 px square is centred on the row: rh / 2 - 6 = 10 px down. The 3 px dot sits
            // at the square's centre, (18, iconY + 6).
            const auto iconY = (float) (y + rh / 2 - 6);
            g.setColour (juce::Colour (180, 255, 238).withAlpha ((isHighlighted || item.isCurrent) ? 0.7f : 0.4f));
            juce::Path square;
            square.addRoundedRectangle (12.0f, iconY, 12.0f, 12.0f, 2.0f);
            g.strokePath (square, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
            g.fillEllipse (16.5f, iconY + 4.5f, 3.0f, 3.0f);

            g.setFont (font.withHeight (14.0f).withStyle (juce::Font::plain));
            g.setColour (item.isCurrent ? juce::Colours::white
                                        : juce::Colours::white.withAlpha (isHighlighted ? 0.9f : 0.65f));
            // The text starts at indent + 35 and is 70 px narrower than the row. With rowsWidth
            // 225 and no highlight it spans x 35 to 190, leaving the right 35 px for the badge.
            g.drawText (item.name, indent + 35, y, juce::jmin (juce::jmax (textWidth, 70), rowsWidth) - 70, rh,
                        juce::Justification::centredLeft, true);

            if (item.isCurrent)
            {
                // The 16 px badge is centred in the last 35 px of the text width: for textWidth
                // 225 and no indent, bx = 225 - 35 + 17 - 8 = 199.
                const auto cw = juce::jmin (textWidth, 35);
                const auto bx = indent + textWidth - cw + cw / 2 - 8;
                const auto by = y + rh / 2 - 8;
                g.setColour (accent);
                g.fillEllipse ((float) bx, (float) by, 16.0f, 16.0f);

                juce::Path tick;
                tick.startNewSubPath ((float) bx + 4.0f, (float) by + 8.0f);
                tick.lineTo ((float) bx + 7.0f, (float) by + 10.0f);
                tick.lineTo ((float) bx + 12.0f, (float) by + 5.0f);
                g.setColour (juce::Colour (0xff121212));
                g.strokePath (tick, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            }

            // A separator runs between rows only, inset 15 px from both ends.
            if (i < (int) items.size() - 1)
            {
                g.setColour (juce::Colours::white.withAlpha (0.03f));
                g.drawHorizontalLine ((int) ((float) (y + rh) - 0.5f), 15.0f, a - 15.0f);
            }
        }
    }

    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.drawHorizontalLine (1, 0.0f, (float) width);
}
