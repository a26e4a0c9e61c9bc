// Cost of showing the editor: the first editor built in the process (never shown; run it first,
// alone, for a fresh process); the background's reduction to the default size alone; opening it at
// the default size and painting it once (with the decoded images dropped from the image cache
// first, as at the first opening in a session, and with them still cached, as at a reopening); a
// second instance's editor opened and painted while the first one shows the whole skin; an editor
// built and destroyed without being shown (hosts do this to learn whether there is an editor), cold
// and warm; the first opening until the whole skin is drawn, with the part that blocks the message
// thread as a counter; the decoder deleted while it decodes (with the editor it served); and one
// paint per step of a resize drag (a new width every iteration, children included). "uiCpuMs" is
// the CPU time the message thread (the host's UI thread) spent per iteration, which a loaded
// machine does not blur. Run under an X display (tools/private-display.sh).
#include "editor/GuipluginAudioProcessorEditor.h"
#include "editor/ReducedImageCache.h"
#include "processor/GuipluginAudioProcessor.h"

#include "editor/SkinImageDecoder.h"
#include "ThreadCpuTime.h"

#include <BinaryData.h>
#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

namespace
{
// The editor stores its size; keep that inside the private HOME that the entry point made.
void useSettingsInsideHome()
{
    if (std::getenv ("DROMLITH3_SETTINGS_DIR") == nullptr)
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("bench-settings");
        folder.createDirectory();
        setenv ("DROMLITH3_SETTINGS_DIR", folder.getFullPathName().toRawUTF8(), 1);
    }
}

// CPU time of the calling thread in milliseconds.
double threadCpuMs() { return 1000.0 * threadCpuSeconds(); }

juce::Image paintWhole (juce::Component& editor)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}

// Lets decodes still running from an earlier case end, and empties the image cache.
void startCold()
{
    if (auto* decoder = SkinImageDecoder::getInstanceIfExists())
        decoder->finishPendingDecodes();

    juce::ImageCache::releaseUnusedImages();
}

// startCold outside the measured time.
void startColdUntimed (benchmark::State& state)
{
    state.PauseTiming();
    startCold();
    state.ResumeTiming();
}

