// The styled modal dialogs: options, size and layout, keys and buttons driven end to end through
// the real modal loop, the dimmed parent, dragging, and a parent deleted while the dialog is open.
#include "common/GuiTestHelpers.h"
#include "common/TestHelpers.h"

#include "editor/CustomDialogWindow.h"
#include "editor/DimmedOverlay.h"
#include "editor/ModernStyledDialog.h"
#include "editor/ShowModernDialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace dromlith::test;

namespace
{
// Builds an information dialog with two buttons, a third layout and key case beside the two
// factory presets; the driven test also clears its secondary text to get a dialog with one button.
DialogOptions aboutOptions()
{
    DialogOptions options;
    options.title = "About Dromlith3";
    options.message = "Valve stages modelled by neural networks.";
    options.iconType = DialogIconType::information;
    options.primaryButtonText = "Visit Website";
    options.secondaryButtonText = "OK";
    return options;
}

/** A stand-in for the plug-in window: a white desktop window with one button. */
struct ParentWindow : public juce::Component
{
    // Opens as a real top-level window with a title bar, 800 x 400 at (300, 200). The dialog then
    // has an on-screen parent to centre over and dim, and the button at (20, 20) is what the
    // overlay must keep from being clicked.
    ParentWindow()
    {
        // Counting clicks lets a test check that a press aimed at the editor while a dialog is
        // open never reaches it.
        button.onClick = [this] { ++buttonClicks; };
        addAndMakeVisible (button);
        setBounds (300, 200, 800, 400);
        button.setBounds (20, 20, 120, 40);
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
    }

    // The deleted-parent test destroys a ParentWindow while the dialog is open, so this destructor
    // can run in the middle of a modal loop.
    ~ParentWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }

    juce::TextButton button { "Under" };
    // Only the button's onClick changes this; tests read it after the dialog has closed.
    int buttonClicks = 0;
};

// Scans the desktop's top-level components and returns the first CustomDialogWindow, or nullptr
// when none is there. Tests use the null result to check that a closed dialog left no window
// behind.
CustomDialogWindow* findDialogWindow()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<CustomDialogWindow*> (desktop.getComponent (i)))
            return window;

    return nullptr;
}

// Reaches the dialog through the window's content. Gives nullptr when there is no window or when
// its content is not a ModernStyledDialog.
ModernStyledDialog* findDialog()
{
    if (auto* window = findDialogWindow())
        return dynamic_cast<ModernStyledDialog*> (window->getContent());

    return nullptr;
}

/** Runs showModernDialog while a script of steps drives the open dialog, one step per delay.
    A watchdog ends a dialog that the script failed to close, so a failing test cannot hang. */
DialogResult runDialog (juce::Component* parent, DialogOptions options,
                        std::vector<std::function<void (CustomDialogWindow&, ModernStyledDialog&)>> steps,
                        int stepDelayMs = 120)
{
    // Each call takes a new generation number. A callback that captured an older number sees the
    // mismatch and returns, so timers left over from an earlier dialog cannot drive a later one.
    static int generation = 0;
    const auto thisRun = ++generation;
    // The script and the step chain are held by shared_ptrs because the timer callbacks outlive
    // this stack frame until they fire. next captures itself so that each step can schedule the
    // one after it.
    auto script = std::make_shared<decltype (steps)> (std::move (steps));
    auto next = std::make_shared<std::function<void (size_t)>>();

    *next = [thisRun, script, next, stepDelayMs] (size_t index)
    {
        // Ends the chain after the last step; closing the dialog is left to the script itself, or
        // else to the watchdog.
        if (index >= script->size())
            return;

        // the first step leaves the window time to come up and the field its delayed focus
        juce::Timer::callAfterDelay (index == 0 ? 300 : stepDelayMs, [thisRun, script, next, index]
        {
            // Drops a step that fires after showModernDialog has returned, or during a later run.
            if (thisRun != generation)
                return;

            auto* window = findDialogWindow();
            auto* dialog = findDialog();

            // When the dialog is already gone, the step is skipped and no further steps are
            // scheduled, so a script whose early step closed the dialog simply stops.
            if (window == nullptr || dialog == nullptr)
                return;

            (*script)[index] (*window, *dialog);
            (*next) (index + 1);
        });
    };

    (*next) (0);

    // Fires once after 8 s. Only if the same run is still going and a dialog window exists does it
    // record a failure and end the modal state with 0, which makes the blocking call below return.
    juce::Timer::callAfterDelay (8000, [thisRun]
    {
        if (thisRun == generation)
            if (auto* window = findDialogWindow())
            {
                ADD_FAILURE() << "dialog still open after 8 s";
                window->exitModalState (0);
            }
    });

    // Blocks in the modal loop until the dialog ends. The timers above fire inside that loop on
    // the message thread, which is how the script reaches the open dialog.
    auto result = showModernDialog (parent, std::move (options));
    ++generation; // retire this run's pending steps
    *next = nullptr;
    // next now holds no function, which breaks the cycle in which the closure owned a shared_ptr
    // to itself. Timer lambdas still pending hold next, but they return at the generation check
    // before calling it.
    return result;
}

