#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/** The borderless desktop window that holds a styled dialog. It owns its content, takes the
    content's size and draws nothing itself. Message thread only.
*/
class CustomDialogWindow : public juce::Component
{
public:
    /** Takes ownership of content (may be null) and its size. */
    explicit CustomDialogWindow (juce::Component* content);
    ~CustomDialogWindow() override;

    juce::Component* getContent() const noexcept { return content.get(); }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

private:
    std::unique_ptr<juce::Component> content;
    juce::ComponentDragger dragger;
    bool isDragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomDialogWindow)
};
