#pragma once

// Small shared helpers for the in-process tests.
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace dromlith::test
{
/** A fresh, empty folder under the test run's private HOME; removed when the object dies. */
class ScopedTempFolder
{
public:
    ScopedTempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("tmp")
                      .getNonexistentChildFile ("dromlith-test", "", false))
    {
        folder.createDirectory(); // createDirectory makes the missing parents too
    }

    ~ScopedTempFolder() { folder.deleteRecursively(); }

    const juce::File& get() const noexcept { return folder; }

private:
    juce::File folder;
};

/** Runs the message loop until the condition holds or the time runs out; returns the condition. */
inline bool runMessageLoopUntil (std::function<bool()> condition, int timeoutMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

/** Runs the message loop for the given time. */
inline void runMessageLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** The preset folder that the processor uses for the test run's HOME. */
inline juce::File presetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Brenvik/Presets/Dromlith3");
}
} // namespace dromlith::test
