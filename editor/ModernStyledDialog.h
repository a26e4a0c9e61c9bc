#pragma once

#include "DialogIconComponent.h"
#include "DialogOptions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/** The content of a styled modal dialog: a dark body with a header band, a centred title, a close
    box, an optional round icon, message and single-line text field, and one or two text buttons.
    A click on a button stores the answer and ends the modal state of the enclosing
    CustomDialogWindow. Message thread only.
*/
class ModernStyledDialog : public juce::Component,
                           public juce::Button::Listener
{
public:
    //==============================================================================
    /** The close box: a thin grey cross, lighter under the mouse, with no background. */
    class CloseButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        CloseButtonLookAndFeel() = default;
        ~CloseButtonLookAndFeel() override = default;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& button,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    /** The text buttons: an outlined rounded box whose fill lights up under the mouse and when pressed. */
    class ModernButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        ModernButtonLookAndFeel() = default;
        ~ModernButtonLookAndFeel() override = default;

        void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& button,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    //==============================================================================
    /** Builds the dialog from options, which must outlive it. */
    explicit ModernStyledDialog (DialogOptions& options);
    ~ModernStyledDialog() override;

    /** The answer so far: not confirmed and empty until a button is clicked. */
    const DialogResult& getResult() const noexcept { return result; }

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getMessageLabel() noexcept { return messageLabel; }
    juce::Label& getFieldLabel() noexcept { return fieldLabel; }
    juce::TextEditor& getTextField() noexcept { return textField; }
    juce::TextButton& getPrimaryButton() noexcept { return primaryButton; }
    juce::TextButton& getSecondaryButton() noexcept { return secondaryButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    DialogIconComponent* getIcon() const noexcept { return icon.get(); }

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void parentHierarchyChanged() override;
    void focusGained (FocusChangeType cause) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    void buttonClicked (juce::Button* button) override;

private:
    void styleDialogButton (juce::TextButton& button, bool isPrimary);
    void focusTextInput();

    DialogOptions& options;
    juce::Label titleLabel;
    juce::Label messageLabel;
    juce::Label fieldLabel;
    juce::TextEditor textField;
    juce::TextButton primaryButton;
    juce::TextButton secondaryButton;
    juce::TextButton closeButton;
    std::unique_ptr<DialogIconComponent> icon;
    DialogResult result;
    juce::ComponentDragger dragger;
    bool isDraggingWindow = false;
    std::unique_ptr<CloseButtonLookAndFeel> closeButtonLookAndFeel;
    std::unique_ptr<ModernButtonLookAndFeel> primaryButtonLookAndFeel;
    std::unique_ptr<ModernButtonLookAndFeel> secondaryButtonLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernStyledDialog)
};
