// The open editor when a host sends a non-finite normalised value: the framework passes the
// request on to the editor's attachments even though the parameter refuses it. The controls keep
// showing the values in effect, and the message thread stays free.
#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace dromlith::test;

namespace
{
void collectControls (juce::Component& parent, std::vector<juce::Slider*>& sliders, std::vector<juce::Button*>& buttons)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
            sliders.push_back (slider);
        if (auto* button = dynamic_cast<juce::Button*> (child))
            buttons.push_back (button);
        collectControls (*child, sliders, buttons);
    }
}
} // namespace

TEST (NonFiniteRequestEditor, ControlsKeepTheValuesInEffectAndTheMessageThreadStaysFree)
{
    presetFolder().deleteRecursively();
    GuipluginAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    runMessageLoopFor (50);

    std::vector<float> before;
    for (auto* param : processor.getParameters())
        before.push_back (param->getValue());

    // As the VST3 wrapper applies a host's value: set it, then tell every listener.
    for (auto* param : processor.getParameters())
        param->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

    // A control that took NaN would keep re-triggering itself here and never return.
    runMessageLoopFor (300);

    for (int i = 0; i < processor.getParameters().size(); ++i)
        EXPECT_EQ (processor.getParameters()[i]->getValue(), before[(size_t) i]) << i;

    std::vector<juce::Slider*> sliders;
    std::vector<juce::Button*> buttons;
    collectControls (*editor, sliders, buttons);
    ASSERT_FALSE (sliders.empty());

    for (auto* slider : sliders)
        EXPECT_TRUE (std::isfinite (slider->getValue())) << slider->getName();

    const auto* typeT = processor.getValueTreeState().getRawParameterValue ("typeTbutton");
    EXPECT_EQ (typeT->load(), 1.0f); // a toggle's attachment must not have turned it off

    editor.reset();
    runMessageLoopFor (10);
}
