#pragma once

#include <juce_events/juce_events.h>

/** Holds the plug-in's message thread still for its lifetime, so that a host's call made on
    another thread never overlaps the timers and messages of the message thread (the parameter
    tree's flush into the state tree, our latency report). On Linux the framework runs those on a
    thread of its own until a host attaches its run loop, while hosts call from their own threads.

    Does nothing on the message thread, or on a thread that already holds it. Waits at most
    maxWaitMs: a message thread that does not answer by then is stuck behind the caller's host (a
    host that holds its own message thread, which is also ours once an editor has been open, while
    it waits for this call), so it runs none of our code, and going on without the lock is what
    avoids a deadlock.

    Any thread but the audio thread; blocks; not real-time safe.
*/
class MessageThreadLock
{
public:
    static constexpr int maxWaitMs = 500;

    MessageThreadLock();

    /** True when the message thread is held, or this is the message thread. */
    bool isLocked() const noexcept { return locked; }

private:
    juce::MessageManager::Lock lock;
    bool locked = false;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadLock)
};
