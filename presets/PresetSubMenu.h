#pragma once

#include "ScrollingRowList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

//==============================================================================
/** The second level of the preset drop-down: the presets of one category, in a desktop window of
    its own placed beside the category row by ModernPresetMenu. A click, Return or Right reports the
    preset's global index through onItemSelected; Left calls onBack, Escape onDismiss. It never loads
    anything itself. Message thread only.

    A click picks when the button is released over the row it was pressed on: a pick closes this
    window, and a window removed while the button is still held never receives the release, so the
    framework would take the next press anywhere as part of the same drag.
*/
class PresetSubMenu : public juce::Component,
                      private juce::Timer
{
public:
    /** One row. */
    struct MenuItem
    {
        juce::String name; // shown (the file name without extension)
        int index = -1;    // the preset's global index, reported by a pick
        bool isCurrent = false;
    };

    PresetSubMenu();
    ~PresetSubMenu() override;

    /** Replaces the rows, resizes to 225 x min (300, rows * 32 + 14), clears scroll and highlight,
        starts the 20 ms hover tracking and posts the reveal of the current row. */
    void setItems (const std::vector<MenuItem>& newItems);

    std::function<void (int)> onItemSelected; // a pick, with the row's global index
    std::function<void()> onBack;             // Left: back to the category list
    std::function<void()> onDismiss;          // Escape: close the whole drop-down

    //==============================================================================
    const std::vector<MenuItem>& getItems() const noexcept { return items; }
    int getHoveredRow() const noexcept { return rows.hoveredRow; }
    int getKeyboardRow() const noexcept { return rows.keyboardRow; }
    /** The highlighted row: the keyboard row when set, else the hovered row; -1 none. */
    int getHighlightedRow() const noexcept { return rows.getHighlightedRow(); }
    int getScrollOffset() const noexcept { return rows.scrollOffset; }
    int getContentHeight() const noexcept { return rows.contentHeight; }
    bool isHoverTracking() const noexcept { return isTimerRunning(); }
    const juce::ScrollBar& getScrollBar() const noexcept { return rows.scrollBar; }

    static constexpr int menuWidth = 225;

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;

private:
    void timerCallback() override;

    int rowAtY (int y) const;
    void selectItemAsync (int presetIndex);
    void syncHoverAndRevealCurrent();

    std::vector<MenuItem> items;
    int pressedRow = -1; // the row under the last press, picked when the release is over it too
    int hoverTrackTicks = 0;
    juce::Font font;
    const int rowHeight = 32;
    const int padding = 7;
    const int maxHeight = 300;
    ScrollingRowList rows { *this, { rowHeight, 0, padding, true } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSubMenu)
};
