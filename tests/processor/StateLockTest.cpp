// A host calls state and set-up functions on a thread of its own while the plug-in's message
// thread runs its timers and the preset bar (on Linux, until an editor opens, the framework's own
// thread; afterwards the host's UI thread). The calls must keep apart from that work without ever
// waiting for the message thread itself, which a host may hold while it waits for the call.
#include "ChainTestHelpers.h"
#include "processor/ProcessorPresetManager.h"
#include "presets/PresetLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace dromlith::test;

namespace
{
double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

// Each host call waits while the plug-in's own work holds the state lock, and goes on as soon as
// that work is done.
TEST (StateLock, HostCallsWaitForThePluginsOwnWorkOnTheState)
{
    auto p = makeProcessor (48000.0, 256);
    juce::MemoryBlock state;
    p->getStateInformation (state);

    const std::function<void()> calls[] = {
        [&] { juce::MemoryBlock saved; p->getStateInformation (saved); },
        [&] { p->setStateInformation (state.getData(), (int) state.getSize()); },
        [&] { p->releaseResources(); },
        [&] { p->prepareToPlay (44100.0, 256); },
    };

    for (size_t i = 0; i < std::size (calls); ++i)
    {
        std::future<void> call;
        {
            const juce::ScopedLock heldByTheMessageThread (p->getStateLock());
            call = std::async (std::launch::async, calls[i]);
            EXPECT_EQ (call.wait_for (std::chrono::milliseconds (100)), std::future_status::timeout) << "call " << i;
        }
        EXPECT_EQ (call.wait_for (std::chrono::seconds (20)), std::future_status::ready) << "call " << i;
    }
}

// A host that holds its message thread while it waits for the call (a framework host does, and
// once an editor has been open that thread is the plug-in's message thread too) gets each call
// done at once: nothing waits for the message thread. The old lock waited 500 ms per call here.
TEST (StateLock, HostCallsNeverWaitForTheMessageThread)
{
    auto p = makeProcessor (48000.0, 256);
    setParameter (*p, ParameterIds::driveKnob, 0.7f);
    juce::MemoryBlock state;
    p->getStateInformation (state);
    setParameter (*p, ParameterIds::driveKnob, 0.2f);

    double setStateMs = 0.0, releaseMs = 0.0, getStateMs = 0.0;
    auto call = std::async (std::launch::async, [&]
    {
        auto started = std::chrono::steady_clock::now();
        p->setStateInformation (state.getData(), (int) state.getSize());
        setStateMs = millisecondsSince (started);

        started = std::chrono::steady_clock::now();
        p->releaseResources();
        releaseMs = millisecondsSince (started);

        started = std::chrono::steady_clock::now();
        juce::MemoryBlock saved;
        p->getStateInformation (saved);
        getStateMs = millisecondsSince (started);

        p->prepareToPlay (44100.0, 256);
    });

    // The message thread blocks here, as a host's would.
    ASSERT_EQ (call.wait_for (std::chrono::seconds (20)), std::future_status::ready);
    // Far from the 500 ms each of these took when they waited for the message thread.
    EXPECT_LT (setStateMs, 250.0);
    EXPECT_LT (releaseMs, 250.0);
    EXPECT_LT (getStateMs, 250.0);
    EXPECT_FLOAT_EQ (p->getValueTreeState().getRawParameterValue (ParameterIds::driveKnob)->load(), 0.7f);
}

// A host reads the latency on its own thread between switching processing off and on again. A
// latency the audio thread published just before is reported by releaseResources itself, so the
// message thread's timer has nothing left to write while the host reads.
TEST (StateLock, ReleaseReportsThePublishedLatency)
{
    auto p = makeProcessor (44100.0, 512);
    ASSERT_EQ (p->getLatencySamples(), 1);

    for (const auto& [ultra, expected] : { std::pair { 1.0f, 49 }, std::pair { 0.0f, 1 } })
    {
        setParameter (*p, ParameterIds::ultraButton, ultra);
        // The new latency is published at the switch's swap, within the sequence's ten blocks;
        // the timer has not run.
        for (int block = 0; block < 10; ++block)
        {
            auto b = sineBlock (2, 512, 44100.0, 440.0, 0.5f);
            process (*p, b);
        }

        std::thread host ([&] { p->releaseResources(); });
        host.join();
        EXPECT_EQ (p->getLatencySamples(), expected);
        prepare (*p, 44100.0, 512);
    }
}

// The preset bar's reads of the preset name hold the state lock: a host replacing the state on
// its own thread never meets them half way (ThreadSanitizer would report it).
TEST (StateLock, PresetNameReadsKeepApartFromAHostsStateLoads)
{
    auto p = makeProcessor (48000.0, 256);
    juce::MemoryBlock states[2];

    for (int i = 0; i < 2; ++i)
    {
        p->getValueTreeState().state.setProperty ("Current_Selected_Preset", i == 0 ? "First" : "Second", nullptr);
        p->getStateInformation (states[i]);
    }

    std::atomic<bool> done { false };
    std::thread host ([&]
    {
        for (int round = 0; round < 200; ++round)
            p->setStateInformation (states[round % 2].getData(), (int) states[round % 2].getSize());
        done = true;
    });

    int reads = 0;
    while (! done.load())
    {
        const auto name = PresetLibrary::getDisplayName (*p->getPresetManager());
        EXPECT_TRUE (name == "First" || name == "Second") << name;
        ++reads;
    }

    host.join();
    EXPECT_GT (reads, 0);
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
