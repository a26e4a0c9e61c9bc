/*
 * Builds, lays out and runs the body of a styled modal dialog from a DialogOptions, which is held
 * by reference. The constructor makes visible only the parts the options ask for, and resized
 * stacks the visible ones in a 40-pixel inset column under a 50-pixel header, with the button row
 * pinned near the bottom. Clicks, Return and Escape all end in buttonClicked, which writes the
 * result and ends the modal state of the enclosing CustomDialogWindow. With a text field, the
 * focus is steered to the field after a short delay and again whenever the dialog itself gains
 * focus.
 */
#include "ModernStyledDialog.h"

#include "CustomDialogWindow.h"

namespace
{
constexpr int dialogWidth = 380;
constexpr int headerHeight = 50;   // the strip laid out for title and close box
constexpr int headerBandHeight = 45; // the painted band
constexpr int closeColumnWidth = 50;
constexpr int contentInset = 40;
constexpr int focusDelayMs = 50;

// The height comes from the options alone, not from measured text: for example, icon, message and
// field give 200 + 30 + 30 + 60 = 320 pixels, and a bare dialog is 200.
int heightFor (const DialogOptions& options)
{
    auto height = 200;

    if (options.showIcon)
        height += 30; // even with no icon type: the layout keeps the gap

    if (options.message.isNotEmpty())
        height += 30;

    if (options.hasTextInput)
        height += 60;

    return height;
}
} // namespace

//==============================================================================
ModernStyledDialog::ModernStyledDialog (DialogOptions& dialogOptions)
    : options (dialogOptions)
{
    titleLabel.setText (options.title, juce::dontSendNotification);
    titleLabel.setFont (juce::Font (20.0f));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xfff0f0f0));
    titleLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (titleLabel);

    closeButton.setButtonText ({});
    closeButton.addListener (this);
    closeButtonLookAndFeel = std::make_unique<CloseButtonLookAndFeel>();
    closeButton.setLookAndFeel (closeButtonLookAndFeel.get());
    addAndMakeVisible (closeButton);

    if (options.showIcon && options.iconType != DialogIconType::none)
    {
        icon = std::make_unique<DialogIconComponent> (options.iconType);
        addAndMakeVisible (*icon);
    }

    // The labels and the field always exist as members, but only addAndMakeVisible shows them, and
    // resized lays out by isVisible, so an unused part takes no room.
    if (options.message.isNotEmpty())
    {
        messageLabel.setText (options.message, juce::dontSendNotification);
        messageLabel.setFont (juce::Font (16.0f));
        messageLabel.setColour (juce::Label::textColourId, juce::Colour (0xffb0b0b0));
        messageLabel.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (messageLabel);
    }

    if (options.hasTextInput)
    {
        if (options.inputLabel.isNotEmpty())
        {
            fieldLabel.setText (options.inputLabel, juce::dontSendNotification);
            fieldLabel.setFont (juce::Font (16.0f));
            fieldLabel.setColour (juce::Label::textColourId, juce::Colour (0xff808080));
            addAndMakeVisible (fieldLabel);
        }

        textField.setMultiLine (false);
        // Return and Escape go on to the dialog's own key handler, which answers them as the
        // primary and the dismissing button, as in the dialogs without a field.
        textField.setEscapeAndReturnKeysConsumed (false);
        textField.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff0a0a0a));
        textField.setColour (juce::TextEditor::textColourId, juce::Colour (0xffe0e0e0));
        textField.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff2a2a2a));
        textField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff404040));
        textField.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff404040));
        textField.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
        textField.setFont (juce::Font (15.0f));
        // The field is filled without a change notification; focusTextInput later selects all of
        // it, so the first keystroke replaces it.
        textField.setText (options.initialText, false);
        textField.setTextToShowWhenEmpty (options.placeholderText, juce::Colour (0xff505050));
        addAndMakeVisible (textField);
    }

    primaryButton.setButtonText (options.primaryButtonText);
    styleDialogButton (primaryButton, true);
    primaryButton.addListener (this);
    addAndMakeVisible (primaryButton);

    // With no secondary text there is no secondary button: Escape then goes to the close box, and
    // the primary button takes the whole row.
    if (options.secondaryButtonText.isNotEmpty())
    {
        secondaryButton.setButtonText (options.secondaryButtonText);
        styleDialogButton (secondaryButton, false);
        secondaryButton.addListener (this);
        addAndMakeVisible (secondaryButton);
    }

    setSize (dialogWidth, heightFor (options));
    setWantsKeyboardFocus (true);
    setVisible (true);
    // Opaque fits paint, which fills the whole bounds before drawing anything else.
    setOpaque (true);
}

