// A host calls state and set-up functions on a thread of its own while the plug-in's message
// thread runs its timers (on Linux, until an editor opens, the framework's own thread): the calls
// must hold the message thread, and must not wait for ever when the host holds it itself.
#include "ChainTestHelpers.h"
#include "processor/MessageThreadLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace dromlith::test;

namespace
{
/** Counts its ticks on the message thread. */
struct TickCounter : juce::Timer
{
    TickCounter() { startTimer (1); }
    ~TickCounter() override { stopTimer(); }
    void timerCallback() override { ++ticks; }
    std::atomic<int> ticks { 0 };
};

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST (MessageThreadLock, HoldsTheMessageThreadOnlyFromAnotherThread)
{
    {
        const MessageThreadLock onMessageThread;
        EXPECT_TRUE (onMessageThread.isLocked());
    }

    TickCounter counter;
    std::atomic<bool> done { false }, tickedWhileHeld { false }, locked { false };

    std::thread host ([&]
    {
        {
            const MessageThreadLock lock;
            locked = lock.isLocked();
            const auto before = counter.ticks.load();
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            tickedWhileHeld = counter.ticks.load() != before;
        }
        done = true;
    });

    while (! done.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    host.join();
    EXPECT_TRUE (locked.load());
    EXPECT_FALSE (tickedWhileHeld.load());
}

// A host that waits for its call without running its message loop (ours, once an editor has been
// open) gets the call done without the lock after a short wait, instead of a deadlock.
TEST (MessageThreadLock, GivesUpWhenTheMessageThreadWaitsForTheCaller)
{
    auto p = makeProcessor (48000.0, 256);
    setParameter (*p, ParameterIds::driveKnob, 0.7f);
    juce::MemoryBlock state;
    p->getStateInformation (state);
    setParameter (*p, ParameterIds::driveKnob, 0.2f);

    const auto started = std::chrono::steady_clock::now();
    auto call = std::async (std::launch::async, [&]
    {
        p->setStateInformation (state.getData(), (int) state.getSize());
        p->releaseResources();
        p->prepareToPlay (44100.0, 256);
    });

    // The message thread blocks here, as a host's would.
    ASSERT_EQ (call.wait_for (std::chrono::seconds (20)), std::future_status::ready);
    EXPECT_LT (millisecondsSince (started), 3 * MessageThreadLock::maxWaitMs + 5000.0);
    EXPECT_FLOAT_EQ (p->getValueTreeState().getRawParameterValue (ParameterIds::driveKnob)->load(), 0.7f);
}

// The host's thread saves and loads states and prepares again while the message thread moves
// parameters (whose values the tree state's timer writes into the state tree) and reports latency
// changes. Under ThreadSanitizer (see the README's developer notes) this must report nothing.
TEST (ConcurrentUse, HostThreadStateAndSetUpCallsWhileTheMessageThreadRunsTimers)
{
    auto p = makeProcessor (48000.0, 256);
    juce::MemoryBlock states[2];

    for (int i = 0; i < 2; ++i)
    {
        setParameter (*p, ParameterIds::ultraButton, (float) i);
        setParameter (*p, ParameterIds::typeP1button, (float) i);
        p->getStateInformation (states[i]);
    }

    std::atomic<bool> done { false };
    std::atomic<int> rounds { 0 };

    std::thread host ([&]
    {
        for (int round = 0; round < 60; ++round)
        {
            juce::MemoryBlock saved;
            p->getStateInformation (saved);
            const auto& state = states[round % 2];
            p->setStateInformation (state.getData(), (int) state.getSize());

            if (round % 3 == 2)
            {
                p->releaseResources();
                p->prepareToPlay (round % 2 == 0 ? 44100.0 : 96000.0, 256);
            }

            ++rounds;
        }
        done = true;
    });

    for (int k = 0; ! done.load(); ++k)
    {
        setParameter (*p, ParameterIds::driveKnob, 0.01f * (float) (k % 100));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    host.join();
    EXPECT_EQ (rounds.load(), 60);
}
