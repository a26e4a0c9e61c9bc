#include "EditorWindow.h"

#include "HostSupport.h"

namespace host
{
EditorWindow::EditorWindow (juce::AudioProcessorEditor& editor)
    : juce::DocumentWindow ("Dromlith3", juce::Colours::black, 0, false)
{
    // Sized to the view before the window exists, so that the window manager never hands the
    // view a size of its own (which the plug-in would take, and remember).
    setUsingNativeTitleBar (true);
    setContentNonOwned (&editor, true);
    setTopLeftPosition (40, 40);
    addToDesktop (getDesktopWindowStyleFlags());
    setVisible (true);
}

EditorWindow::~EditorWindow() { clearContentComponent(); }

void closeEditor (std::unique_ptr<EditorWindow>& window, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    window.reset();
    runMessageLoopFor (20);
    editor.reset();
}
} // namespace host
