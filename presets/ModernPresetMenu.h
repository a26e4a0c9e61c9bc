#pragma once

#include "PresetCategory.h"
#include "PresetSubMenu.h"
#include "ScrollingRowList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

//==============================================================================
/** The first level of the preset drop-down: the categories under a "CATEGORIES" header, in a
    temporary desktop window. A click or Right on a category opens its presets in the owned
    PresetSubMenu beside the row; a pick there is passed on with its global index, after which the
    menu asks through onDismiss for the drop-down to close. A click on the header or the band
    under the rows closes the drop-down when the button is released. Message thread only.
*/
class ModernPresetMenu : public juce::Component
{
public:
    ModernPresetMenu();
    ~ModernPresetMenu() override;

    /** Asks for the whole drop-down to close (Escape, a click outside the rows, a pick). */
    std::function<void()> onDismiss;

    /** Sets the receiver of picked global indices. */
    void setOnPresetSelected (std::function<void (int)> callback);

    /** Replaces the categories, resizes to 270 x min (350, 50 + 38 n) and clears rows and scroll. */
    void setCategories (const std::vector<PresetCategory>& newCategories, int currentIndex);

    /** Makes the current preset's category the keyboard row, scrolls it into view and posts the
        opening of its sub-menu. Nothing when no category holds the current preset. */
    void autoExpandCurrentCategory();

    /** Hides the sub-menu (and takes it off the desktop) and clears the open row. */
    void hideSubMenu();

    /** Places the sub-menu beside row (5 px right of the menu, 7 px above the row). */
    void positionSubMenu (int row);

    //==============================================================================
    PresetSubMenu* getSubMenu() const noexcept { return subMenu.get(); }
    const std::vector<PresetCategory>& getCategories() const noexcept { return categories; }
    int getHoveredRow() const noexcept { return rows.hoveredRow; }
    int getKeyboardRow() const noexcept { return rows.keyboardRow; }
    int getOpenRow() const noexcept { return openRow; }
    int getHighlightedRow() const noexcept { return rows.getHighlightedRow(); }
    int getScrollOffset() const noexcept { return rows.scrollOffset; }
    int getContentHeight() const noexcept { return rows.contentHeight; }
    const juce::ScrollBar& getScrollBar() const noexcept { return rows.scrollBar; }

    static constexpr int menuWidth = 270;

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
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
    int rowAtY (int y) const;
    bool rowHasPresets (int row) const;
    void showSubMenu (int row);
    void expandCategoryAsync (int row);
    void positionSubMenuAsync (int row);
    void handleSubMenuBack();
    void handleSubMenuSelection (int presetIndex);

    std::unique_ptr<PresetSubMenu> subMenu;
    std::vector<PresetCategory> categories;
    int currentPresetIndex = -1;
    int openRow = -1;
    juce::Font font;
    std::function<void (int)> onPresetSelected;
    const int headerHeight = 36;
    const int rowHeight = 38;
    const int padding = 7;
    const int maxHeight = 350;
    bool ignoreNextMouseMove = false;
    bool dismissOnRelease = false; // pressed on the header or the band under the rows
    ScrollingRowList rows { *this, { rowHeight, headerHeight, 0, false } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernPresetMenu)
};