// Gives the centre in the component's local coordinates, the form in which the clicks below pass a
// point together with its component.
juce::Point<int> centreOf (juce::Component& c) { return c.getLocalBounds().getCentre(); }
} // namespace

//==============================================================================
TEST (DialogOptions, DefaultsAndFactories)
{
    // A default-constructed options object is a two-button dialog with no field and no icon type,
    // yet showIcon is on; the layout table shows that the flag alone still reserves space.
    const DialogOptions defaults;
    EXPECT_EQ (defaults.title, "Dialog");
    EXPECT_EQ (defaults.primaryButtonText, "OK");
    EXPECT_EQ (defaults.secondaryButtonText, "Cancel");
    EXPECT_FALSE (defaults.hasTextInput);
    EXPECT_EQ (defaults.iconType, DialogIconType::none);
    EXPECT_TRUE (defaults.showIcon);

    // The save factory turns on the text field, puts the given name in it as initial text and
    // hides the icon. The delete factory instead quotes the name inside its message and shows the
    // deletion icon.
    const auto save = DialogOptions::forSavePreset ("Crunch");
    EXPECT_EQ (save.iconType, DialogIconType::save);
    EXPECT_EQ (save.title, "Save Preset");
    EXPECT_TRUE (save.hasTextInput);
    EXPECT_EQ (save.inputLabel, "NAME: (Location : User Folder / Category)");
    EXPECT_EQ (save.placeholderText, "Enter preset name...");
    EXPECT_EQ (save.initialText, "Crunch");
    EXPECT_EQ (save.primaryButtonText, "SAVE");
    EXPECT_EQ (save.secondaryButtonText, "CANCEL");
    EXPECT_FALSE (save.showIcon);
    EXPECT_TRUE (save.message.isEmpty());

    const auto del = DialogOptions::forDeletePreset ("Crunch");
    EXPECT_EQ (del.iconType, DialogIconType::deletion);
    EXPECT_EQ (del.title, "Delete Preset");
    EXPECT_EQ (del.message, "Are you sure you want to delete \"Crunch\"?");
    EXPECT_EQ (del.primaryButtonText, "DELETE");
    EXPECT_EQ (del.secondaryButtonText, "CANCEL");
    EXPECT_TRUE (del.showIcon);
    EXPECT_FALSE (del.hasTextInput);
}

//==============================================================================
struct LayoutCase
{
    // An empty optional means the part is expected to be hidden (for the icon, not created at
    // all); a value gives its bounds in dialog coordinates. The primary button has no optional
    // because it is always shown.
    const char* name;
    DialogOptions options;
    int height;
    std::optional<juce::Rectangle<int>> icon, message, fieldLabel, textField, secondary;
    juce::Rectangle<int> primary;
};

