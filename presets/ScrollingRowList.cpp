/*
 * Holds scroll and highlight state for a list of rows that its owner draws: the hovered row, the
 * keyboard row, the scroll offset, the content height and a scroll bar placed on the owner. The
 * owner sets the content height, calls updateScrollBar after size or content changes, and forwards
 * wheel and Up/Down events. Offset and bar are kept in step both ways: wheel and keys move the
 * bar's range start, and moving the bar sets the offset in scrollBarMoved. Every change repaints
 * the owner. hoverRow clears the keyboard row, and a keyboard move clears the hover.
 */
#include "ScrollingRowList.h"

namespace
{
constexpr int scrollBarWidth = 12;
constexpr int scrollBarInset = 5; // above and below the bar
constexpr double wheelStep = 50.0;
} // namespace

ScrollingRowList::ScrollingRowList (juce::Component& ownerToUse, Layout layoutToUse)
    : owner (ownerToUse), layout (layoutToUse)
{
    owner.addAndMakeVisible (scrollBar);
    scrollBar.addListener (this);
    // With auto-hide off, updateScrollBar alone decides whether the bar is visible.
    scrollBar.setAutoHide (false);
    scrollBar.setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff1a1a1a).withAlpha (0.5f));
    scrollBar.setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha (0.7f));
    scrollBar.setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff2a2a2a).withAlpha (0.8f));
    scrollBar.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ScrollingRowList::~ScrollingRowList()
{
    scrollBar.removeListener (this);
}

void ScrollingRowList::updateScrollBar()
{
    const auto list = getListHeight();

    // When the content fits, the offset goes back to 0 so no rows stay scrolled out of view.
    if (contentHeight <= list)
    {
        scrollBar.setVisible (false);
        scrollOffset = 0;
        return;
    }

    const auto width = owner.getWidth();
    const auto barWidth = juce::jmin (width, scrollBarWidth);
    scrollBar.setVisible (true);
    // The bar is inset 5 px above and below: a 300 px list gives a 290 px bar.
    scrollBar.setBounds (width - barWidth, layout.listTop + scrollBarInset, barWidth,
                         juce::jmax (list - 2 * scrollBarInset, 0));
    scrollBar.setRangeLimits (0.0, (double) contentHeight, juce::sendNotificationAsync);
    scrollBar.setCurrentRange ((double) scrollOffset, (double) list, juce::sendNotificationAsync);
}

void ScrollingRowList::scrollToRow (int row, int numRows)
{
    if (row < 0 || row >= numRows)
        return;

    // Scrolls as little as needed. With rowHeight 32, firstRowTop 7 and list 300, row 10 has top
    // 327 and needs offset 359 - 300 = 59. With the offset at 59, row 0 (top 7) scrolls back to 7.
    const auto top = row * layout.rowHeight + layout.firstRowTop;
    const auto list = getListHeight();
    const auto oldOffset = scrollOffset;

    if (top < scrollOffset)
        scrollOffset = top;
    else if (top + layout.rowHeight - scrollOffset > list)
        scrollOffset = top + layout.rowHeight - list;

    if (scrollOffset != oldOffset)
    {
        // updateScrollBar also resets the offset to 0 if the content now fits.
        if (layout.resyncBarOnScrollToRow)
            updateScrollBar();
        else
            scrollBar.setCurrentRangeStart ((double) scrollOffset, juce::sendNotificationAsync);

        owner.repaint();
    }
}

void ScrollingRowList::mouseWheelMove (const juce::MouseWheelDetails& wheel)
{
    const auto list = getListHeight();

    if (contentHeight <= list)
        return;

    // A positive deltaY scrolls up, by 50 px per unit: deltaY 0.2 moves 10 px. The target stays
    // between 0 and contentHeight minus the list height.
    const auto target = juce::jlimit (0.0, (double) (contentHeight - list),
                                      (double) scrollOffset - wheelStep * (double) wheel.deltaY);

    if (target != (double) scrollOffset)
    {
        scrollOffset = juce::roundToInt (target);
        scrollBar.setCurrentRangeStart ((double) scrollOffset, juce::sendNotificationAsync);
        owner.repaint();
    }
}

bool ScrollingRowList::keyPressed (const juce::KeyPress& key, int numRows)
{
    if (key == juce::KeyPress (juce::KeyPress::upKey))
        moveKeyboardRow (-1, numRows);
    else if (key == juce::KeyPress (juce::KeyPress::downKey))
        moveKeyboardRow (1, numRows);
    else
        return false;

    return true;
}

void ScrollingRowList::moveKeyboardRow (int step, int numRows) // step: -1 Up, +1 Down
{
    if (numRows <= 0)
        return;

    // With no row highlighted, Up stays on the first row and Down goes to it.
    const auto start = keyboardRow >= 0 ? keyboardRow : (hoveredRow >= 0 ? hoveredRow : (step < 0 ? 0 : -1));
    keyboardRow = start;

    // Steps stop at the ends without wrapping: Down from the last row or Up from the first changes
    // nothing.
    if (step < 0 ? start > 0 : start + 1 < numRows)
    {
        keyboardRow = start + (step < 0 ? -1 : 1);
        hoveredRow = -1;
        scrollToRow (keyboardRow, numRows);
        owner.repaint();
    }
}

void ScrollingRowList::hoverRow (int row)
{
    hoveredRow = row;
    keyboardRow = -1;
    owner.repaint();
}

void ScrollingRowList::clearHover()
{
    hoveredRow = -1;

    // A set keyboard row decides the highlight, so clearing the hover changes nothing visible
    // then.
    if (keyboardRow == -1)
        owner.repaint();
}

void ScrollingRowList::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    if (bar == &scrollBar)
    {
        scrollOffset = juce::roundToInt (newRangeStart);
        owner.repaint();
    }
}
