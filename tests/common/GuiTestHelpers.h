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

/** Feeds one mouse state (position local to target, buttons in mods) to target's window, the way
    the windowing system would: the framework dispatches it to whatever component lies there. */
inline void injectMouse (juce::Component& target, juce::Point<int> localPos, juce::ModifierKeys mods)
{
    auto* peer = target.getPeer();
    jassert (peer != nullptr);
    const auto peerPos = peer->getComponent().getLocalPoint (&target, localPos.toFloat());
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peerPos, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}

/** Feeds one mouse state at a point on screen to target's window (for drags that move the window).
    The real pointer is moved there too, since the framework reads the live position while dragging. */
inline void injectMouseAtScreen (juce::Component& target, juce::Point<int> screenPos, juce::ModifierKeys mods)
{
    juce::Desktop::setMousePosition (screenPos);
    auto* peer = target.getPeer();
    jassert (peer != nullptr);
    const auto peerPos = peer->getComponent().getLocalPoint (nullptr, screenPos.toFloat());
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peerPos, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };

/** Press and release of the left button at localPos of target, through its window. */
inline void injectClick (juce::Component& target, juce::Point<int> localPos)
{
    injectMouse (target, localPos, {});
    injectMouse (target, localPos, leftButton);
    injectMouse (target, localPos, {});
}

/** A key press through the window of target, delivered to its focused component. */
inline bool injectKey (juce::Component& target, const juce::KeyPress& key)
{
    auto* peer = target.getPeer();
    jassert (peer != nullptr);
    return peer->handleKeyPress (key);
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