TEST (ModernStyledDialog, SizeAndLayoutTable)
{
    using R = juce::Rectangle<int>;
    // showIcon is true by default while iconType stays none.
    auto iconWithoutType = DialogOptions();
    // With the secondary text empty and no icon, this is the smallest dialog in the table.
    auto noSecondary = DialogOptions();
    noSecondary.secondaryButtonText = {};
    noSecondary.showIcon = false;
    // Keeps the field but drops its caption, so the field moves up to y 70, where the caption
    // starts in the save row.
    auto fieldWithoutCaption = DialogOptions::forSavePreset ("x");
    fieldWithoutCaption.inputLabel = {};

    // In every row the button row sits 88 px above the bottom edge: 260 - 88 = 172, 230 - 88 =
    // 142, 200 - 88 = 112. Two buttons take 142 + 15 gap + 143 = 300 px from x 40 to 340, the same
    // span as a lone primary button, the field and the message. The icon flag alone adds 30 px:
    // 200 + 30 = 230.
    const std::vector<LayoutCase> cases {
        { "save", DialogOptions::forSavePreset ("Crunch"), 260, {}, {}, R (40, 70, 300, 38), R (40, 113, 300, 35),
          R (40, 172, 142, 40), R (197, 172, 143, 40) },
        { "delete", DialogOptions::forDeletePreset ("Crunch"), 260, R (160, 45, 60, 60), R (40, 90, 300, 74), {}, {},
          R (40, 172, 142, 40), R (197, 172, 143, 40) },
        { "about", aboutOptions(), 260, R (160, 45, 60, 60), R (40, 90, 300, 74), {}, {},
          R (40, 172, 142, 40), R (197, 172, 143, 40) },
        // showIcon with type 0 keeps the 30 px, but no icon is made
        { "icon flag without type", iconWithoutType, 230, {}, {}, {}, {}, R (40, 142, 142, 40), R (197, 142, 143, 40) },
        // without a secondary text the confirming button spans the row
        { "no secondary", noSecondary, 200, {}, {}, {}, {}, {}, R (40, 112, 300, 40) },
        { "field without caption", fieldWithoutCaption, 260, {}, {}, {}, R (40, 70, 300, 35),
          R (40, 172, 142, 40), R (197, 172, 143, 40) },
    };

    for (auto c : cases)
    {
        SCOPED_TRACE (c.name);
        ModernStyledDialog dialog (c.options);
        // Every dialog is 380 wide whatever its options. The title and the 30 x 30 close box keep
        // fixed places, and the close box ends 10 px before the right edge (340 + 30 = 370).
        EXPECT_EQ (dialog.getWidth(), 380);
        EXPECT_EQ (dialog.getHeight(), c.height);
        EXPECT_EQ (dialog.getTitleLabel().getBounds(), R (15, 10, 350, 30));
        EXPECT_EQ (dialog.getCloseButton().getBounds(), R (340, 10, 30, 30));
        // Both hold right after construction, before any window contains the dialog. Wanting the
        // focus matches the driven cases in which a click on the body takes the keys away from the
        // field.
        EXPECT_TRUE (dialog.isOpaque());
        EXPECT_TRUE (dialog.getWantsKeyboardFocus());

        // Checks visibility against whether a rectangle is expected, and compares bounds only when
        // one is. comp may be null for the icon, in which case only the shown flag is checked.
        auto check = [] (const char* what, juce::Component* comp, bool shown, const std::optional<R>& expected)
        {
            SCOPED_TRACE (what);
            EXPECT_EQ (shown, expected.has_value());

            if (expected.has_value() && comp != nullptr)
            {
                EXPECT_EQ (comp->getBounds(), *expected);
            }
        };

        // The icon is judged by whether it exists, not by visibility, since getIcon returns null
        // when no icon was made.
        check ("icon", dialog.getIcon(), dialog.getIcon() != nullptr, c.icon);
        check ("message", &dialog.getMessageLabel(), dialog.getMessageLabel().isVisible(), c.message);
        check ("field label", &dialog.getFieldLabel(), dialog.getFieldLabel().isVisible(), c.fieldLabel);
        check ("text field", &dialog.getTextField(), dialog.getTextField().isVisible(), c.textField);
        check ("secondary", &dialog.getSecondaryButton(), dialog.getSecondaryButton().isVisible(), c.secondary);
        // The primary button is checked outside the helper because every row expects it shown with
        // definite bounds.
        EXPECT_EQ (dialog.getPrimaryButton().getBounds(), c.primary);
        EXPECT_TRUE (dialog.getPrimaryButton().isVisible());
    }
}

