#include "HostStateRounds.h"

#include "EditorWindow.h"
#include "HostSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

namespace host
{
namespace
{
//==============================================================================
// A DAW loading a project while audio runs: the host's own thread saves and loads states and
// switches processing off and on again, while an audio thread processes and the plug-in's own
// message thread (until the editor first opens) runs the plug-in's timers.

/** One round: automate the drive, save, load one of the states, and every third round prepare
    again at another rate. */
void runStateRound (juce::AudioPluginInstance& plugin, const juce::Array<juce::MemoryBlock>& states,
                    int round, double rate, int block)
{
    if (auto* drive = findParameter (plugin, "driveKnob"))
        drive->setValueNotifyingHost ((float) (round % 10) / 10.0f);

    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);

    const auto& state = states.getReference (round % states.size());
    plugin.setStateInformation (state.getData(), (int) state.getSize());

    if (round % 3 == 2)
    {
        const double rates[] = { rate, 44100.0, 96000.0 };
        plugin.releaseResources();
        plugin.prepareToPlay (rates[(round / 3) % 3], block);
    }

    runMessageLoopFor (5);
}

//==============================================================================
// How long the state and set-up calls take when a DAW makes them from a worker thread, as hosts
// built on JUCE do: their getState, setState and prepareToPlay take the host's message-thread lock,
// which parks the host's UI thread for the call; once the plug-in's editor has been open, that UI
// thread is the plug-in's message thread as well.

/** Milliseconds of a set of calls of one kind. */
struct CallTimes
{
    std::vector<double> ms;

    juce::String summary() const
    {
        if (ms.empty())
            return "-";

        auto sorted = ms;
        std::sort (sorted.begin(), sorted.end());
        return juce::String (sorted.front(), 1) + " / " + juce::String (sorted[sorted.size() / 2], 1) + " / "
             + juce::String (sorted.back(), 1);
    }
};

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

/** rounds rounds on a worker thread while this (the UI) thread runs its message loop, kept busy
    for busyMs at a time when busyMs > 0. Prints one line per call kind. */
void timeOnePhase (juce::AudioPluginInstance& plugin, const juce::Array<juce::MemoryBlock>& states, const char* phase,
                   int rounds, double rate, int block, int busyMs)
{
    CallTimes lockWait, getState, setState, release, prepare;
    std::atomic<bool> done { false };

    std::thread worker ([&]
    {
        // Each call as the host makes it, the host's lock taken first so that its wait is told
        // apart from the call (the host's own calls take it again, at no cost).
        auto underHostLock = [&] (CallTimes& times, auto&& call)
        {
            const auto asked = std::chrono::steady_clock::now();
            const juce::MessageManagerLock hostLock;
            lockWait.ms.push_back (millisecondsSince (asked));
            const auto started = std::chrono::steady_clock::now();
            call();
            times.ms.push_back (millisecondsSince (started));
        };

        for (int round = 0; round < rounds; ++round)
        {
            underHostLock (getState, [&] { juce::MemoryBlock saved; plugin.getStateInformation (saved); });

            const auto& state = states.getReference (round % states.size());
            underHostLock (setState, [&] { plugin.setStateInformation (state.getData(), (int) state.getSize()); });

            // A JUCE host switches processing off without its lock.
            const auto started = std::chrono::steady_clock::now();
            plugin.releaseResources();
            release.ms.push_back (millisecondsSince (started));

            underHostLock (prepare, [&] { plugin.prepareToPlay (round % 2 == 0 ? 44100.0 : rate, block); });
        }

        done = true;
    });

    while (! done.load())
    {
        if (busyMs > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (busyMs)); // the UI thread at work

        juce::MessageManager::getInstance()->runDispatchLoopUntil (busyMs > 0 ? 30 : 5);
    }

    worker.join();
    runMessageLoopFor (100);

    std::cout << phase << ": host lock wait " << lockWait.summary() << " ms; getState " << getState.summary()
              << " ms; setState " << setState.summary() << " ms; releaseResources " << release.summary()
              << " ms; prepareToPlay " << prepare.summary() << " ms\n";
}

//==============================================================================
// A validating host's check that a state restores what the host reads of every parameter.

std::vector<juce::AudioProcessorParameter*> parametersButBypass (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> result;

    for (auto* p : plugin.getParameters())
        if (p != plugin.getBypassParameter() && p->getName (64) != "Bypass" && p->isAutomatable())
            result.push_back (p);

    return result;
}
} // namespace