ModernStyledDialog::~ModernStyledDialog()
{
    // The look-and-feels are declared after the buttons: detach them before they go.
    closeButton.setLookAndFeel (nullptr);
    primaryButton.setLookAndFeel (nullptr);
    secondaryButton.setLookAndFeel (nullptr);

    closeButton.removeListener (this);
    primaryButton.removeListener (this);
    secondaryButton.removeListener (this);

    secondaryButtonLookAndFeel.reset();
    primaryButtonLookAndFeel.reset();
    closeButtonLookAndFeel.reset();
}

void ModernStyledDialog::styleDialogButton (juce::TextButton& button, bool isPrimary)
{
    // Each text button gets its own look-and-feel, held in the matching member so that it lives as
    // long as the dialog.
    auto& holder = isPrimary ? primaryButtonLookAndFeel : secondaryButtonLookAndFeel;
    auto newLookAndFeel = std::make_unique<ModernButtonLookAndFeel>();
    button.setLookAndFeel (newLookAndFeel.get());
    holder = std::move (newLookAndFeel); // deletes one held before, after the button has let go of it
}

//==============================================================================
void ModernStyledDialog::mouseDown (const juce::MouseEvent& e)
{
    // Only the header strip left of the close box moves the window.
    isDraggingWindow = false;

    // In a 380-wide dialog, a press at (100, 20) starts a drag, while one at (340, 20) lies in the
    // close column (x of 330 and more) and does not.
    if (e.y < headerHeight && e.x < getWidth() - closeColumnWidth)
    {
        if (auto* window = getTopLevelComponent())
        {
            // The top-level component is dragged, so the whole enclosing window moves rather than
            // this content alone.
            dragger.startDraggingComponent (window, e);
            isDraggingWindow = true;
        }
    }
}

void ModernStyledDialog::mouseDrag (const juce::MouseEvent& e)
{
    // The drag has no constrainer, so nothing keeps the window within the screen.
    if (isDraggingWindow)
        if (auto* window = getTopLevelComponent())
            dragger.dragComponent (window, e, nullptr);
}

void ModernStyledDialog::parentHierarchyChanged()
{
    // This runs on every parent change, removal included; the focus is taken only while the dialog
    // is on screen.
    if (isShowing())
        grabKeyboardFocus();

    if (options.hasTextInput)
    {
        // The dialog may be gone before the delay ends (a click within 50 ms of opening).
        juce::Component::SafePointer<ModernStyledDialog> safeThis (this);
        // Every hierarchy change made while there is a field schedules another delayed call, and
        // each such call selects all of the field's text again.
        juce::Timer::callAfterDelay (focusDelayMs, [safeThis]
        {
            if (safeThis != nullptr)
                safeThis->focusTextInput();
        });
    }
}

void ModernStyledDialog::focusGained (FocusChangeType)
{
    // The window hands its focus back to whichever component held it when the focus was taken, and
    // a window manager may take it in the first moments, before the field had it: a dialog with a
    // name to type passes the focus on, so the keys always reach the field (caret and selection kept).
    if (options.hasTextInput && textField.isShowing())
        textField.grabKeyboardFocus();
}

void ModernStyledDialog::focusTextInput()
{
    if (textField.isShowing())
    {
        textField.grabKeyboardFocus();
        textField.selectAll();
    }
}

void ModernStyledDialog::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();

    // The layers are the body fill, the 45-pixel header band, a 3-pixel dark line along its lower
    // edge, and a 1-pixel rounded outline; the band is 5 pixels shorter than the 50-pixel strip
    // used for layout and dragging.
    g.fillAll (juce::Colour (28, 28, 28));

    g.setColour (juce::Colour (56, 56, 56));
    g.fillRect (0, 0, getWidth(), headerBandHeight);

    g.setColour (juce::Colour (26, 26, 26));
    g.drawLine (0.0f, (float) headerBandHeight, w, (float) headerBandHeight, 3.0f);

    g.setColour (juce::Colour (0xff0e0e0e));
    g.drawRoundedRectangle (getLocalBounds().toFloat(), 3.0f, 1.0f);
}

