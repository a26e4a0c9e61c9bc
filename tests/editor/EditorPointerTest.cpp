// The editor driven by pointer and key events through its window, as a user drives it: clicks
// after a pick in the preset drop-down and the dialogs' Return and Escape (real X events through
// xdotool), the screen distance of a knob's whole range, and where tooltips appear, at several
// window sizes.
#include "editor/EditorTestSupport.h"

#include "common/GuiTestHelpers.h"
#include "presets/ModernPresetMenu.h"
#include "presets/ModernPresetSelectorWrapper.h"
#include "presets/PresetSubMenu.h"
#include "processor/ProcessorPresetManager.h"

#include <gtest/gtest.h>

using namespace dromlith::test;

namespace
{
/** Runs xdotool against the test display: real pointer events, as the X server delivers them. */
bool xdotool (const juce::String& arguments)
{
    juce::ChildProcess process;
    return process.start ("xdotool " + arguments) && process.waitForProcessToFinish (3000)
        && process.getExitCode() == 0;
}

/** A real left-button click at a point on screen, the button held for a moment as a hand does. */
void realClickAt (juce::Point<int> screenPos)
{
    ASSERT_TRUE (xdotool ("mousemove " + juce::String (screenPos.x) + " " + juce::String (screenPos.y)));
    runMessageLoopFor (40);
    ASSERT_TRUE (xdotool ("mousedown 1"));
    runMessageLoopFor (120);
    ASSERT_TRUE (xdotool ("mouseup 1"));
    runMessageLoopFor (60);
}

/** Which window holds the X focus and which component the framework's focus: "X dialog, focus
    dialog" when the dialog has both. */
juce::String describeFocus (juce::Component* dialog, juce::Component& editor)
{
    const auto* dialogPeer = dialog != nullptr ? dialog->getPeer() : nullptr;
    const auto* editorPeer = editor.getPeer();
    const auto x = dialogPeer != nullptr && dialogPeer->isFocused() ? "dialog"
                 : editorPeer != nullptr && editorPeer->isFocused() ? "editor"
                                                                    : "elsewhere";
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const auto* window = dialog != nullptr ? dialog->getTopLevelComponent() : nullptr;
    const auto owner = focused == nullptr ? "none"
                     : window != nullptr && (window == focused || window->isParentOf (focused)) ? "dialog"
                     : (&editor == focused || editor.isParentOf (focused)) ? "editor"
                                                                          : "other";
    return juce::String ("X ") + x + ", focus " + owner;
}

juce::Point<int> screenCentreOf (juce::Component& c)
{
    return c.getScreenBounds().getCentre();
}

class EditorPointerTest : public EditorFixture
{
protected:
    /** The editor at a "sizeRatio", undecorated, its top-left corner at a point on screen. */
    GuipluginAudioProcessorEditor& openEditorAt (double ratio, juce::Point<int> topLeft)
    {
        editor.reset();
        storeSizeRatio (ratio);
        editor.reset (dynamic_cast<GuipluginAudioProcessorEditor*> (processor->createEditor()));
        editor->setTopLeftPosition (topLeft);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->toFront (true);
        runMessageLoopFor (150);
        EXPECT_TRUE (waitForWholeSkin (*editor));
        return *editor;
    }
};
} // namespace