TEST (ModernStyledDialog, TextsAndFieldSetUp)
{
    auto save = DialogOptions::forSavePreset ("Crunch");
    ModernStyledDialog dialog (save);
    EXPECT_EQ (dialog.getTitleLabel().getText(), "Save Preset");
    EXPECT_EQ (dialog.getFieldLabel().getText(), save.inputLabel);
    EXPECT_EQ (dialog.getTextField().getText(), "Crunch");
    EXPECT_EQ (dialog.getTextField().getTextToShowWhenEmpty(), "Enter preset name...");
    EXPECT_FALSE (dialog.getTextField().isMultiLine());
    EXPECT_EQ (dialog.getPrimaryButton().getButtonText(), "SAVE");
    EXPECT_EQ (dialog.getSecondaryButton().getButtonText(), "CANCEL");
    // The close box carries no button text.
    EXPECT_TRUE (dialog.getCloseButton().getButtonText().isEmpty());
    // A fresh dialog reports an unconfirmed result before any button or key has acted.
    EXPECT_FALSE (dialog.getResult().confirmed);
    // The title text and the field background colours are compared as fixed values.
    EXPECT_EQ (dialog.getTitleLabel().findColour (juce::Label::textColourId), juce::Colour (0xfff0f0f0));
    EXPECT_EQ (dialog.getTextField().findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff0a0a0a));

    auto del = DialogOptions::forDeletePreset ("Crunch");
    ModernStyledDialog deleteDialog (del);
    // ASSERT ends the test before the icon is dereferenced if it is missing.
    ASSERT_NE (deleteDialog.getIcon(), nullptr);
    EXPECT_EQ (deleteDialog.getIcon()->getIconType(), DialogIconType::deletion);
    EXPECT_EQ (deleteDialog.getMessageLabel().getText(), "Are you sure you want to delete \"Crunch\"?");
}

TEST (ModernStyledDialog, PaintsBodyHeaderAndLine)
{
    auto options = DialogOptions::forDeletePreset ("Crunch");
    ModernStyledDialog dialog (options);
    // Renders the dialog off screen. The sample points follow the layout: y 20 falls inside the
    // title row (10 to 40), y 45 just below it, and y 200 in the body below the buttons' top.
    const auto image = snapshotOf (dialog);

    EXPECT_TRUE (coloursClose (image.getPixelAt (5, 20), juce::Colour (56, 56, 56)));   // header band
    EXPECT_TRUE (coloursClose (image.getPixelAt (5, 45), juce::Colour (26, 26, 26)));   // line under it
    EXPECT_TRUE (coloursClose (image.getPixelAt (5, 200), juce::Colour (28, 28, 28)));  // body
    // x 379 is the last column of the 380 px image, so only part of the outline lands there and
    // the comparison allows a tolerance of 12.
    EXPECT_TRUE (coloursClose (image.getPixelAt (379, 100), juce::Colour (28, 28, 28), 12)); // outline, half clipped
}

//==============================================================================
TEST (ShowModernDialog, NullParentReturnsAtOnce)
{
    // With no parent nothing opens: the call returns at once with a dismissed result and empty
    // text, and leaves no window on the desktop.
    const auto result = showModernDialog (nullptr, DialogOptions::forSavePreset ("x"));
    EXPECT_FALSE (result.confirmed);
    EXPECT_TRUE (result.text.isEmpty());
    EXPECT_EQ (findDialogWindow(), nullptr);
}