// Runs the message loop (as a host's would run) until the whole skin has arrived.
void runUntilSkinIsComplete (GuipluginAudioProcessorEditor& editor)
{
    while (! editor.isSkinComplete())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

// Each iteration builds an editor on processor at the default size and paints it once.
void timeOpenings (benchmark::State& state, GuipluginAudioProcessor& processor, bool dropCachedImages)
{
    double cpuMs = 0.0;

    for (auto _ : state)
    {
        if (dropCachedImages)
            startColdUntimed (state);

        const auto cpuStart = threadCpuMs();
        auto editor = std::make_unique<GuipluginAudioProcessorEditor> (processor);
        editor->setSize (892, 359);
        benchmark::DoNotOptimize (paintWhole (*editor));
        cpuMs += threadCpuMs() - cpuStart;

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }

    state.counters["uiCpuMs"] = cpuMs / (double) state.iterations();
}

void openAndPaint (benchmark::State& state, bool dropCachedImages)
{
    useSettingsInsideHome();
    GuipluginAudioProcessor processor;

    if (! dropCachedImages)
    {
        // A reopening: one opening before has brought the whole skin into the cache.
        GuipluginAudioProcessorEditor first (processor);
        paintWhole (first);
        runUntilSkinIsComplete (first);
    }

    timeOpenings (state, processor, dropCachedImages);
}

void BM_EditorOpenAndFirstPaint (benchmark::State& state) { openAndPaint (state, true); }
void BM_EditorReopenAndFirstPaint (benchmark::State& state) { openAndPaint (state, false); }

// Built and destroyed on the message thread, never shown: the whole time is the host's.
void builtNeverShown (benchmark::State& state, bool dropCachedImages)
{
    useSettingsInsideHome();
    GuipluginAudioProcessor processor;
    { GuipluginAudioProcessorEditor warmUp (processor); }

    for (auto _ : state)
    {
        if (dropCachedImages)
            startColdUntimed (state);

        auto editor = std::make_unique<GuipluginAudioProcessorEditor> (processor);
        editor.reset();
    }
}

// A second instance's editor opened and painted while the first instance's shows the whole skin.
void BM_EditorSecondInstanceOpenAndFirstPaint (benchmark::State& state)
{
    useSettingsInsideHome();
    GuipluginAudioProcessor firstProcessor, secondProcessor;
    startCold();
    GuipluginAudioProcessorEditor first (firstProcessor);
    first.setSize (892, 359);
    paintWhole (first);
    runUntilSkinIsComplete (first);
    timeOpenings (state, secondProcessor, false);
}

// The first editor built in this process, never shown: once, and only meaningful as the first
// benchmark of a fresh process (--benchmark_filter=BM_EditorFirstBuiltInProcess).
void BM_EditorFirstBuiltInProcess (benchmark::State& state)
{
    useSettingsInsideHome();
    GuipluginAudioProcessor processor;
    double cpuMs = 0.0;

    for (auto _ : state)
    {
        const auto cpuStart = threadCpuMs();
        auto editor = std::make_unique<GuipluginAudioProcessorEditor> (processor);
        editor.reset();
        cpuMs += threadCpuMs() - cpuStart;
    }

    state.counters["uiCpuMs"] = cpuMs / (double) state.iterations();
}

void BM_EditorBuiltNeverShownCold (benchmark::State& state) { builtNeverShown (state, true); }
void BM_EditorBuiltNeverShownWarm (benchmark::State& state) { builtNeverShown (state, false); }

// The first opening (cache empty) until every image of the skin is drawn; "blockedMs" is the part
// spent in the constructor and the first paint, which holds the message thread in one go.
void BM_EditorFirstOpenUntilWholeSkinDrawn (benchmark::State& state)
{
    useSettingsInsideHome();
    GuipluginAudioProcessor processor;
    double blockedMs = 0.0, cpuMs = 0.0;

    for (auto _ : state)
    {
        startColdUntimed (state);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto cpuStart = threadCpuMs();
        auto editor = std::make_unique<GuipluginAudioProcessorEditor> (processor);
        editor->setSize (892, 359);
        benchmark::DoNotOptimize (paintWhole (*editor));
        blockedMs += juce::Time::getMillisecondCounterHiRes() - start;

        runUntilSkinIsComplete (*editor);
        benchmark::DoNotOptimize (paintWhole (*editor));
        cpuMs += threadCpuMs() - cpuStart;

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }

    state.counters["blockedMs"] = blockedMs / (double) state.iterations();
    state.counters["uiCpuMs"] = cpuMs / (double) state.iterations(); // until the whole skin is drawn
}

// The decoder deleted (as at the framework's shutdown, when the last instance goes) while the
// largest strips are being decoded: the time the host's UI thread waits for it.
void BM_DecoderDeletedWhileDecoding (benchmark::State& state)
{
    useSettingsInsideHome();
    GuipluginAudioProcessor processor;

    for (auto _ : state)
    {
        state.PauseTiming();
        startCold();
        GuipluginAudioProcessorEditor editor (processor);
        editor.setSize (892, 359);
        paintWhole (editor);

        while (SkinImageDecoder::getInstance().getNumDecodesUnderWay() < 2)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        state.ResumeTiming();
        delete SkinImageDecoder::getInstanceIfExists();
    }
}

void BM_EditorResizeDragPaint (benchmark::State& state)
{
    useSettingsInsideHome();
    GuipluginAudioProcessor processor;
    GuipluginAudioProcessorEditor editor (processor);
    editor.setSize (892, 359);
    paintWhole (editor);

    int step = 0;

    for (auto _ : state)
    {
        // A drag from 892 up to 1292 px wide and back, 4 px per event, height kept in proportion.
        const auto phase = step++ % 200;
        const auto width = 892 + 4 * (phase < 100 ? phase : 200 - phase);
        editor.setSize (width, (int) ((double) width * 1028.0 / 2551.0));
        benchmark::DoNotOptimize (paintWhole (editor));
    }
}

// The part of a size change that is ours: the background reduced to the default window.
void BM_BackgroundReduction (benchmark::State& state)
{
    const auto background = juce::ImageCache::getFromMemory (BinaryData::Base_IMAGE_png, BinaryData::Base_IMAGE_pngSize);

    for (auto _ : state)
        benchmark::DoNotOptimize (ReducedImageCache::reduce (background, background.getBounds(),
                                                             892.0 / 2551.0, 359.0 / 1028.0, {}));
}
} // namespace

BENCHMARK (BM_EditorFirstBuiltInProcess)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (BM_BackgroundReduction)->Unit (benchmark::kMillisecond)->Iterations (50);
BENCHMARK (BM_EditorOpenAndFirstPaint)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (BM_EditorReopenAndFirstPaint)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_EditorSecondInstanceOpenAndFirstPaint)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_EditorBuiltNeverShownCold)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (BM_EditorBuiltNeverShownWarm)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_EditorFirstOpenUntilWholeSkinDrawn)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (BM_DecoderDeletedWhileDecoding)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (BM_EditorResizeDragPaint)->Unit (benchmark::kMillisecond)->Iterations (100);