//==============================================================================
TEST_F (EditorPointerTest, TheFirstClickAfterTheDropDownClosesActs)
{
    // Ten presets in "Bass", so that its list reaches below the editor at the default size: a pick
    // there leaves the pointer over no window of the plug-in when the button comes up.
    auto& manager = *processor->getPresetManager();
    const auto bass = presetFolder().getChildFile ("Bass");
    bass.createDirectory();
    const juce::StringArray names { "A", "B", "C", "D", "E", "F", "G", "H", "I", "J" };

    for (const auto& name : names)
        ASSERT_TRUE (manager.savePreset (bass.getChildFile (name + ".rcp")));

    manager.loadPreset (bass.getChildFile ("A.rcp"));
    ASSERT_EQ (presetName(), "A");

    auto& e = openEditorAt (0.35, { 100, 100 });
    auto& selector = e.getPresetBar()->getSelector();

    auto openDropDown = [&]
    {
        realClickAt (screenCentreOf (selector));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return selector.isMenuOpen()
                                                       && selector.getMenu()->getSubMenu()->isVisible(); }));
        runMessageLoopFor (60);
    };

    auto pickRow = [&] (int row)
    {
        auto* sub = selector.getMenu()->getSubMenu();
        const auto point = sub->localPointToGlobal (juce::Point<int> (60, 7 + 32 * row + 16 - sub->getScrollOffset()));
        EXPECT_FALSE (e.getScreenBounds().contains (point)) << "the pick should lie outside the editor";
        realClickAt (point);
    };

    // The recursive list runs Bass/A to Bass/J, then the Factory "Default".
    struct Case { const char* name; std::function<void()> closeTheDropDown; const char* afterClose; const char* afterNext; };
    const Case cases[] = {
        { "pick a preset", [&] { pickRow (8); }, "I", "J" },
        { "press on the header",
          [&] { realClickAt (selector.getMenu()->localPointToGlobal (juce::Point<int> (150, 18))); },
          "J", "Default" },
        { "press on the band under the rows", // two categories: rows end at 36 + 2 * 38
          [&] { realClickAt (selector.getMenu()->localPointToGlobal (juce::Point<int> (150, 36 + 2 * 38 + 7))); },
          "Default", "A" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        openDropDown();
        c.closeTheDropDown();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! selector.isMenuOpen(); }));
        EXPECT_EQ (presetName(), c.afterClose);

        // One click on Next, and the preset advances.
        realClickAt (screenCentreOf (e.getNextButton()));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return presetName() == c.afterNext; }, 500)) << presetName();
    }

    // A toggle, too, takes the first click after a pick.
    openDropDown();
    pickRow (8);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! selector.isMenuOpen(); }));
    ASSERT_EQ (presetName(), "I");
    const auto overDrive = e.getOverDriveToggle().getToggleState();
    realClickAt (screenCentreOf (e.getOverDriveToggle()));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return e.getOverDriveToggle().getToggleState() != overDrive; }, 500));
}