TEST (ShowModernDialog, OpensCentredOverDimmedParentAndBlocksIt)
{
    ParentWindow parent;
    // Gives the parent's peer time to come up before the dialog is centred over it.
    runMessageLoopFor (100);

    bool checked = false;
    const auto result = runDialog (&parent, DialogOptions::forDeletePreset ("Crunch"), {
        [&] (CustomDialogWindow& window, ModernStyledDialog& dialog)
        {
            // Shows that the step ran at all; a step skipped because the dialog was missing would
            // otherwise pass silently.
            checked = true;
            EXPECT_EQ (window.getWidth(), 380);
            EXPECT_EQ (window.getHeight(), 260);
            EXPECT_EQ (dialog.getBounds(), window.getLocalBounds());
            EXPECT_EQ (window.getScreenBounds().getCentre(), parent.getScreenBounds().getCentre());
            EXPECT_TRUE (window.isOnDesktop());
            EXPECT_TRUE (window.isAlwaysOnTop());
            // The dialog window is temporary, has a drop shadow and stays on top, but has no title
            // bar, resize border or taskbar entry, unlike the parent.
            const auto flags = window.getPeer()->getStyleFlags();
            EXPECT_EQ (flags & (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowHasDropShadow),
                       juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowHasDropShadow);
            EXPECT_EQ (flags & (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable
                                | juce::ComponentPeer::windowAppearsOnTaskbar), 0);

            // The overlay covers the whole parent, in front of its children, at 60 % black.
            DimmedOverlay* overlay = nullptr;
            // Keeps the last DimmedOverlay found among the parent's children.
            for (auto* child : parent.getChildren())
                if (auto* o = dynamic_cast<DimmedOverlay*> (child))
                    overlay = o;

            ASSERT_NE (overlay, nullptr);
            EXPECT_EQ (overlay->getBounds(), parent.getLocalBounds());
            EXPECT_FLOAT_EQ (overlay->alpha, 0.6f);
            // Being the last child puts the overlay in front of the button.
            EXPECT_EQ (parent.getIndexOfChildComponent (overlay), parent.getNumChildComponents() - 1);
            // (400, 300) lies on the parent's white background, away from the button. 60 % black
            // over white leaves 255 x 0.4 = 102 in each channel.
            const auto pixel = snapshotOf (parent).getPixelAt (400, 300);
            EXPECT_TRUE (coloursClose (pixel, juce::Colour (102, 102, 102))) << pixel.toDisplayString (true);

            // The editor underneath does not react to the mouse.
            injectClick (parent, parent.button.getBounds().getCentre());
        },
        [&] (CustomDialogWindow&, ModernStyledDialog& dialog) { injectClick (dialog.getSecondaryButton(), centreOf (dialog.getSecondaryButton())); },
    });

    // checked shows that the step ran; zero clicks shows that the overlay took the press;
    // cancelling leaves confirmed false.
    EXPECT_TRUE (checked);
    EXPECT_EQ (parent.buttonClicks, 0);
    EXPECT_FALSE (result.confirmed);
    // Only the button remains, so the overlay is removed when the dialog closes.
    EXPECT_EQ (parent.getNumChildComponents(), 1); // the overlay is gone again
    EXPECT_EQ (findDialogWindow(), nullptr);
}

//==============================================================================
struct DriveCase
{
    const char* name;
    DialogOptions options;
    std::vector<std::function<void (CustomDialogWindow&, ModernStyledDialog&)>> steps;
    bool confirmed;
    // The text the result must carry when the loop ends.
    juce::String text;
};