bool ModernStyledDialog::keyPressed (const juce::KeyPress& key)
{
    // A bare key code: Return or Escape with Shift, Ctrl or Alt held is not ours.
    if (key == juce::KeyPress (juce::KeyPress::returnKey))
    {
        primaryButton.triggerClick();
        return true;
    }

    if (key == juce::KeyPress (juce::KeyPress::escapeKey))
    {
        // Escape presses the secondary button when there is one and the close box otherwise; both
        // leave the result unconfirmed.
        if (secondaryButton.isVisible())
            secondaryButton.triggerClick();
        else
            closeButton.triggerClick();

        return true;
    }

    return false;
}

void ModernStyledDialog::resized()
{
    auto bounds = getLocalBounds();
    const auto width = getWidth();
    // At the fixed width of 380 the column is 380 - 80 = 300 pixels; jmax keeps it from going
    // below zero on very narrow widths.
    const auto columnWidth = juce::jmax (width, 80) - 2 * contentInset;

    auto header = bounds.removeFromTop (headerHeight);
    // The title spans the whole header, close column included, so it is centred on the full width.
    titleLabel.setBounds (header.reduced (15, 10));
    closeButton.setBounds (header.removeFromRight (closeColumnWidth).reduced (10));

    bounds.removeFromTop (20);
    auto column = juce::Rectangle<int> (contentInset, bounds.getY(), columnWidth, bounds.getHeight());

    if (icon != nullptr)
    {
        // The strip is only 10 pixels high, so the 60-pixel icon starts 25 pixels above it and
        // reaches 25 below it; at a column x of 40 and width of 300, the icon's x is 40 + 120 =
        // 160.
        const auto strip = column.removeFromTop (10);
        icon->setBounds (strip.getX() + (strip.getWidth() - 60) / 2,
                         strip.getY() + (strip.getHeight() - 60) / 2, 60, 60);
        column.removeFromTop (10);
    }

    if (messageLabel.isVisible())
    {
        // With the 16-point font this is 4 × 16 + 10 = 74 pixels, room for about four lines of
        // message.
        messageLabel.setBounds (column.removeFromTop (4 * (int) messageLabel.getFont().getHeight() + 10));
        column.removeFromTop (15);
    }

    if (textField.isVisible())
    {
        if (fieldLabel.isVisible())
        {
            fieldLabel.setBounds (column.removeFromTop (38));
            column.removeFromTop (5);
        }

        textField.setBounds (column.removeFromTop (35));
    }

    const auto height = getHeight();
    // The row sits at height - 103 + 15: in a 200-high dialog it spans y 112 to 152, and jmin
    // holds y at 15 when the dialog is shorter than 103.
    auto row = juce::Rectangle<int> (contentInset, height - juce::jmin (height, 103) + 15, columnWidth, 40);

    if (secondaryButton.isVisible())
    {
        // At a width of 380 the secondary button takes (380 - 95) / 2 = 142 pixels; after the
        // 15-pixel gap, 143 of the 300 are left for the primary button.
        secondaryButton.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), (juce::jmax (width, 80) - 95) / 2)));
        row.removeFromLeft (15);
    }

    primaryButton.setBounds (row);
}

void ModernStyledDialog::buttonClicked (juce::Button* button)
{
    if (button == &primaryButton)
    {
        result.confirmed = true;

        // The text is captured only on confirm; a cancel leaves result.text as it was.
        if (options.hasTextInput)
            result.text = textField.getText();
    }
    else if (button == &secondaryButton || button == &closeButton)
    {
        result.confirmed = false;
    }
    else
    {
        // Any other button reaching this listener is ignored, and the modal state keeps running.
        return;
    }

    // The modal return code is always 0, so callers read confirmed from getResult; without an
    // enclosing CustomDialogWindow, the result is stored but nothing closes.
    if (auto* window = findParentComponentOfClass<CustomDialogWindow>())
        window->exitModalState (0);
}
