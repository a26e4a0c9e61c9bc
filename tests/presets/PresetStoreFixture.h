#pragma once

// A preset store on a temporary folder of the test, for the preset tests.
#include "common/TestHelpers.h"

#include "processor/GuipluginAudioProcessor.h"
#include "processor/ProcessorPresetManager.h"

#include <gtest/gtest.h>

namespace dromlith::test
{
/** A processor whose preset store lives in a fresh temporary folder, without "Default" and with
    no current preset name. */
class PresetStoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = temp.get().getChildFile ("Presets");
        manager = std::make_unique<ProcessorPresetManager> (processor, processor.getValueTreeState(), root, ext);
        root.getChildFile ("Default" + ext).deleteFile();
        processor.getValueTreeState().state.setProperty (manager->currentPresetId, "", nullptr);
    }

    juce::String currentName()
    {
        return processor.getValueTreeState().state.getProperty (manager->currentPresetId).toString();
    }

    void setDrive (float plain)
    {
        auto* p = processor.getValueTreeState().getParameter ("driveKnob");
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    const juce::String ext { ".rcp" };
    ScopedTempFolder temp;
    GuipluginAudioProcessor processor;
    juce::File root;
    std::unique_ptr<ProcessorPresetManager> manager;
};
} // namespace dromlith::test