TEST (ShowModernDialog, DrivenEndToEnd)
{
    using Step = std::function<void (CustomDialogWindow&, ModernStyledDialog&)>;
    // Takes a pointer to a member getter, so one helper can click the primary, secondary or close
    // button of whichever dialog is open when the step runs.
    auto clickOn = [] (juce::TextButton& (ModernStyledDialog::*which)()) -> Step
    {
        return [which] (CustomDialogWindow&, ModernStyledDialog& d) { auto& b = (d.*which)(); injectClick (b, centreOf (b)); };
    };
    // Keys are injected at the window, so whichever of its components holds the focus decides
    // their effect, as the field-versus-body cases show.
    auto press = [] (juce::KeyPress key) -> Step { return [key] (CustomDialogWindow& w, ModernStyledDialog&) { injectKey (w, key); }; };
    auto type = [] (juce::String text) -> Step
    {
        return [text] (CustomDialogWindow& w, ModernStyledDialog& d)
        {
            // ASSERT_TRUE inside the step returns from that lambda only, so the script still goes
            // on to its later steps.
            ASSERT_TRUE (d.getTextField().hasKeyboardFocus (false)) << "the field takes the focus 50 ms after opening";
            // Each character becomes a KeyPress carrying both its key code and its text character.
            for (auto c : text)
                injectKey (w, juce::KeyPress ((int) c, {}, c));
        };
    };
    // For the save dialog (height 260) this clicks (20, 240): below the button row, which runs
    // from 172 to 212, and left of the buttons, which start at x 40.
    auto clickBackground = [] (CustomDialogWindow&, ModernStyledDialog& d) { injectClick (d, { 20, d.getHeight() - 20 }); };
    auto expectStillOpen = [] (CustomDialogWindow& w, ModernStyledDialog&) { EXPECT_TRUE (w.isCurrentlyModal()); };
    const juce::KeyPress returnKey (juce::KeyPress::returnKey), escapeKey (juce::KeyPress::escapeKey);
    const juce::KeyPress shiftReturn (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0);
    const juce::KeyPress ctrlEscape (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress altReturn (juce::KeyPress::returnKey, juce::ModifierKeys::altModifier, 0);
    // Several cases share these options; each case holds its own copy.
    const auto save = DialogOptions::forSavePreset ("Old Name");
    const auto del = DialogOptions::forDeletePreset ("Crunch");
    // The about options without secondary text make a dialog with one button.
    auto okOnly = aboutOptions();
    okOnly.secondaryButtonText = {};

    // In these rows a dismissal always returns empty text, even after typing ("type, CANCEL").
    // Confirming the save dialog returns the field's content, which may be empty, and dialogs
    // without a field confirm with empty text.
    const std::vector<DriveCase> cases {
        // typing replaces the initial text, which the delayed focus call selected
        { "save: type, click SAVE", save, { type ("my tone"), clickOn (&ModernStyledDialog::getPrimaryButton) }, true, "my tone" },
        { "save: empty field, SAVE", save, { press (juce::KeyPress (juce::KeyPress::backspaceKey)),
                                             clickOn (&ModernStyledDialog::getPrimaryButton) }, true, "" },
        { "save: untouched, SAVE", save, { clickOn (&ModernStyledDialog::getPrimaryButton) }, true, "Old Name" },
        { "save: type, CANCEL", save, { type ("abc"), clickOn (&ModernStyledDialog::getSecondaryButton) }, false, "" },
        { "save: close box", save, { clickOn (&ModernStyledDialog::getCloseButton) }, false, "" },
        // the focused field takes Return and Escape; after a click on the body they act
        { "save: type, Return in field, body, Return", save,
          { type ("lead"), press (returnKey), press (escapeKey), expectStillOpen, clickBackground, press (returnKey) }, true, "lead" },
        { "save: body, Escape", save, { clickBackground, press (escapeKey) }, false, "" },
        { "delete: Return", del, { press (returnKey) }, true, "" },
        { "delete: Escape", del, { press (escapeKey) }, false, "" },
        { "delete: DELETE", del, { clickOn (&ModernStyledDialog::getPrimaryButton) }, true, "" },
        { "about: Return", aboutOptions(), { press (returnKey) }, true, "" },
        { "about: Escape", aboutOptions(), { press (escapeKey) }, false, "" },
        { "one button: Escape clicks the close box", okOnly, { press (escapeKey) }, false, "" },
        { "modifiers are ignored", del,
          { press (shiftReturn), press (ctrlEscape), press (altReturn), expectStillOpen, press (escapeKey) }, false, "" },
    };

    // One parent serves all the cases in turn, so each run must close its window before the next
    // one starts, as the check at the end of each pass requires.
    ParentWindow parent;
    runMessageLoopFor (100);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = runDialog (&parent, c.options, c.steps);
        EXPECT_EQ (result.confirmed, c.confirmed);
        EXPECT_EQ (result.text, c.text);
        EXPECT_EQ (findDialogWindow(), nullptr);
    }
}

TEST (ModernStyledDialog, KeyHandlerConsumesOnlyBareReturnAndEscape)
{
    auto options = DialogOptions::forDeletePreset ("Crunch");
    // keyPressed is called directly, with no window around the dialog. It must report true only
    // for Return and Escape without modifiers and pass every other key on, space and letters
    // included.
    ModernStyledDialog dialog (options);

    const std::vector<std::pair<juce::KeyPress, bool>> keys {
        { juce::KeyPress (juce::KeyPress::returnKey), true },
        { juce::KeyPress (juce::KeyPress::escapeKey), true },
        { juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::spaceKey), false },
        { juce::KeyPress ('a', {}, 'a'), false },
    };

    for (const auto& [key, consumed] : keys)
        EXPECT_EQ (dialog.keyPressed (key), consumed) << key.getTextDescription();
}

TEST (ShowModernDialog, ParentDeletedWhileOpenEndsLoopAsDismissed)
{
    // Held by a unique_ptr so that a step can destroy it while the modal loop is still running.
    auto parent = std::make_unique<ParentWindow>();
    runMessageLoopFor (100);

    const auto result = runDialog (parent.get(), DialogOptions::forSavePreset ("Crunch"), {
        [&] (CustomDialogWindow&, ModernStyledDialog& dialog)
        {
            // Button::triggerClick only posts the click. It is still queued when the parent is
            // destroyed on the next line, and the result must still read as dismissed.
            dialog.getPrimaryButton().triggerClick(); // even a pending confirmation does not count
            parent.reset();
        },
    });

    // The step did run: the parent is gone, and the loop ended with a dismissed result, empty text
    // and no window left.
    EXPECT_EQ (parent, nullptr);
    EXPECT_FALSE (result.confirmed);
    EXPECT_TRUE (result.text.isEmpty());
    EXPECT_EQ (findDialogWindow(), nullptr);
    runMessageLoopFor (100); // the posted click finds no button
}

