#pragma once

#include "DimmedOverlay2.h"
#include "ModernPresetMenu.h"
#include "PresetCategory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

//==============================================================================
/** The preset bar's name box with a down arrow. A press opens the two-level drop-down: a
    DimmedOverlay2 over overlayParent and the category menu as a desktop window 5 px under the box.
    While open, a 50 ms watch closes it on a new mouse press that landed outside the box, the menu
    and the sub-menu (a press held and dragged out, or released, before the tick counts where it
    landed). A pick is passed to onPresetSelected, then the drop-down closes. Message thread only.
*/
class ModernPresetSelector : public juce::Component,
                             private juce::Timer
{
public:
    ModernPresetSelector();
    ~ModernPresetSelector() override;

    /** Closes the drop-down: overlay destroyed, sub-menu and menu hidden and off the desktop. */
    void hideMenu();

    /** Receives the picked preset's global index (set by the preset bar). */
    std::function<void (int)> onPresetSelected;
    /** Shown in the box; written by the preset bar's refresh, followed by a repaint. */
    juce::String currentPresetName { "Init" };
    /** The category list handed to the menu on each opening. */
    std::vector<PresetCategory> categories;
    /** The current preset's global index; -1 none. */
    int currentPresetIndex = -1;
    /** The component that the drop-down dims (the editor); no overlay while null. Not owned. */
    juce::Component* overlayParent = nullptr;

    //==============================================================================
    ModernPresetMenu* getMenu() const noexcept { return menu.get(); }
    DimmedOverlay2* getOverlay() const noexcept { return overlay.get(); }
    bool isMenuOpen() const noexcept { return menu != nullptr && menu->isVisible(); }
    bool isWatchingMouse() const noexcept { return isTimerRunning(); }
    bool isMouseOverBox() const noexcept { return isHovered; }

    //==============================================================================
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;

    void showMenu();
    void handleMenuSelection (int presetIndex);
    void focusMenuAsync();

    juce::Path arrowPath;
    bool isHovered = false;
    juce::Font font;
    std::unique_ptr<ModernPresetMenu> menu;
    std::unique_ptr<DimmedOverlay2> overlay;
    int pressesSeen = 0; // the desktop's press count when the watch last looked

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernPresetSelector)
};