//==============================================================================
// Return and Escape as the X server delivers them to the focused dialog: typed into the save
// dialog's name field, or pressed in the delete and About boxes.
TEST_F (EditorPointerTest, ReturnAndEscapeAnswerTheDialogs)
{
    auto& e = openEditorAt (0.35, { 100, 100 });
    juce::StringArray opened;
    e.openWebPage = [&] (const juce::URL& url) { opened.add (url.toString (false)); };
    const auto keyed = presetFolder().getChildFile ("User/Keyed.rcp");

    // Keys go where the X focus is: wait until the dialog's window has held it for a moment (a
    // loaded machine may take a while to hand it over from the window that just closed, and the
    // window manager may pass it around once more meanwhile).
    juce::uint32 keysSentAt = 0;
    auto keys = [&keysSentAt, &e] (juce::StringArray commands) -> DialogDriver::Action
    {
        return [commands, &keysSentAt, &e] (ModernStyledDialog& dialog)
        {
            keysSentAt = 0;
            juce::Component::SafePointer<ModernStyledDialog> safe (&dialog);
            juce::uint32 focusedSince = 0;
            const auto start = juce::Time::getMillisecondCounter();
            juce::StringArray trail; // where the focus was, at each change (for the failure message)
            const auto holdsTheFocus = [&]
            {
                const auto now = juce::Time::getMillisecondCounter();
                // Typed text goes to the name field, when the dialog has one: the field itself must hold it.
                const auto focused = safe != nullptr && safe->getPeer() != nullptr && safe->getPeer()->isFocused()
                                  && (safe->getTextField().isShowing() ? safe->getTextField().hasKeyboardFocus (false)
                                                                       : safe->hasKeyboardFocus (true));
                const auto where = describeFocus (safe, e);
                if (trail.isEmpty() || ! trail[trail.size() - 1].endsWith (where))
                    trail.add (juce::String (now - start) + " ms " + where);
                focusedSince = focused ? (focusedSince != 0 ? focusedSince : now) : 0;
                return focusedSince != 0 && now - focusedSince >= 200;
            };
            EXPECT_TRUE (runMessageLoopUntil (holdsTheFocus, 10000))
                << "the dialog never held the keyboard focus: " << trail.joinIntoString ("; ");

            for (const auto& command : commands)
                EXPECT_TRUE (xdotool (command)) << command;

            keysSentAt = juce::Time::getMillisecondCounter();
        };
    };

    struct Case
    {
        const char* label;
        juce::Button& button;
        std::vector<DialogDriver::Action> answers;
        std::function<bool()> outcome;
    };
    const Case cases[] = {
        { "save, Escape in the name field", e.getSaveButton(), { keys ({ "type Kept", "key Escape" }) },
          [&] { return ! presetFolder().getChildFile ("User").exists() && presetName() == "Default"; } },
        { "save, Return in the name field", e.getSaveButton(), { keys ({ "type Keyed", "key Return" }) },
          [&] { return keyed.existsAsFile() && presetName() == "Keyed"; } },
        { "save, Return with a refused name, Return on the message", e.getSaveButton(),
          { keys ({ "type a/b", "key Return" }), keys ({ "key Return" }) },
          [&] { return ! presetFolder().getChildFile ("User/a").exists() && presetName() == "Keyed"; } },
        { "delete, Escape", e.getDeleteButton(), { keys ({ "key Escape" }) }, [&] { return keyed.existsAsFile(); } },
        { "delete, Return", e.getDeleteButton(), { keys ({ "key Return" }) }, [&] { return ! keyed.exists() && presetName().isEmpty(); } },
        { "About, Escape", e.getInfoButton(), { keys ({ "key Escape" }) }, [&] { return opened.isEmpty(); } },
        { "About, Return", e.getInfoButton(), { keys ({ "key Return" }) }, [&] { return opened.size() == 1; } },
    };

    // Keys that do nothing would leave a dialog's modal loop running for good: once every answer
    // has been keyed, a dialog still open five seconds later is closed here (and counted), as is
    // any dialog still open after twenty seconds.
    struct Watchdog : juce::Timer
    {
        Watchdog (DialogDriver& d, const juce::uint32& sentAt) : driver (d), keysSentAt (sentAt) { startTimer (100); }
        ~Watchdog() override { stopTimer(); }

        void timerCallback() override
        {
            const auto now = juce::Time::getMillisecondCounter();
            auto* dialog = findOpenDialog();

            if (dialog == nullptr)
            {
                openSince = 0;
                return;
            }

            if (openSince == 0)
                openSince = now;

            const auto answered = driver.isDone() && keysSentAt != 0;

            if ((answered && now - keysSentAt > 5000) || now - openSince > 20000)
            {
                dialog->getCloseButton().triggerClick();
                ++closed;
                openSince = 0;
            }
        }

        DialogDriver& driver;
        const juce::uint32& keysSentAt;
        juce::uint32 openSince = 0;
        int closed = 0;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        keysSentAt = 0;
        DialogDriver driver (c.answers);
        Watchdog watchdog (driver, keysSentAt);
        clickAndWait (c.button, [&] { return driver.isDone() && findOpenDialog() == nullptr; }, 30000);

        EXPECT_EQ (watchdog.closed, 0) << "the keys left a dialog open";
        EXPECT_EQ (driver.seen.size(), c.answers.size());
        EXPECT_TRUE (c.outcome());
    }
}