TEST (ShowModernDialog, HeaderStripDragsTheWindow)
{
    ParentWindow parent;
    runMessageLoopFor (100);

    // start is in dialog coordinates. Each drag moves the pointer a total of (50, 40) from there.
    struct DragCase { const char* name; juce::Point<int> start; bool moves; };
    // The title label covers x 15 to 365 and y 10 to 40 (see the layout table), so (8, 25) lies
    // left of it and (200, 4) above it, both in the header. (100, 25) is on the label itself.
    const std::vector<DragCase> drags {
        { "header strip, left of the title", { 8, 25 }, true },
        { "header strip, above the title", { 200, 4 }, true },
        { "on the title label", { 100, 25 }, false },
        { "below the header", { 100, 120 }, false },
        { "close box column", { 335, 5 }, false },
    };

    for (const auto& d : drags)
    {
        SCOPED_TRACE (d.name);
        juce::Point<int> before, after;

        runDialog (&parent, DialogOptions::forDeletePreset ("x"), {
            [&] (CustomDialogWindow& window, ModernStyledDialog& dialog)
            {
                before = window.getScreenPosition();
                // Positions are converted once to screen coordinates, so they remain fixed points
                // on the screen while the window moves under the pointer.
                const auto start = dialog.localPointToGlobal (d.start);
                // The sequence is a hover, a press, two drag moves and a release.
                injectMouseAtScreen (dialog, start, {});
                injectMouseAtScreen (dialog, start, leftButton);
                injectMouseAtScreen (dialog, start + juce::Point<int> (20, 15), leftButton);
                injectMouseAtScreen (dialog, start + juce::Point<int> (50, 40), leftButton);
                injectMouseAtScreen (dialog, start + juce::Point<int> (50, 40), {});
            },
            [&] (CustomDialogWindow& window, ModernStyledDialog& dialog)
            {
                // Read in a later step, after the drag events have been handled; the secondary
                // click then ends the dialog.
                after = window.getScreenPosition();
                dialog.getSecondaryButton().triggerClick();
            },
        });

        // A drag must move the window by exactly the pointer's total travel; from any other start
        // the window stays where it opened.
        EXPECT_EQ (after - before, d.moves ? juce::Point<int> (50, 40) : juce::Point<int>());
    }
}

TEST (ModernStyledDialog, DelayedFocusSelectsTheFieldUnlessTheDialogIsGone)
{
    auto options = DialogOptions::forSavePreset ("Crunch");
    {
        // The window owns this raw dialog as its content. The second block below checks that the
        // content is deleted when the window goes out of scope.
        CustomDialogWindow window (new ModernStyledDialog (options));
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary); // schedules the 50 ms focus call
        window.setVisible (true);
        auto* dialog = dynamic_cast<ModernStyledDialog*> (window.getContent());
        ASSERT_NE (dialog, nullptr);
        // Clearing the selection first means the later range (0, 6) can only come from the delayed
        // focus call, which selects all six characters of "Crunch".
        dialog->getTextField().setHighlightedRegion ({});
        // Polls for up to 1000 ms until the field has the focus and the whole name is selected.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return dialog->getTextField().hasKeyboardFocus (false)
                                                       && dialog->getTextField().getHighlightedRegion()
                                                              == juce::Range<int> (0, 6); }, // all of "Crunch"
                                          1000));
    }

    // A SafePointer turns null once the component it watches is deleted.
    juce::Component::SafePointer<juce::Component> observed;
    {
        CustomDialogWindow window (new ModernStyledDialog (options));
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        observed = window.getContent();
        EXPECT_NE (observed, nullptr);
    }
    // The window's destruction at the end of the block deleted its content.
    EXPECT_EQ (observed, nullptr);
    runMessageLoopFor (150); // the call runs after its dialog is deleted and must do nothing
    // The late focus call did not give the focus to any component.
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
}

