/*
 * Drives the name box and its drop-down. A press on the box runs showMenu, which dims
 * overlayParent with a click-to-close overlay, refills the reused category menu from categories
 * and currentPresetIndex, and places it as a temporary desktop window under the box. Every way of
 * closing ends in hideMenu: the overlay's click, the menu's onDismiss, a pick passed through
 * handleMenuSelection, and the timer's watch for presses elsewhere. The timer runs only while the
 * menu is shown, and it compares the desktop's press counter with pressesSeen, which showMenu
 * resets so that the opening press is not counted.
 */
#include "ModernPresetSelector.h"

namespace
{
// Poll period, in ms, of the outside-press watch that showMenu starts.
constexpr int watchIntervalMs = 50;
// Vertical gap in pixels between the box's bottom edge and the menu's top.
constexpr int menuGap = 5;
} // namespace

ModernPresetSelector::ModernPresetSelector()
{
    // A downward triangle in an 8 x 6 unit box; paint scales it to fit, so only its proportions
    // matter.
    arrowPath.startNewSubPath (0.0f, 0.0f);
    arrowPath.lineTo (8.0f, 0.0f);
    arrowPath.lineTo (4.0f, 6.0f);
    arrowPath.closeSubPath();

    font = juce::Font();
    font.setHeight (50.0f);
}

ModernPresetSelector::~ModernPresetSelector()
{
    // hideMenu takes the overlay out of overlayParent and the menu off the desktop before the
    // owning pointers are destroyed.
    stopTimer();
    hideMenu();
}

//==============================================================================
void ModernPresetSelector::mouseEnter (const juce::MouseEvent&)
{
    isHovered = true;
    repaint();
}

void ModernPresetSelector::mouseExit (const juce::MouseEvent&)
{
    isHovered = false;
    repaint();
}

void ModernPresetSelector::mouseDown (const juce::MouseEvent&)
{
    showMenu();
}

void ModernPresetSelector::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (juce::Colour::greyLevel (0.12f));
    g.fillRect (getLocalBounds().toFloat());

    g.setColour (juce::Colours::white.withAlpha (isHovered ? 0.5f : 0.2f));
    // The half-pixel inset puts the 1 px outline on whole pixels; jmax keeps the size from going
    // negative when the box is under 1 px.
    g.drawRect (juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f)), 1.0f);

    g.setFont (font);
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.drawText (currentPresetName, juce::Rectangle<float> (20.0f, 0.0f, juce::jmax (w - 20.0f, 0.0f), h),
                juce::Justification::centredLeft, true);

    g.setColour (juce::Colours::white.withAlpha (0.6f));
    // Example: a 40 px tall box gives 40 / 2.5 - 1.5 = 14.5 as the top of the 25 x 15 area the
    // arrow is fitted into, starting 40 px left of the right edge.
    const auto arrowY = (float) ((double) getHeight() / 2.5 - 1.5);
    g.fillPath (arrowPath, arrowPath.getTransformToScaleToFit (w - 40.0f, arrowY, 25.0f, 15.0f, true,
                                                               juce::Justification::centred));
}

//==============================================================================
void ModernPresetSelector::timerCallback()
{
    // The timer stops itself once the menu is gone or was hidden without stopping it.
    if (menu == nullptr || ! menu->isVisible())
    {
        stopTimer();
        return;
    }

    // Judged by where the press landed, not where the pointer is now: on a busy machine the press
    // and the drag after it may both have arrived since the last tick.
    auto& desktop = juce::Desktop::getInstance();
    const auto presses = desktop.getMouseButtonClickCounter();

    // An unchanged count means no new press since the last tick, whatever the pointer is doing.
    if (presses == pressesSeen)
        return;

    pressesSeen = presses;
    const auto press = desktop.getMainMouseSource().getLastMouseDownPosition().roundToInt();
    auto* subMenu = menu->getSubMenu();
    // The sub-menu is a window of its own, so its bounds are checked apart from the menu's.
    const auto inSubMenu = subMenu != nullptr && subMenu->isVisible() && subMenu->getScreenBounds().contains (press);

    // A press on the box itself is left to the box's mouseDown, which reopens the menu.
    if (! (inSubMenu || menu->getScreenBounds().contains (press) || getScreenBounds().contains (press)))
        hideMenu();
}

void ModernPresetSelector::showMenu()
{
    if (overlayParent != nullptr)
    {
        auto newOverlay = std::make_unique<DimmedOverlay2>();
        newOverlay->alpha = 0.6f;
        // Catches clicks over the dimmed area (not its children), so such a click runs onClick
        // instead of reaching the editor.
        newOverlay->setInterceptsMouseClicks (true, false);
        newOverlay->setAlwaysOnTop (true);
        // Replacing the pointer destroys any overlay left from an earlier opening.
        overlay = std::move (newOverlay);
        overlay->setBounds (overlayParent->getLocalBounds());
        overlay->onClick = [this] { hideMenu(); };
        overlayParent->addAndMakeVisible (*overlay);
    }

    // The menu is kept across openings; only its callback and contents are refreshed each time.
    if (menu == nullptr)
    {
        menu = std::make_unique<ModernPresetMenu>();
        menu->onDismiss = [this] { hideMenu(); };
    }

    menu->setOnPresetSelected ([this] (int presetIndex) { handleMenuSelection (presetIndex); });
    menu->setCategories (categories, currentPresetIndex);
    menu->autoExpandCurrentCategory();

    const auto box = getScreenBounds();

    // Placed before it shows, so that it never flashes up at the screen's corner.
    menu->setTopLeftPosition (box.getX(), box.getBottom() + menuGap);
    menu->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    menu->setVisible (true);
    menu->setAlwaysOnTop (true);
    menu->toFront (true);

    focusMenuAsync();
    // The press that opened it (or any before) is not a new one.
    pressesSeen = juce::Desktop::getInstance().getMouseButtonClickCounter();
    // The watch closes the menu on presses outside it, which reach neither the menu nor the
    // overlay when they land elsewhere on the screen.
    startTimer (watchIntervalMs);
}

void ModernPresetSelector::hideMenu()
{
    // With nothing open, a call only stops the timer and resets an empty overlay.
    stopTimer();

    overlay.reset(); // also takes it out of overlayParent

    if (menu != nullptr && menu->isVisible())
    {
        menu->hideSubMenu();
        menu->setVisible (false);
        menu->removeFromDesktop();
    }
}

void ModernPresetSelector::handleMenuSelection (int presetIndex)
{
    juce::Component::SafePointer<ModernPresetSelector> safeThis (this);

    // Copied so that the function object lives through the call even if the callback clears or
    // replaces onPresetSelected.
    if (auto callback = onPresetSelected)
        callback (presetIndex);

    // The callback may have destroyed this selector, so members are touched only if it still
    // exists.
    if (safeThis != nullptr)
        hideMenu();
}

void ModernPresetSelector::focusMenuAsync()
{
    // The editor, and the menu with it, may be closed before the call runs.
    juce::Component::SafePointer<ModernPresetMenu> safeMenu (menu.get());
    // Focus is taken on a later message, after the new desktop window has been shown and brought
    // to the front.
    juce::MessageManager::callAsync ([safeMenu]
    {
        if (safeMenu == nullptr || ! safeMenu->isVisible())
            return;

        safeMenu->grabKeyboardFocus();
        safeMenu->updateMouseCursor();

        // When the pointer hovers no row, the menu also gets the focusGained call it handles on a
        // direct focus change.
        if (safeMenu->getHoveredRow() < 0)
            safeMenu->focusGained (juce::Component::focusChangedDirectly);
    });
}
