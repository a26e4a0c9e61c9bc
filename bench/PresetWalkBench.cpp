// Cost of the preset bar's actions (recursive list, categories, next, previous, find, the current
// file and index after a host's restore, the combo box's listing) on a preset folder whose seven
// categories all link to each other, also with a link to "/" beside them, against the same actions
// on the same presets without links, interleaved in every iteration so that both see the same
// machine load. Each real folder is walked once, so the linked folder should cost about what the
// plain one does; through "/" the walk's own limits bound the cost. CPU time of the thread.
#include "ThreadCpuTime.h"

#include "presets/PresetLibrary.h"
#include "processor/GuipluginAudioProcessor.h"
#include "processor/PresetBox.h"
#include "processor/ProcessorPresetManager.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace
{
const juce::String ext (".rcp");

/** A preset store of its own with the presets r, C1/p1 ... C7/p7 and Linked/outside; with links,
    every category holds a link to each other one and "Linked" is a link to a folder elsewhere. */
struct Store
{
    Store (const juce::File& folder, bool linked, bool linkToRoot)
        : base (folder), root (folder.getChildFile ("Presets")), manager (processor, processor.getValueTreeState(), root, ext)
    {
        root.getChildFile ("Default" + ext).deleteFile();

        for (auto* path : { "r", "C1/p1", "C2/p2", "C3/p3", "C4/p4", "C5/p5", "C6/p6", "C7/p7" })
            save (root.getChildFile (juce::String (path) + ext));

        const auto elsewhere = linked ? base.getChildFile ("Elsewhere") : root.getChildFile ("Linked");
        save (elsewhere.getChildFile ("outside" + ext));

        if (linked)
        {
            for (int i = 1; i <= 7; ++i)
                for (int j = 1; j <= 7; ++j)
                    if (i != j)
                        link ("../C" + juce::String (j), root.getChildFile ("C" + juce::String (i) + "/L" + juce::String (j)));

            link (elsewhere.getFullPathName(), root.getChildFile ("Linked"));
        }

        if (linkToRoot)
            link ("/", root.getChildFile ("Everything"));
    }

    ~Store() { base.deleteRecursively (false); }

    void save (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        manager.savePreset (file);
    }

    static void link (const juce::String& target, const juce::File& at)
    {
        if (symlink (target.toRawUTF8(), at.getFullPathName().toRawUTF8()) != 0)
            throw std::runtime_error ("cannot link " + at.getFullPathName().toStdString());
    }

    /** The preset state a host's restore leaves: a name, no file. */
    void restoreName (const juce::String& name)
    {
        manager.forgetPresetFiles();
        processor.getValueTreeState().state.setProperty (manager.currentPresetId, name, nullptr);
    }

    juce::File base, root;
    GuipluginAudioProcessor processor;
    ProcessorPresetManager manager;
};

struct Action
{
    const char* name;
    const char* restoredName; // the preset name the state names before the action
    std::function<void (ProcessorPresetManager&)> run;
};

const std::vector<Action>& actions()
{
    static const std::vector<Action> list {
        { "recursive list", "p3", [] (ProcessorPresetManager& m)
          {
              std::vector<juce::File> files;
              PresetLibrary::collectPresetFiles (m.presetDirectory, ext, files);
              benchmark::DoNotOptimize (files.data());
          } },
        { "categories", "p3", [] (ProcessorPresetManager& m) { benchmark::DoNotOptimize (PresetLibrary::scanCategories (m.presetDirectory, ext, "p3")); } },
        { "next", "p3", [] (ProcessorPresetManager& m) { PresetLibrary::loadNextPreset (m); } },
        { "previous", "p3", [] (ProcessorPresetManager& m) { PresetLibrary::loadPreviousPreset (m); } },
        { "find", "p3", [] (ProcessorPresetManager& m) { benchmark::DoNotOptimize (PresetLibrary::findPresetFile (m.presetDirectory, "missing", ext)); } },
        { "current file after a restore", "p3", [] (ProcessorPresetManager& m) { benchmark::DoNotOptimize (PresetLibrary::getCurrentPresetFile (m)); } },
        { "no current file after a restore", "missing", [] (ProcessorPresetManager& m) { benchmark::DoNotOptimize (PresetLibrary::getCurrentPresetIndex (m)); } },
        { "combo box", "p3", [] (ProcessorPresetManager& m) { PresetBox box (m); } },
    };
    return list;
}

double cpuSecondsOf (const Action& action, Store& store)
{
    store.restoreName (action.restoredName);
    const auto start = threadCpuSeconds();
    action.run (store.manager);
    return threadCpuSeconds() - start;
}

// range(0): index of the action; range(1): 1 with the link to "/" as well. The reported time is
// the linked folder's.
void presetActionOnLinkedFolders (benchmark::State& state)
{
    const auto& action = actions()[(size_t) state.range (0)];
    state.SetLabel (action.name);

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    Store linked (home.getChildFile ("walk-bench-linked"), true, state.range (1) != 0);
    Store plain (home.getChildFile ("walk-bench-plain"), false, false);
    double linkedSeconds = 0.0, plainSeconds = 0.0;

    for (auto _ : state)
    {
        const auto linkedTime = cpuSecondsOf (action, linked);
        plainSeconds += cpuSecondsOf (action, plain);
        linkedSeconds += linkedTime;
        state.SetIterationTime (linkedTime);
    }

    const auto iterations = (double) state.iterations();
    state.counters["linked_cpu_ms"] = 1000.0 * linkedSeconds / iterations;
    state.counters["plain_cpu_ms"] = 1000.0 * plainSeconds / iterations;
    state.counters["linked_over_plain"] = linkedSeconds / plainSeconds;
}

void allActions (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "action", "root" });

    for (int root : { 0, 1 })
        for (int i = 0; i < (int) actions().size(); ++i)
            b->Args ({ i, root });
}
} // namespace

BENCHMARK (presetActionOnLinkedFolders)->Apply (allActions)->UseManualTime()->Unit (benchmark::kMillisecond);
