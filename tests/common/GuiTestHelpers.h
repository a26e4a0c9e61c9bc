#pragma once

// Helpers for tests that drive components on a real X display: synthetic mouse events for
// handlers called directly, injection through a window's peer for the full dispatch, and pixels.
#include <juce_gui_basics/juce_gui_basics.h>

namespace dromlith::test
{
/** A mouse event at pos (local to c), as if c had received it from the main mouse source. */
inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<int> pos,
                                      juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    const auto p = pos.toFloat();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, p, now, clicks, false);
}

/** Feeds one mouse state at a point on screen to target's window, the way the windowing system
    would: the framework dispatches it to whatever component lies there. When target has left the
    desktop meanwhile (a press that closed it), any other window takes the event, so that the
    framework still sees the button go up. */
inline void injectMouseAtScreen (juce::Component& target, juce::Point<int> screenPos, juce::ModifierKeys mods,
                                 bool movePointer = true)
{
    if (movePointer)
        juce::Desktop::setMousePosition (screenPos); // the framework reads the live position while dragging

    auto* peer = target.getPeer();

    if (peer == nullptr && juce::ComponentPeer::getNumPeers() > 0)
        peer = juce::ComponentPeer::getPeer (0);

    if (peer == nullptr)
        return;

    const auto peerPos = peer->getComponent().getLocalPoint (nullptr, screenPos.toFloat());
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peerPos, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}

/** One mouse state at localPos of target, through its window (the real pointer stays put). */
inline void injectMouse (juce::Component& target, juce::Point<int> localPos, juce::ModifierKeys mods)
{
    injectMouseAtScreen (target, target.localPointToGlobal (localPos), mods, false);
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };

/** Press and release of the left button at localPos of target, through its window. */
inline void injectClick (juce::Component& target, juce::Point<int> localPos)
{
    const auto screenPos = target.localPointToGlobal (localPos);
    juce::Component::SafePointer<juce::Component> safeTarget (&target);
    injectMouseAtScreen (target, screenPos, {}, false);
    injectMouseAtScreen (target, screenPos, leftButton, false);

    if (safeTarget != nullptr)
        injectMouseAtScreen (*safeTarget, screenPos, {}, false);
    else if (juce::ComponentPeer::getNumPeers() > 0)
        injectMouseAtScreen (juce::ComponentPeer::getPeer (0)->getComponent(), screenPos, {}, false);
}

/** A key press through the window of target, delivered to its focused component. */
inline bool injectKey (juce::Component& target, const juce::KeyPress& key)
{
    auto* peer = target.getPeer();
    return peer != nullptr && peer->handleKeyPress (key);
}

/** The component drawn into an image of its own size (at scale 1). */
inline juce::Image snapshotOf (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

/** True when two colours differ by at most tolerance in every channel. */
inline bool coloursClose (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance
        && std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance;
}
} // namespace dromlith::test