int loadStatesWhileProcessing (juce::AudioPluginInstance& plugin, const Options& o, double rate, int channels)
{
    // States that differ in the latency (Ultra Mode) and in the model pair, so that the audio
    // thread switches and reports a new latency while the states come and go.
    juce::Array<juce::MemoryBlock> states;
    auto* ultra = findParameter (plugin, "ultraButton");
    auto* typeP1 = findParameter (plugin, "typeP1button");

    if (ultra == nullptr || typeP1 == nullptr)
        return fail ("the plug-in lacks ultraButton or typeP1button");

    for (const auto on : { false, true })
    {
        ultra->setValueNotifyingHost (on ? 1.0f : 0.0f);
        typeP1->setValueNotifyingHost (on ? 1.0f : 0.0f);
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        states.add (state);
    }

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (channels, o.block);
        juce::MidiBuffer midi;
        long n = 0;

        while (! stop.load())
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < o.block; ++i)
                    buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) (n * o.block + i)));

            plugin.processBlock (buffer, midi);
            blocks = ++n;
        }
    });

    int round = 0;
    const auto runRounds = [&]
    {
        for (const auto end = round + o.stateRounds; round < end; ++round)
            runStateRound (plugin, states, round, rate, o.block);
    };

    runRounds();
    std::cout << "rounds with the editor never opened: " << round << "\n";

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor == nullptr)
    {
        stop = true;
        audio.join();
        return fail ("the plug-in has no editor");
    }

    auto window = std::make_unique<EditorWindow> (*editor);
    runMessageLoopFor (300);
    runRounds();
    closeEditor (window, editor);
    std::cout << "rounds with the editor open: " << o.stateRounds << "\n";

    runMessageLoopFor (100);
    runRounds();
    std::cout << "rounds after the editor closed: " << o.stateRounds << "\n";

    stop = true;
    audio.join();
    plugin.prepareToPlay (rate, o.block);
    deliverPluginNotifications();

    std::cout << "blocks processed meanwhile: " << blocks.load() << "\n"
              << "latency: " << plugin.getLatencySamples() << "\n";
    std::cout.flush();
    return 0;
}

int timeStateCallsFromAWorker (juce::AudioPluginInstance& plugin, const Options& o, double rate)
{
    juce::Array<juce::MemoryBlock> states;
    auto* ultra = findParameter (plugin, "ultraButton");

    if (ultra == nullptr)
        return fail ("the plug-in lacks ultraButton");

    for (const auto on : { false, true })
    {
        ultra->setValueNotifyingHost (on ? 1.0f : 0.0f);
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        states.add (state);
    }

    constexpr int busyMs = 700;
    timeOnePhase (plugin, states, "editor never opened", o.stateCallTimes, rate, o.block, 0);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor == nullptr)
        return fail ("the plug-in has no editor");

    auto window = std::make_unique<EditorWindow> (*editor);
    runMessageLoopFor (300);
    timeOnePhase (plugin, states, "editor open", o.stateCallTimes, rate, o.block, 0);
    timeOnePhase (plugin, states, "editor open, UI thread busy", o.stateCallTimes, rate, o.block, busyMs);
    closeEditor (window, editor);
    runMessageLoopFor (100);
    timeOnePhase (plugin, states, "editor closed", o.stateCallTimes, rate, o.block, 0);
    timeOnePhase (plugin, states, "editor closed, UI thread busy", o.stateCallTimes, rate, o.block, busyMs);
    std::cout.flush();
    return 0;
}

int checkStateRestoration (juce::AudioPluginInstance& plugin, int seed)
{
    juce::Random random (seed);
    const auto params = parametersButBypass (plugin);
    int mismatches = 0;

    auto setRandomValues = [&]
    {
        for (auto* p : params)
            p->setValue (random.nextFloat());

        runMessageLoopFor (300); // the plug-in takes them and answers, as between a host's steps
    };

    auto compare = [&] (juce::AudioProcessorParameter* p, float expected, const char* step)
    {
        const auto actual = p->getValue();

        if (std::abs (actual - expected) > 0.1f)
        {
            ++mismatches;
            std::cout << step << ": " << p->getName (64) << " not restored: expected " << expected << ", got "
                      << actual << "\n";
        }
    };

    // All at once: random values, save, other values, restore.
    setRandomValues();
    std::vector<float> before;

    for (auto* p : params)
        before.push_back (p->getValue());

    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    setRandomValues();
    plugin.setStateInformation (saved.getData(), (int) saved.getSize());
    runMessageLoopFor (100);

    for (size_t i = 0; i < params.size(); ++i)
        compare (params[i], before[i], "all parameters");

    // One at a time, from the state just restored.
    for (auto* p : params)
    {
        const auto original = p->getValue();
        p->setValue (random.nextFloat());
        plugin.setStateInformation (saved.getData(), (int) saved.getSize());
        compare (p, original, "one parameter");
    }

    juce::MemoryBlock again;
    plugin.getStateInformation (again);

    if (again != saved)
    {
        ++mismatches;
        std::cout << "the state saved after the restore differs from the one restored\n";
    }

    std::cout << "restoration check, seed " << seed << ": " << (mismatches == 0 ? "passed" : "failed") << "\n";
    std::cout.flush();
    return mismatches == 0 ? 0 : 2;
}
} // namespace host
