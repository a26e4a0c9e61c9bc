#include "GuipluginAudioProcessorEditor.h"

#include "processor/GuipluginAudioProcessor.h"

GuipluginAudioProcessorEditor::GuipluginAudioProcessorEditor (GuipluginAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    setSize (892, 359);
}

GuipluginAudioProcessorEditor::~GuipluginAudioProcessorEditor()
{
    audioProcessor.onEditorClosed();
}

void GuipluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1b1a18));
}
