#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** The scrolling part shared by the preset drop-down's lists: the scroll offset and its scroll bar,
    the mouse wheel, the hovered and keyboard rows with Up/Down movement, and scrolling a row into
    view. The owning component keeps its rows, paints them and maps points to rows; the list state is
    plain data it reads and sets directly. Message thread only.
*/
class ScrollingRowList : private juce::ScrollBar::Listener
{
public:
    /** Where the rows sit in the owner. */
    struct Layout
    {
        int rowHeight = 0;
        int listTop = 0;        // owner y where the scrolled area starts (below any header)
        int firstRowTop = 0;    // content y of the first row (space above it scrolls with the rows)
        bool resyncBarOnScrollToRow = false; // scrollToRow re-runs updateScrollBar instead of moving the thumb
    };

    /** Adds the scroll bar to owner (hidden until updateScrollBar finds the content taller). */
    ScrollingRowList (juce::Component& owner, Layout layout);
    ~ScrollingRowList() override;

    /** The height the rows scroll in: the owner's height less listTop. */
    int getListHeight() const noexcept { return owner.getHeight() - layout.listTop; }

    /** The keyboard row when set, else the hovered row; -1 none. */
    int getHighlightedRow() const noexcept { return keyboardRow >= 0 ? keyboardRow : hoveredRow; }

    /** Shows, places and sizes the scroll bar for contentHeight, or hides it and resets the offset
        when everything fits. */
    void updateScrollBar();

    /** Scrolls the least distance that shows row whole; nothing for rows outside 0..numRows-1. */
    void scrollToRow (int row, int numRows);

    /** Scrolls 50 px per wheel unit within the content; nothing when it all fits. */
    void mouseWheelMove (const juce::MouseWheelDetails& wheel);

    /** Up and Down: one row on from the keyboard row, else the hovered row; the row reached becomes
        the keyboard row and is scrolled into view. True for those two keys (even when no row
        moves), false for any other. */
    bool keyPressed (const juce::KeyPress& key, int numRows);

    /** Makes row the hovered row, drops the keyboard row and repaints. */
    void hoverRow (int row);

    /** The pointer left: no hovered row; repaints unless a keyboard row stays highlighted. */
    void clearHover();

    int hoveredRow = -1;
    int keyboardRow = -1;
    int scrollOffset = 0;
    int contentHeight = 0;
    juce::ScrollBar scrollBar { true };

private:
    void moveKeyboardRow (int step, int numRows);
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    juce::Component& owner;
    const Layout layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScrollingRowList)
};
