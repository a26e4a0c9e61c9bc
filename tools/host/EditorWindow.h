// The plug-in's editor in a window of our own, as a DAW shows it. On Linux the plug-in's view is
// a separate X window embedded into ours, so pictures are taken from the X server.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace host
{
/** A plain top-level window holding the plug-in's editor; closing is left to the caller. */
class EditorWindow : public juce::DocumentWindow
{
public:
    /** Shows the editor (not owned) at its own size; message thread only. */
    explicit EditorWindow (juce::AudioProcessorEditor& editor);
    ~EditorWindow() override;

    void closeButtonPressed() override {}
};

/** Closes the window first and lets the calls it posted run before the editor goes: JUCE 7.0.5's
    X embedding posts a call holding a plain pointer to the embedded view on some X events, which
    would otherwise run after the view is deleted. Leaves both null; message thread only. */
void closeEditor (std::unique_ptr<EditorWindow>& window, std::unique_ptr<juce::AudioProcessorEditor>& editor);
} // namespace host