//==============================================================================
TEST_F (EditorPointerTest, AKnobsWholeRangeTakesTwoHundredFiftyScreenPixelsAtAnySize)
{
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;

    struct Size { double ratio; juce::Point<int> topLeft; };
    for (const auto& size : { Size { 0.35, { 100, 400 } }, Size { 0.5, { 100, 300 } }, Size { 1.0, { 0, 0 } } })
    {
        auto& e = openEditorAt (size.ratio, size.topLeft);
        int knobsDragged = 0;

        for (auto* knob : std::initializer_list<juce::Slider*> { e.getDriveKnob(), e.getOutputKnob(), e.getInputTrimKnob(),
                                                                 e.getOutputTrimKnob(), e.getMixKnob(), e.getLowPassKnob(),
                                                                 e.getHighPassKnob() })
        {
            const auto start = screenCentreOf (*knob);

            // Only knobs with room on screen for the whole drag.
            if (! screen.contains (start) || start.y - 260 < screen.getY())
                continue;

            SCOPED_TRACE (juce::String (size.ratio) + " " + knob->getName() + " " + knob->getTooltip());
            knob->setValue (knob->getMinimum(), juce::sendNotificationSync);

            injectMouseAtScreen (e, start, {});
            injectMouseAtScreen (e, start, leftButton);

            struct Step { int pixels; double proportion; };
            for (const auto& step : { Step { 25, 0.1 }, Step { 125, 0.5 }, Step { 250, 1.0 } })
            {
                injectMouseAtScreen (e, start - juce::Point<int> (0, step.pixels), leftButton);
                EXPECT_NEAR (knob->valueToProportionOfLength (knob->getValue()), step.proportion, 0.01)
                    << step.pixels << " px";
            }

            injectMouseAtScreen (e, start - juce::Point<int> (0, 250), {});
            ++knobsDragged;
        }

        EXPECT_GE (knobsDragged, 5) << size.ratio;
        editor.reset();
        runMessageLoopFor (30);
    }
}

//==============================================================================
TEST_F (EditorPointerTest, TooltipsFlipLeftOnlyWhenTheyWouldLeaveTheScreen)
{
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    struct Size { double ratio; juce::Point<int> topLeft; };
    for (const auto& size : { Size { 0.35, { 100, 400 } }, Size { 0.35, { 1020, 400 } }, Size { 1.0, { 0, 0 } } })
    {
        auto& e = openEditorAt (size.ratio, size.topLeft);
        auto& tips = e.getTooltipWindow();
        tips.setMillisecondsBeforeTipAppears (10);
        int tipsSeen = 0;

        for (auto* control : std::initializer_list<juce::Component*> { &e.getInfoButton(), e.getDriveKnob(),
                                                                       &e.getPreviousButton(), e.getMixKnob(),
                                                                       &e.getSaveButton(), e.getOutputKnob(),
                                                                       &e.getDeleteButton(), e.getHighPassKnob(),
                                                                       &e.getUltraToggle(), &e.getPowerToggle() })
        {
            const auto mouse = screenCentreOf (*control);

            if (! screen.contains (mouse))
                continue;

            SCOPED_TRACE (juce::String (size.ratio) + " at " + mouse.toString());

            // Away first, so that each control's tip shows afresh.
            injectMouseAtScreen (e, { screen.getRight() - 5, screen.getBottom() - 5 }, {});
            runMessageLoopUntil ([&] { return ! tips.isVisible(); }, 1000);
            injectMouseAtScreen (e, mouse, {});
            injectMouseAtScreen (e, mouse + juce::Point<int> (1, 0), {});

            if (! runMessageLoopUntil ([&] { return tips.isVisible() && tips.isOnDesktop(); }, 1500))
            {
                ADD_FAILURE() << "no tooltip";
                continue;
            }

            ++tipsSeen;
            const auto tip = tips.getScreenBounds();
            EXPECT_GE (tip.getX(), screen.getX());
            EXPECT_LE (tip.getRight(), screen.getRight());

            // Right of the pointer when it fits there, left of it only when it does not.
            const auto x = mouse.x + 1;
            if (x + 20 + tip.getWidth() <= screen.getRight())
            {
                EXPECT_GT (tip.getX(), x) << tip.toString();
            }
            else if (x + tip.getWidth() > screen.getRight())
            {
                EXPECT_LT (tip.getRight(), x) << tip.toString();
            }
        }

        EXPECT_GE (tipsSeen, 5);
        editor.reset();
        runMessageLoopFor (30);
    }
}
