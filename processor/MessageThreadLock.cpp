/*
 * Takes the framework's message-manager lock from a thread other than the message thread. A
 * watchdog thread aborts the attempt after maxWaitMs, so tryEnter returns false rather than
 * waiting forever, and locked records the outcome.
 */
#include "MessageThreadLock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

MessageThreadLock::MessageThreadLock()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->isThisTheMessageThread()
        || messageManager->currentThreadHasLockedMessageManager())
    {
        locked = true;
        return;
    }

    // The framework's lock waits for ever; a watchdog ends the wait after maxWaitMs.
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;

    std::thread watchdog ([&]
    {
        std::unique_lock<std::mutex> guard (mutex);

        if (! answered.wait_for (guard, std::chrono::milliseconds (maxWaitMs), [&] { return done; }))
            lock.abort();
    });

    locked = lock.tryEnter();

    {
        // done is set under the mutex before the notify. This way the watchdog's predicate sees it
        // and does not abort a lock that is already held.
        const std::lock_guard<std::mutex> guard (mutex);
        done = true;
    }

    answered.notify_one();
    watchdog.join();
}