TEST (ModernStyledDialog, FocusEventsArrivingLateLeaveTheCursorInTheNameField)
{
    // On a busy desktop the window manager may take the focus away just as the dialog opens (it
    // hands it back to the editor after the last dialog closed) and the focus comes back only after
    // the delayed call has put the cursor in the field. The window then gives its focus back to the
    // component that had it when it was taken: the dialog itself. Typing must still go into the name.
    auto options = DialogOptions::forSavePreset ("Crunch");
    CustomDialogWindow window (new ModernStyledDialog (options));
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    auto* dialog = dynamic_cast<ModernStyledDialog*> (window.getContent());
    ASSERT_NE (dialog, nullptr);
    // The dialog itself gets the focus first, so it is the component the window remembers when the
    // focus is taken away.
    dialog->grabKeyboardFocus();
    ASSERT_TRUE (dialog->hasKeyboardFocus (true));

    auto& peer = *window.getPeer();
    // Simulates the window manager taking the focus away. The delayed call still runs and moves
    // the focus into the field.
    peer.handleFocusLoss();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return dialog->getTextField().hasKeyboardFocus (false); }, 1000));

    // When the focus returns, the field must keep it instead of the dialog taking it back.
    peer.handleFocusGain();
    EXPECT_TRUE (dialog->getTextField().hasKeyboardFocus (false));
}

TEST (CentreOverComponent, Table)
{
    juce::Component target;
    // 401 x 201 gives the centre (100 + 200, 50 + 100) = (300, 150) with integer halving.
    target.setBounds (100, 50, 401, 201); // odd sizes: integer halves

    juce::Component parent;
    parent.setBounds (10, 20, 1000, 800);
    juce::Component child;
    parent.addAndMakeVisible (child);
    // target has no parent, so its bounds are screen coordinates.
    target.setTopLeftPosition (100, 50);

    // Without a parent: screen coordinates, centre (300, 150).
    juce::Component loose;
    centreOverComponent (loose, &target, 80, 40);
    // Worked centre: 300 - 80 / 2 = 260 and 150 - 40 / 2 = 130.
    EXPECT_EQ (loose.getBounds(), juce::Rectangle<int> (260, 130, 80, 40));

    // Sizes of 0 keep the current size.
    centreOverComponent (loose, &target, 0, 50);
    // A zero width leaves the whole size unchanged, even though a height of 50 was passed; the
    // bounds stay 80 x 40 at the same place.
    EXPECT_EQ (loose.getBounds(), juce::Rectangle<int> (260, 130, 80, 40));

    // With a parent the centre is converted into the parent's coordinates.
    centreOverComponent (child, &target, 60, 30);
    // The parent sits at (10, 20), so the centre becomes 300 - 10 = 290 and 150 - 20 = 130.
    EXPECT_EQ (child.getBounds().getCentre(), juce::Point<int> (290, 130));
    EXPECT_EQ (child.getBounds().getWidth(), 60);
    EXPECT_EQ (child.getBounds().getHeight(), 30);

    // A null target does nothing.
    centreOverComponent (loose, nullptr, 10, 10);
    // With a null target, the earlier bounds stay as they were.
    EXPECT_EQ (loose.getBounds(), juce::Rectangle<int> (260, 130, 80, 40));
}

TEST (DimmedOverlay, SwallowsPressesAndDims)
{
    DimmedOverlay overlay;
    EXPECT_FLOAT_EQ (overlay.alpha, 0.6f);
    EXPECT_TRUE (overlay.isAlwaysOnTop());
    bool self = false, children = true;
    // Clicks stop at the overlay itself and are not passed on to its children.
    overlay.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_FALSE (children);

    overlay.setSize (20, 20);
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        overlay.paintEntireComponent (g, false);
    }
    // 60 % black over white leaves 255 x (1 - 0.6) = 102 in each channel.
    EXPECT_TRUE (coloursClose (image.getPixelAt (10, 10), juce::Colour (102, 102, 102)));

    // Without onClick a press does nothing; with it, the handler may delete the overlay.
    overlay.mouseDown (mouseEventAt (overlay, { 5, 5 }));
    auto owned = std::make_unique<DimmedOverlay>();
    int calls = 0;
    // The handler destroys the overlay from inside its own mouseDown. The test expects the call to
    // return and the pointer to be null, so mouseDown must not touch the overlay's members once
    // onClick has run.
    owned->onClick = [&] { ++calls; owned.reset(); };
    owned->mouseDown (mouseEventAt (*owned, { 5, 5 }));
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (owned, nullptr);
}
