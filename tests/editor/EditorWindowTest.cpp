// The editor window: size and the settings file, layout on the design grid, attachments, the link,
// the type toggles, tooltips, and the preset actions driven through the real buttons and dialogs.
#include "editor/EditorTestSupport.h"

#include "common/GuiTestHelpers.h"

#include "presets/ModernPresetSelectorWrapper.h"
#include "processor/ParameterIds.h"
#include "processor/ProcessorPresetManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <atomic>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dromlith::test;

namespace
{
// Fixture for the editor window tests: the processor comes from EditorFixture, and each test opens
// the editor through openEditor and reads or writes parameters through the helpers below.
class EditorTest : public EditorFixture
{
protected:
    // Opens the editor as a desktop window with a title bar and runs the message loop briefly so
    // the window can appear. It then waits for the skin; a skin that never completes fails the
    // test but still returns the editor, so later checks still run.
    GuipluginAudioProcessorEditor& openEditor()
    {
        // createEditor hands over a raw pointer; ownership passes to the fixture's editor member,
        // which TearDown resets before the processor.
        editor.reset (dynamic_cast<GuipluginAudioProcessorEditor*> (processor->createEditor()));
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        runMessageLoopFor (20);
        EXPECT_TRUE (waitForWholeSkin (*editor));
        return *editor;
    }

    // Reads the parameter's raw atomic value in plain units, for example 100 for a full mix rather
    // than a normalised 1.0.
    float param (const char* id) { return processor->getValueTreeState().getRawParameterValue (id)->load(); }

    // Changes a parameter the way a host does. The plain value is first mapped into 0..1, so
    // setParam ("drymixKnob", 40.0f) writes the normalised position of 40 on that parameter's
    // range.
    void setParam (const char* id, float plain)
    {
        auto* p = processor->getValueTreeState().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    // The name the preset selector currently displays, which can differ from the state's stored
    // name until the bar's poll has run.
    juce::String shownName() { return editor->getPresetBar()->getSelector().currentPresetName; }

};

/** A press of the left button in the middle of a component, as the framework hands it over. */
juce::MouseEvent mouseEventOn (juce::Component& c, int clicks)
{
    // Both the press time and the event time are this moment, so nothing reads the event as a drag
    // or a late click.
    const auto now = juce::Time::getCurrentTime();
    // The event position is in the component's own coordinates, so the centre of its local bounds
    // is a point inside it at any scale.
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    return { juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &c, &c, now, centre, now, clicks, false };
}

/** A value change made the way the user's drag, wheel turn or double-click makes it: inside the
    knob's drag notifications. */
void turnAsTheUser (juce::Slider& knob, double value)
{
    // The scoped notification calls the slider's drag start and drag end around the change, so the
    // editor sees a user gesture rather than a host update.
    juce::Slider::ScopedDragNotification gesture (knob);
    // A synchronous notification makes the slider's listeners, including any link logic, run
    // before setValue returns.
    knob.setValue (value, juce::sendNotificationSync);
}

/** Records the order in which parameters change. */
struct ParameterLog : juce::AudioProcessorValueTreeState::Listener
{
    // Registers as a listener for each given parameter id and keeps the ids so the destructor can
    // remove exactly the same registrations.
    ParameterLog (juce::AudioProcessorValueTreeState& t, std::initializer_list<const char*> ids) : tree (t)
    {
        for (auto* id : ids)
        {
            tree.addParameterListener (id, this);
            watched.add (id);
        }
    }

    ~ParameterLog() override
    {
        for (const auto& id : watched)
            tree.removeParameterListener (id, this);
    }

    // Logs each change as "id=value" with the value rounded to an integer, so a switch-off of
    // typeTbutton shows up as "typeTbutton=0". The order of entries is the order of the callbacks.
    void parameterChanged (const juce::String& id, float value) override
    {
        entries.add (id + "=" + juce::String (juce::roundToInt (value)));
    }

    juce::AudioProcessorValueTreeState& tree;
    juce::StringArray watched, entries;
};

/** A dialog that reports a failure: an OK-only message with that title that holds each text. */
void expectFailureMessage (const DialogDriver::Seen& seen, const char* title, std::initializer_list<const char*> texts)
{
    // The title has to match exactly, while each expected text only has to occur somewhere in the
    // message.
    EXPECT_EQ (seen.title, title);
    EXPECT_EQ (seen.primary, "OK");
    // An OK-only dialog is one whose secondary button is hidden, whatever that button's text may
    // be.
    EXPECT_FALSE (seen.secondaryVisible);

    for (auto* text : texts)
        EXPECT_TRUE (seen.message.contains (text)) << seen.message;
}

/** Makes the entries of a folder impossible to remove while it lives: by its mode for an ordinary
    user, by the immutable flag for root (whom modes do not stop), where the file system has it. */
class UndeletableFolder
{
public:
    // The path is copied into a std::string at construction, so the unlock in the destructor uses
    // the same path even if the File would later change.
    explicit UndeletableFolder (const juce::File& f) : path (f.getFullPathName().toStdString())
    {
        // byMode is initialised before this body runs, because it is declared and initialised in
        // the class before the body executes. An effective user that is not root gets mode 0555,
        // which stops entries being unlinked; root gets the immutable flag instead.
        locked = byMode ? chmod (path.c_str(), 0555) == 0 : setImmutable (true);
    }

    // Undoes only what actually succeeded: a failed chmod or ioctl leaves locked false, and then
    // nothing is restored.
    ~UndeletableFolder()
    {
        if (locked)
            byMode ? (void) chmod (path.c_str(), 0755) : (void) setImmutable (false);
    }

    bool isLocked() const noexcept { return locked; }

private:
    // Reads the directory's inode flags, sets or clears FS_IMMUTABLE_FL, and writes them back. It
    // reports true only when the open, the read and the write all succeed.
    bool setImmutable (bool on) const
    {
        const auto fd = open (path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        auto ok = fd >= 0 && ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // Short-circuiting keeps the write ioctl from being tried on an invalid descriptor or
        // after a failed read.
        ok = ok && ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;

        // The descriptor is closed on every path where the open succeeded, whether or not the
        // ioctls worked.
        if (fd >= 0)
            close (fd);

        return ok;
    }

    std::string path;
    // The effective user id is taken once, when the object is constructed.
    bool byMode = geteuid() != 0;
    bool locked = false;
};
} // namespace

//==============================================================================
// Size and the settings file.
TEST_F (EditorTest, FirstOpeningIs892By359AndReopensTheSame)
{
    // With no stored ratio (SetUp removed the settings files), the editor opens at the default
    // size.
    openEditor();
    EXPECT_EQ (editor->getWidth(), 892);
    EXPECT_EQ (editor->getHeight(), 359);

    editor.reset();
    // Closing stores the width as a ratio of the design width: 892.0f / 2551.0f, computed in
    // single precision and widened to double, gives this value.
    EXPECT_DOUBLE_EQ (readStoredSizeRatio(), 0.3496668040752411);
    EXPECT_TRUE (EditorSettings::getCommonSettingsFile().existsAsFile());

    // Reopening reads the stored ratio back. 0.3496668... × 2551 gives 892 again, so the size
    // survives the round trip.
    openEditor();
    EXPECT_EQ (editor->getWidth(), 892);
    EXPECT_EQ (editor->getHeight(), 359);
}

TEST_F (EditorTest, StoredRatioGivesTheOpeningSize)
{
    struct Case { juce::var stored; int width, height; };
    // Each ratio maps to a width of 2551 × ratio and a height of 1028 × ratio, with the fraction
    // truncated: 0.5 gives 1275.5 → 1275 and 514. The minimum width 637 gives a height of 637 ×
    // 1028 / 2551 ≈ 256.7 → 256.
    const Case cases[] = {
        { 1.0, 2551, 1028 },
        { 0.5, 1275, 514 },
        { (double) (637.0f / 2551.0f), 637, 256 }, // the minimum width; the height is not constrained
        { 0.1, 637, 256 },                         // below the limits: brought up to the minimum
        { 5.0, 2551, 1028 },                       // above: down to the design size
        { 0.0, 892, 359 },                         // unusable values give the default
        { -0.5, 892, 359 },
        { std::numeric_limits<double>::quiet_NaN(), 892, 359 },
        { std::numeric_limits<double>::infinity(), 892, 359 },
        { "not a number", 892, 359 },
    };

    for (const auto& c : cases)
    {
        // Rewrites the settings file for each case; a void var would remove it instead.
        storeSizeRatio (c.stored);
        openEditor();
        EXPECT_EQ (editor->getWidth(), c.width) << c.stored.toString();
        EXPECT_EQ (editor->getHeight(), c.height) << c.stored.toString();
        // The editor is closed before the next case, which stores a new ratio; closing writes its
        // own ratio, and the next storeSizeRatio call deletes that again.
        editor.reset();
    }
}

TEST_F (EditorTest, ClosingStoresTheCurrentWidth)
{
    openEditor();
    // 1700 × 1028 / 2551 ≈ 685.06, so this height keeps the design proportions.
    editor->setSize (1700, 685);
    editor.reset();
    // The stored ratio is the single-precision quotient of the width by 2551, widened to double.
    EXPECT_DOUBLE_EQ (readStoredSizeRatio(), (double) (1700.0f / 2551.0f));

    openEditor();
    EXPECT_EQ (editor->getWidth(), 1699); // the truncated product of the single-precision ratio
}

TEST_F (EditorTest, SettingsFallBackToTheUsersFileWhenTheSharedOneCannotBeWritten)
{
    // getenv returns null when the variable is unset; juce::String turns that into an empty
    // string.
    const auto previous = juce::String (std::getenv (EditorSettings::overrideVariable));
    const auto blocker = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("blocker");
    // A plain file in the home folder: the shared settings path below it can never be created as a
    // folder, so writing the shared file fails.
    ASSERT_TRUE (blocker.replaceWithText ("a file, so no folder can be made below it"));
    setenv (EditorSettings::overrideVariable, blocker.getChildFile ("shared").getFullPathName().toRawUTF8(), 1);

    const auto userFile = EditorSettings::getUserSettingsFile();
    userFile.deleteFile();
    // The per-user fallback has to live under the home folder, apart from the shared location that
    // is being overridden.
    EXPECT_TRUE (userFile.isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));

    openEditor();
    editor->setSize (1275, 514);
    editor.reset();

    // The shared file was never made, so the only copy of the ratio is in the user's file.
    EXPECT_FALSE (EditorSettings::getCommonSettingsFile().exists());
    ASSERT_TRUE (userFile.existsAsFile());
    juce::PropertiesFile stored (userFile, EditorSettings::makeOptions());
    EXPECT_DOUBLE_EQ (stored.getDoubleValue ("sizeRatio"), (double) (1275.0f / 2551.0f));

    openEditor();
    // 1275.0f / 2551.0f in single precision, multiplied back by 2551 and truncated, gives 1274,
    // one below the size that was saved, just as 1700 came back as 1699.
    EXPECT_EQ (editor->getWidth(), 1274);
    editor.reset();

    // Puts the override variable back before deleting the user file, so later tests resolve the
    // settings paths as before.
    setenv (EditorSettings::overrideVariable, previous.toRawUTF8(), 1);
    userFile.deleteFile();
}

TEST_F (EditorTest, SizeLimitsKeepTheAspectRatio)
{
    openEditor();
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The minimum height 257 is the rounded value of 637 × 1028 / 2551 ≈ 256.7, while the
    // opening-size table expects 256 there, which is why the existing comment says height is not
    // constrained at that width.
    EXPECT_EQ (constrainer->getMinimumWidth(), 637);
    EXPECT_EQ (constrainer->getMinimumHeight(), 257);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2551);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1028);
    // The aspect ratio is exactly design width over design height, so any size the constrainer
    // allows keeps the layout's proportions.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 2551.0 / 1028.0);
    EXPECT_TRUE (editor->isResizable());
}

//==============================================================================
// Layout: every child at its design rectangle, scaled as a whole.
TEST_F (EditorTest, ChildrenSitAtTheirDesignRectanglesTimesTheScale)
{
    // Two scales are checked, because children that were laid out directly in window pixels would
    // only match the design at a ratio of 1.0.
    for (const double ratio : { 0.5, 1.0 })
    {
        storeSizeRatio (ratio);
        auto& e = openEditor();
        // The scale is derived from the actual width, so at a ratio of 0.5 it is 1275 / 2551, not
        // exactly 0.5.
        const auto scale = (float) e.getWidth() / 2551.0f;

        struct Case { const char* name; juce::Component* child; juce::Rectangle<int> design; };
        const Case cases[] = {
            { "drive", e.getDriveKnob(), { 548, 312, 399, 383 } },
            { "output", e.getOutputKnob(), { 1626, 306, 371, 381 } },
            { "input trim", e.getInputTrimKnob(), { 1551, 822, 118, 109 } },
            { "output trim", e.getOutputTrimKnob(), { 1731, 822, 118, 109 } },
            { "mix", e.getMixKnob(), { 1157, 650, 247, 254 } },
            { "low-pass", e.getLowPassKnob(), { 2105, 822, 118, 109 } },
            { "high-pass", e.getHighPassKnob(), { 1926, 822, 118, 109 } },
            { "overdrive", &e.getOverDriveToggle(), { 206, 490, 220, 279 } },
            { "type T", &e.getTypeTToggle(), { 525, 790, 124, 118 } },
            { "type P1", &e.getTypeP1Toggle(), { 678, 790, 124, 118 } },
            { "type P2", &e.getTypeP2Toggle(), { 830, 790, 124, 118 } },
            { "info", &e.getInfoButton(), { 36, 17, 130, 130 } },
            { "preset bar", e.getPresetBar(), { 614, 27, 864, 100 } },
            { "previous", &e.getPreviousButton(), { 1552, 34, 81, 81 } },
            { "next", &e.getNextButton(), { 1646, 34, 81, 81 } },
            { "save", &e.getSaveButton(), { 1765, 34, 81, 81 } },
            { "delete", &e.getDeleteButton(), { 1857, 34, 81, 81 } },
            { "label I", &e.getKnobLetterLabel (0), { 1491, 850, 60, 60 } },
            { "label O", &e.getKnobLetterLabel (1), { 1671, 850, 60, 60 } },
            { "label M", &e.getKnobLetterLabel (2), { 1025, 850, 56, 60 } },
            { "label H", &e.getKnobLetterLabel (3), { 1862, 850, 56, 60 } },
            { "label L", &e.getKnobLetterLabel (4), { 2040, 850, 56, 60 } },
            { "link", &e.getLinkToggle(), { 1576, 197, 96, 94 } },
            { "power", &e.getPowerToggle(), { 2093, 538, 206, 206 } },
            { "ultra", &e.getUltraToggle(), { 2116, 260, 145, 141 } },
            { "valve", &e.getValveFilmStrip(), { 1130, 186, 302, 438 } },
        };

        for (const auto& c : cases)
        {
            ASSERT_NE (c.child, nullptr) << c.name;
            EXPECT_EQ (c.child->getParentComponent(), &e) << c.name;
            EXPECT_TRUE (c.child->isVisible()) << c.name;
            // The bounds stay in design units at every size; only the child's transform changes
            // with the window.
            EXPECT_EQ (c.child->getBounds(), c.design) << c.name << " at ratio " << ratio;

            // Mapping the design rectangle through the child's transform gives where the child
            // appears in the window. It must equal the design rectangle times the scale, to within
            // a thousandth of a pixel.
            const auto inWindow = c.design.toFloat().transformedBy (c.child->getTransform());
            const auto expected = c.design.toFloat() * scale;
            EXPECT_NEAR (inWindow.getX(), expected.getX(), 1.0e-3) << c.name;
            EXPECT_NEAR (inWindow.getY(), expected.getY(), 1.0e-3) << c.name;
            EXPECT_NEAR (inWindow.getRight(), expected.getRight(), 1.0e-3) << c.name;
            EXPECT_NEAR (inWindow.getBottom(), expected.getBottom(), 1.0e-3) << c.name;
        }

        editor.reset();
    }
}

TEST_F (EditorTest, AtHalfSizeTheDriveKnobAndPresetBarCoverTheirWindowAreas)
{
    storeSizeRatio (0.5);
    auto& e = openEditor();
    // This sets the scale for the checks below, about 0.49980: the drive knob's x becomes 548 ×
    // 0.4998 ≈ 273.9 and its right edge 947 × 0.4998 ≈ 473.3.
    ASSERT_EQ (e.getWidth(), 1275); // a scale of 1275 / 2551, a hair below 0.5

    auto inWindow = [] (juce::Component* c) { return c->getBounds().toFloat().transformedBy (c->getTransform()); };
    const auto drive = inWindow (e.getDriveKnob());
    const auto bar = inWindow (e.getPresetBar());

    // The tolerances take in the gap between exact halves of the design coordinates and the
    // slightly smaller real scale.
    EXPECT_NEAR (drive.getX(), 274.0f, 0.25f);
    EXPECT_NEAR (drive.getRight(), 473.5f, 0.25f);
    EXPECT_NEAR (drive.getY(), 156.0f, 0.25f);
    EXPECT_NEAR (drive.getBottom(), 347.5f, 0.25f);
    EXPECT_NEAR (bar.getX(), 307.0f, 0.25f);
    // The preset bar's right edge, 1478 × 0.4998 ≈ 738.7, lies 0.3 from 739, so this check needs
    // the wider tolerance.
    EXPECT_NEAR (bar.getRight(), 739.0f, 0.35f);
    EXPECT_NEAR (bar.getY(), 13.5f, 0.25f);
    EXPECT_NEAR (bar.getBottom(), 63.5f, 0.25f);
}

TEST_F (EditorTest, ZOrderFollowsTheOrderOfAdding)
{
    auto& e = openEditor();
    const juce::Component* expected[] = { &e.getInfoButton(), e.getPresetBar(), e.getDriveKnob(), e.getOutputKnob(),
                                          e.getInputTrimKnob(), e.getOutputTrimKnob(), e.getMixKnob(),
                                          e.getLowPassKnob(), e.getHighPassKnob(), &e.getKnobLetterLabel (0),
                                          &e.getKnobLetterLabel (1), &e.getKnobLetterLabel (2),
                                          &e.getKnobLetterLabel (3), &e.getKnobLetterLabel (4), &e.getSaveButton(),
                                          &e.getDeleteButton(), &e.getPreviousButton(), &e.getNextButton(),
                                          &e.getValveFilmStrip(), &e.getTypeTToggle(), &e.getTypeP1Toggle(),
                                          &e.getTypeP2Toggle(), &e.getOverDriveToggle(), &e.getLinkToggle(),
                                          &e.getUltraToggle(), &e.getPowerToggle() };

    // Starting below any valid index means the first child only has to be present; after that each
    // index must be strictly greater than the one before.
    int previous = -1;
    for (auto* child : expected)
    {
        // getIndexOfChildComponent returns -1 for a component that is not a child; any such child
        // after the first breaks the increasing order and fails.
        const auto index = e.getIndexOfChildComponent (child);
        EXPECT_GT (index, previous);
        previous = index;
    }
}

//==============================================================================
// What the controls show.
TEST_F (EditorTest, TooltipsNamesAndLetters)
{
    auto& e = openEditor();

    struct Case { juce::SettableTooltipClient* control; const char* tip; };
    const Case cases[] = {
        { &e.getInfoButton(), "Info" },
        { &e.getSaveButton(), "Save Preset" },
        { &e.getDeleteButton(), "Delete Preset" },
        { &e.getPreviousButton(), "Last Preset" },
        { &e.getNextButton(), "Next Preset" },
        { e.getInputTrimKnob(), "Input Trim" },
        { e.getOutputTrimKnob(), "Output Trim" },
        { e.getMixKnob(), "Dry/Wet Mix" },
        { e.getLowPassKnob(), "Low Pass Filter" },
        { e.getHighPassKnob(), "High Pass Filter" },
        { e.getDriveKnob(), "Drive" },
        { e.getOutputKnob(), "Output" },
        { &e.getUltraToggle(), "High Quality Mode" },
        { &e.getPowerToggle(), "Power On/Off" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.control->getTooltip(), c.tip);

    // The button's component name and its tooltip are separate: this one shows "Last Preset" as
    // its tip but is named "Previous Preset".
    EXPECT_EQ (e.getPreviousButton().getName(), "Previous Preset");
    EXPECT_EQ (e.getTypeP1Toggle().getName(), "typeP1P1button");

    const char* letters[] = { "I", "O", "M", "H", "L" };
    // The letter labels are indexed 0 to 4 in the order I, O, M, H, L, which is not the order of
    // the knobs in the layout.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (e.getKnobLetterLabel (i).getText(), letters[i]);
}

TEST_F (EditorTest, KnobsReturnToTheParameterDefaultsAndShowTheirUnits)
{
    auto& e = openEditor();

    // shown is a value to format, separate from the default, so that a case such as the output
    // trim can check a negative reading.
    struct Case { juce::Slider* knob; double defaultValue; double shown; const char* text; };
    const Case cases[] = {
        { e.getDriveKnob(), 0.2344, 0.2344, "0.2344" },
        { e.getOutputKnob(), 0.5545, 0.5545, "0.5545" },
        { e.getInputTrimKnob(), 0.0, 0.0, "0.0 dB" },
        { e.getOutputTrimKnob(), 0.0, -3.5, "-3.5 dB" },
        { e.getMixKnob(), 100.0, 100.0, "100.000 %" },
        { e.getLowPassKnob(), 20000.0, 20000.0, "20000.0 Hz" },
        { e.getHighPassKnob(), 20.0, 20.0, "20.0 Hz" },
    };

    for (const auto& c : cases)
    {
        // The knob is moved to its maximum first, so the double-click has a real change to undo.
        c.knob->setValue (c.knob->getMaximum(), juce::sendNotificationSync);
        // Calls the slider's double-click handler directly with a two-click event, rather than
        // going through the peer.
        c.knob->mouseDoubleClick (mouseEventOn (*c.knob, 2));
        EXPECT_NEAR (c.knob->getValue(), c.defaultValue, 1.0e-4) << c.text;
        EXPECT_TRUE (c.knob->isDoubleClickReturnEnabled());
        EXPECT_NEAR (c.knob->getDoubleClickReturnValue(), c.defaultValue, 1.0e-4);
        // getTextFromValue formats the value with the knob's units and precision, for example the
        // mix with three decimals and a percent sign.
        EXPECT_EQ (c.knob->getTextFromValue (c.shown), c.text);
        EXPECT_EQ (c.knob->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (c.knob->getTextBoxPosition(), juce::Slider::NoTextBox);
    }
}

//==============================================================================
// The drive-to-output link.
TEST_F (EditorTest, LinkedOutputFollowsDrive)
{
    auto& e = openEditor();
    // The link toggle starts on in a fresh processor; both the button and the editor's own flag
    // must agree.
    ASSERT_TRUE (e.getLinkToggle().getToggleState());
    ASSERT_TRUE (e.isLinkOn());

    struct Case { double drive, output; };
    // The linked output is 0.7889 minus the drive: 0.3 gives 0.4889, and the default drive 0.2344
    // gives the default output 0.5545.
    for (const auto& c : { Case { 0.3, 0.4889 }, Case { 0.7889, 0.0 }, Case { 0.0, 0.7889 }, Case { 0.2344, 0.5545 } })
    {
        turnAsTheUser (*e.getDriveKnob(), c.drive);
        // The output knob moves at once, during the synchronous drag notification; the output
        // parameter only follows once the message loop has run.
        EXPECT_NEAR (e.getOutputKnob()->getValue(), c.output, 1.0e-6) << "drive " << c.drive;
        EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (param ("outputKnob") - (float) c.output) < 1.0e-5f; }))
            << "drive " << c.drive;
    }

    // A double-click on drive returns it to its default and the output with it.
    turnAsTheUser (*e.getDriveKnob(), 0.6);
    // A double-click goes through the same gesture path as a drag, so the link moves the output
    // back to its default as well.
    e.getDriveKnob()->mouseDoubleClick (mouseEventOn (*e.getDriveKnob(), 2));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (param ("outputKnob") - 0.5545f) < 1.0e-5f; }));
    EXPECT_NEAR (param ("driveKnob"), 0.2344f, 1.0e-5f);

    // Moving output does not move drive.
    e.getOutputKnob()->setValue (0.1, juce::sendNotificationSync);
    // Enough time for any asynchronous write to land, so the unchanged drive proves that output
    // has no link back to drive.
    runMessageLoopFor (20);
    EXPECT_NEAR (param ("driveKnob"), 0.2344f, 1.0e-5f);
}

TEST_F (EditorTest, LinkOffLeavesOutputAlone)
{
    auto& e = openEditor();
    // The click arrives asynchronously, so the loop runs until the link parameter has actually
    // been written off.
    clickAndWait (e.getLinkToggle(), [&] { return param ("linkOnOfFButton") < 0.5f; });
    ASSERT_FALSE (e.isLinkOn());

    turnAsTheUser (*e.getDriveKnob(), 0.3);
    runMessageLoopFor (30);
    EXPECT_NEAR (param ("outputKnob"), 0.5545f, 1.0e-5f);

    // Switched on again (here by the host): output stays until drive next changes.
    setParam ("linkOnOfFButton", 1.0f);
    // The editor's link flag follows the host's write at once, with no message loop needed.
    EXPECT_TRUE (e.isLinkOn());
    runMessageLoopFor (30);
    // Switching the link on again does not recompute the output from the current drive of 0.3.
    EXPECT_NEAR (param ("outputKnob"), 0.5545f, 1.0e-5f);

    turnAsTheUser (*e.getDriveKnob(), 0.4);
    // With the link on again, the next user change of drive to 0.4 gives 0.7889 − 0.4 = 0.3889.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (param ("outputKnob") - 0.3889f) < 1.0e-5f; }));
}

TEST_F (EditorTest, OpeningResizingClosingAndHostUpdatesChangeNoParameter)
{
    struct Case { const char* name; std::vector<std::pair<const char*, float>> settings; };
    const std::vector<Case> cases = {
        { "output set, link on", { { "outputKnob", 0.3f } } },
        { "a saved session", { { "outputKnob", 0.5545f }, { "driveKnob", 0.6311f }, { "lpKnob", 12000.0f } } },
        { "several types on", { { "typeP1button", 1.0f }, { "typeP2button", 1.0f }, { "drymixKnob", 40.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh processor for each case, so one case's settings cannot leak into the next. The
        // old one is released while no editor is open on it.
        processor = std::make_unique<GuipluginAudioProcessor>();

        for (const auto& [id, value] : c.settings)
            setParam (id, value);

        juce::MemoryBlock before;
        // The complete saved state is the reference: any parameter change made while opening,
        // resizing or closing makes the later blob differ.
        processor->getStateInformation (before);

        // A host with a message thread of its own makes the view on its thread (holding the
        // plug-in's message thread lock), so the attachments take the values in later, on the
        // message thread; and after the view is open it sends the values it holds once more.
        std::atomic<bool> made { false };
        // The thread takes the message manager lock, which needs the main thread to keep its
        // message loop running, so the main thread pumps the loop until the flag is set and only
        // joins afterwards.
        std::thread hostThread ([this, &made]
        {
            {
                const juce::MessageManagerLock lock;
                editor.reset (dynamic_cast<GuipluginAudioProcessorEditor*> (processor->createEditor()));
            }

            // Sends every parameter its current value again, as a host does once the view is open;
            // a listener reacting to these echoes must not change any value.
            for (auto* p : processor->getParameters())
                p->setValueNotifyingHost (p->getValue());

            made = true;
        });
        runMessageLoopUntil ([&] { return made.load(); });
        hostThread.join();
        // Adding to the desktop and showing happen back on the message thread, after the host
        // thread has finished.
        auto& e = *editor;
        e.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        e.setVisible (true);
        runMessageLoopFor (50);

        // A resize, a close, a fresh open through openEditor and a final close all follow, each
        // with loop time for deferred work to settle.
        e.setSize (1275, 514);
        runMessageLoopFor (30);
        editor.reset();
        openEditor();
        runMessageLoopFor (30);
        editor.reset();
        runMessageLoopFor (30);

        juce::MemoryBlock after;
        processor->getStateInformation (after);
        // On failure the output and T values are printed, the parameters most likely to have been
        // rewritten.
        EXPECT_TRUE (after == before) << "output " << param ("outputKnob") << ", T " << param ("typeTbutton");
    }
}

TEST_F (EditorTest, LinkFollowsOnlyWhatTheUserDoesToDrive)
{
    auto& e = openEditor();
    ASSERT_TRUE (e.isLinkOn());

    // Host automation of drive leaves the output alone: the host may be automating it too.
    setParam ("driveKnob", 0.5f);
    runMessageLoopFor (30);
    EXPECT_NEAR (e.getDriveKnob()->getValue(), 0.5, 1.0e-4);
    EXPECT_NEAR (param ("outputKnob"), 0.5545f, 1.0e-5f);

    // So does a preset load: the preset's output is what it saved.
    setParam ("driveKnob", 0.1f);
    setParam ("outputKnob", 0.2f);
    juce::MemoryBlock preset;
    // The state saved here, with drive 0.1 and output 0.2, is later restored as if it were a
    // preset load.
    processor->getStateInformation (preset);
    setParam ("driveKnob", 0.7f);
    setParam ("outputKnob", 0.6f);
    // Restoring changes drive from 0.7 to 0.1 through the state; output has to come back as 0.2,
    // not as 0.7889 − 0.1.
    ASSERT_TRUE (processor->restoreState (preset.getData(), (int) preset.getSize()));
    runMessageLoopFor (30);
    EXPECT_NEAR (param ("driveKnob"), 0.1f, 1.0e-5f);
    EXPECT_NEAR (param ("outputKnob"), 0.2f, 1.0e-5f);

    // A turn of the wheel on the drive knob moves the output with it.
    auto& drive = *e.getDriveKnob();
    // The wheel event is handed straight to the slider; the slider turns it into a drag-notified
    // change that the link must follow.
    drive.mouseWheelMove (mouseEventAt (drive, drive.getLocalBounds().getCentre()),
                          juce::MouseWheelDetails { 0.0f, 0.25f, false, false, false });
    const auto driveAfterWheel = drive.getValue();
    // The wheel has to have moved drive up from 0.1; the exact step depends on the slider's wheel
    // handling, so the output is checked against whatever value drive reached.
    EXPECT_GT (driveAfterWheel, 0.1001);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (param ("outputKnob") - (float) (0.7889 - driveAfterWheel)) < 1.0e-4f; }))
        << param ("outputKnob");
}

TEST_F (EditorTest, LinkDoesNothingWhileTheEditorIsClosed)
{
    openEditor();
    editor.reset();

    // With no editor open, nothing applies the link, so a drive change leaves the output at its
    // default.
    setParam ("driveKnob", 0.5f);
    runMessageLoopFor (30);
    EXPECT_NEAR (param ("outputKnob"), 0.5545f, 1.0e-5f);
}

//==============================================================================
// The three type toggles.
TEST_F (EditorTest, OpeningShowsTheTypeThatPlaysAndWritesNothing)
{
    // Several types on (a state made while the editor was closed): the processor plays the first
    // of T, P1, P2 that is on, and that is the toggle shown. Opening writes nothing.
    struct Case { bool t, p1, p2; bool expectT, expectP1, expectP2; };
    // Each row lists the parameter states and then the toggle expected to be shown: the first one
    // on in the order T, P1, P2, or none when all are off.
    const Case cases[] = {
        { true, false, false, true, false, false },
        { true, true, false, true, false, false },
        { true, true, true, true, false, false },
        { true, false, true, true, false, false },
        { false, true, true, false, true, false },
        { false, false, true, false, false, true },
        { false, false, false, false, false, false },
    };

    for (const auto& c : cases)
    {
        // The types are written before the log exists, so only writes made while the editor opens
        // get logged.
        setParam ("typeTbutton", c.t ? 1.0f : 0.0f);
        setParam ("typeP1button", c.p1 ? 1.0f : 0.0f);
        setParam ("typeP2button", c.p2 ? 1.0f : 0.0f);

        // Logging starts just before opening, so any write that opening makes, including a
        // deferred one, shows up in the log.
        ParameterLog log (processor->getValueTreeState(), { "typeTbutton", "typeP1button", "typeP2button" });
        auto& e = openEditor();
        runMessageLoopFor (30);
        // The label reads like "110" for T and P1 on, so it names the failing row.
        const auto label = juce::String ((int) c.t) + juce::String ((int) c.p1) + juce::String ((int) c.p2);

        EXPECT_EQ (e.getTypeTToggle().getToggleState(), c.expectT) << label;
        EXPECT_EQ (e.getTypeP1Toggle().getToggleState(), c.expectP1) << label;
        EXPECT_EQ (e.getTypeP2Toggle().getToggleState(), c.expectP2) << label;
        EXPECT_TRUE (log.entries.isEmpty()) << label << ": " << log.entries.joinIntoString (" ");

        editor.reset();
    }
}

TEST_F (EditorTest, TypesOfAStateWithSeveralOnFollowTheShownToggleAtTheNextChange)
{
    // In a fresh processor T is already on, as the later checks show, so this leaves both T and P1
    // on.
    setParam ("typeP1button", 1.0f); // T and P1 on: T plays and is shown
    auto& e = openEditor();
    ASSERT_TRUE (e.getTypeTToggle().getToggleState());

    // Sent again by a host, unchanged: nothing moves.
    setParam ("typeP1button", 1.0f);
    // An unchanged value sent again must neither move the shown toggle nor switch P1 off.
    runMessageLoopFor (30);
    EXPECT_TRUE (e.getTypeTToggle().getToggleState());
    EXPECT_GT (param ("typeP1button"), 0.5f);

    // T switched off from outside: P1, still on, plays and is shown; nothing is written.
    setParam ("typeTbutton", 0.0f);
    runMessageLoopFor (30);
    // P1 stays on in the parameters; only the shown toggle moves.
    EXPECT_TRUE (e.getTypeP1Toggle().getToggleState());
    EXPECT_GT (param ("typeP1button"), 0.5f);

    // P2 switched on from outside: the others are written off.
    setParam ("typeTbutton", 1.0f);
    setParam ("typeP2button", 1.0f);
    // A type switched on from outside becomes the shown one, and the editor then writes the others
    // off; the loop waits for both writes.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return param ("typeTbutton") < 0.5f && param ("typeP1button") < 0.5f; }));
    EXPECT_TRUE (e.getTypeP2Toggle().getToggleState());
    EXPECT_GT (param ("typeP2button"), 0.5f);

    // A click on the shown toggle of such a state writes the others off.
    editor.reset();
    setParam ("typeTbutton", 1.0f);
    setParam ("typeP1button", 1.0f);
    setParam ("typeP2button", 0.0f);
    auto& reopened = openEditor();
    ASSERT_TRUE (reopened.getTypeTToggle().getToggleState());
    // Clicking the toggle that is already shown still writes off the other type that is on; T
    // itself stays on.
    clickAndWait (reopened.getTypeTToggle(), [&] { return param ("typeP1button") < 0.5f; });
    EXPECT_LT (param ("typeP1button"), 0.5f);
    EXPECT_GT (param ("typeTbutton"), 0.5f);
}

TEST_F (EditorTest, ClickingATypeSwitchesTheOthersOff)
{
    auto& e = openEditor();
    ASSERT_TRUE (e.getTypeTToggle().getToggleState());

    {
        ParameterLog log (processor->getValueTreeState(), { "typeTbutton", "typeP1button", "typeP2button" });
        clickAndWait (e.getTypeP2Toggle(), [&] { return param ("typeP2button") > 0.5f; });
        // The log shows the order of writes: the old type goes off before the new one comes on, so
        // at no point are two types on.
        EXPECT_EQ (log.entries, juce::StringArray ({ "typeTbutton=0", "typeP2button=1" }));
    }

    EXPECT_FALSE (e.getTypeTToggle().getToggleState());
    EXPECT_TRUE (e.getTypeP2Toggle().getToggleState());

    {
        // Clicking the one that is on keeps it on and writes nothing.
        ParameterLog log (processor->getValueTreeState(), { "typeTbutton", "typeP1button", "typeP2button" });
        // A short fixed wait, with no condition to end it early, because the test expects nothing
        // to change.
        clickAndWait (e.getTypeP2Toggle(), [] { return false; }, 100);
        EXPECT_TRUE (log.entries.isEmpty()) << log.entries.joinIntoString (" ");
        EXPECT_TRUE (e.getTypeP2Toggle().getToggleState());
    }

    // The host switching P1 on switches P2 off, and the editor writes that once the host's call
    // has returned (a host does not hear of a write made inside it).
    setParam ("typeP1button", 1.0f);
    EXPECT_TRUE (e.getTypeP1Toggle().getToggleState());
    EXPECT_FALSE (e.getTypeP2Toggle().getToggleState());
    // Immediately after the host's call the toggles already show P1, while the P2 parameter is
    // still on; the write that switches it off comes later from the message loop.
    EXPECT_GT (param ("typeP2button"), 0.5f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return param ("typeP2button") < 0.5f; }));

    // Switched off from outside: only its own toggle goes off.
    setParam ("typeP1button", 0.0f);
    // A type switched off from outside leaves no toggle on, and no other type is turned on in its
    // place.
    EXPECT_FALSE (e.getTypeTToggle().getToggleState() || e.getTypeP1Toggle().getToggleState()
                  || e.getTypeP2Toggle().getToggleState());
}

TEST_F (EditorTest, SimpleTogglesWriteTheirParameters)
{
    auto& e = openEditor();

    struct Case { juce::Button* toggle; const char* id; };
    for (const auto& c : { Case { &e.getOverDriveToggle(), "overDriveButton" }, Case { &e.getUltraToggle(), "ultraButton" },
                           Case { &e.getPowerToggle(), "powerButton" } })
    {
        // The starting state is read from the parameter, so the test does not depend on each
        // toggle's default.
        const auto before = param (c.id) > 0.5f;
        EXPECT_EQ (c.toggle->getToggleState(), before) << c.id;
        // The wait ends once the parameter has flipped, which proves the click wrote the new
        // value.
        clickAndWait (*c.toggle, [&] { return (param (c.id) > 0.5f) != before; });
        EXPECT_EQ (c.toggle->getToggleState(), ! before) << c.id;
    }
}

//==============================================================================
// Presets through the buttons and the dialogs.
TEST_F (EditorTest, SaveReplaceAndDeleteThroughTheButtons)
{
    auto& e = openEditor();
    // Saved presets go into the User subfolder with the .rcp extension.
    const auto warm = presetFolder().getChildFile ("User/Warm.rcp");

    setParam ("driveKnob", 0.3f);
    {
        DialogDriver driver ({ DialogDriver::type ("Warm") });
        // The driver types the name and clicks SAVE; the wait ends once every action has run and
        // no dialog is left.
        clickAndWait (e.getSaveButton(), [&] { return driver.isDone() && findOpenDialog() == nullptr; });
        ASSERT_EQ (driver.seen.size(), 1u);
        EXPECT_EQ (driver.seen[0].title, "Save Preset");
        EXPECT_EQ (driver.seen[0].primary, "SAVE");
    }
    ASSERT_TRUE (warm.existsAsFile());
    EXPECT_EQ (presetName(), "Warm");
    EXPECT_EQ (shownName(), "Warm");

    // Saving the same name again replaces the file without asking.
    setParam ("driveKnob", 0.6f);
    {
        DialogDriver driver ({ DialogDriver::type ("Warm") });
        clickAndWait (e.getSaveButton(), [&] { return driver.isDone() && findOpenDialog() == nullptr; });
        // A replace asks nothing further, so the name prompt is the only dialog.
        EXPECT_EQ (driver.seen.size(), 1u);
    }
    setParam ("driveKnob", 0.1f);
    // Drive is changed before loading, so reading 0.6 back proves the second save replaced the
    // file.
    processor->getPresetManager()->loadPreset (warm);
    EXPECT_NEAR (param ("driveKnob"), 0.6f, 1.0e-5f);

    // Delete: the question names the preset; CANCEL keeps the file, DELETE removes it.
    {
        // The secondary button is CANCEL here, so dismiss answers the question with no.
        DialogDriver driver ({ DialogDriver::dismiss() });
        clickAndWait (e.getDeleteButton(), [&] { return driver.isDone() && findOpenDialog() == nullptr; });
        ASSERT_EQ (driver.seen.size(), 1u);
        EXPECT_EQ (driver.seen[0].message, "Are you sure you want to delete \"Warm\"?");
    }
    EXPECT_TRUE (warm.existsAsFile());

    {
        DialogDriver driver ({ DialogDriver::confirm() });
        clickAndWait (e.getDeleteButton(), [&] { return driver.isDone() && findOpenDialog() == nullptr; });
    }
    // After confirming, the file is gone and both the stored and the shown name become empty; the
    // selector index is -1, meaning nothing is selected.
    EXPECT_FALSE (warm.exists());
    EXPECT_EQ (presetName(), "");
    EXPECT_EQ (shownName(), "");
    EXPECT_EQ (e.getPresetBar()->getSelector().currentPresetIndex, -1);
    // Deleting leaves the parameter values as they were.
    EXPECT_NEAR (param ("driveKnob"), 0.6f, 1.0e-5f);
}

// A preset saved under the name of a Factory preset: the menu marks the saved one, and Delete
// removes that one, never the Factory file of the same name.
TEST_F (EditorTest, DeleteRemovesTheSavedPresetNotTheFactoryOneOfTheSameName)
{
    auto& e = openEditor();
    const auto factory = presetFolder().getChildFile ("Default.rcp");
    const auto user = presetFolder().getChildFile ("User/Default.rcp");
    // The processor writes a Factory Default.rcp into the preset folder, and SetUp had emptied
    // that folder.
    ASSERT_TRUE (factory.existsAsFile());

    {
        DialogDriver driver ({ DialogDriver::type ("Default") });
        clickAndWait (e.getSaveButton(), [&] { return driver.isDone() && findOpenDialog() == nullptr; });
    }
    ASSERT_TRUE (user.existsAsFile());
    // Numbering: User/Default 0, then the Factory Default 1.
    EXPECT_EQ (e.getPresetBar()->getSelector().currentPresetIndex, 0);

    {
        DialogDriver driver ({ DialogDriver::confirm() });
        clickAndWait (e.getDeleteButton(), [&] { return driver.isDone() && findOpenDialog() == nullptr; });
        ASSERT_EQ (driver.seen.size(), 1u);
        EXPECT_EQ (driver.seen[0].message, "Are you sure you want to delete \"Default\"?");
    }
    // Only the User file is removed, and the Factory file of the same name remains.
    EXPECT_FALSE (user.exists());
    EXPECT_TRUE (factory.existsAsFile());
    EXPECT_EQ (presetName(), "");
}

TEST_F (EditorTest, SaveDialogAnswersThatSaveNothing)
{
    auto& e = openEditor();

    struct Case { const char* label; DialogDriver::Action action; };
    // Three ways of leaving the save prompt: CANCEL, SAVE with an empty name, and the close box.
    // None of them may save or report anything.
    const Case cases[] = {
        { "cancel", DialogDriver::dismiss() },
        { "empty name", DialogDriver::type ("") },
        { "close box", [] (ModernStyledDialog& d) { d.getCloseButton().triggerClick(); } },
    };

    for (const auto& c : cases)
    {
        DialogDriver driver ({ c.action });
        clickAndWait (e.getSaveButton(), [&] { return driver.isDone() && findOpenDialog() == nullptr; });
        // Extra loop time lets a second dialog appear if one were going to, before the count is
        // checked.
        runMessageLoopFor (50);
        EXPECT_EQ (driver.seen.size(), 1u) << c.label; // no second dialog
        // Not even the User folder is made when nothing is saved.
        EXPECT_FALSE (presetFolder().getChildFile ("User").exists()) << c.label;
        // The name stays "Default", the Factory preset that a fresh processor starts on.
        EXPECT_EQ (presetName(), "Default") << c.label;
    }
}

TEST_F (EditorTest, SaveKeepsANameOfSpacesAndRefusesNamesThatLeaveTheUserFolder)
{
    auto& e = openEditor();

    {
        // A name made only of spaces is a valid name and becomes the file "   .rcp".
        DialogDriver driver ({ DialogDriver::type ("   ") });
        clickAndWait (e.getSaveButton(), [&] { return driver.isDone() && findOpenDialog() == nullptr; });
    }
    EXPECT_TRUE (presetFolder().getChildFile ("User/   .rcp").existsAsFile());

    for (const char* name : { "../Escape", "..", ".", "a/b", "~", "back\\slash" })
    {
        // The second action answers the error dialog that each refused name brings up.
        DialogDriver driver ({ DialogDriver::type (name), DialogDriver::confirm() });
        clickAndWait (e.getSaveButton(), [&] { return driver.isDone() && findOpenDialog() == nullptr; });

        ASSERT_EQ (driver.seen.size(), 2u) << name;
        EXPECT_EQ (driver.seen[1].primary, "OK") << name;
        EXPECT_FALSE (driver.seen[1].secondaryVisible) << name;
        EXPECT_TRUE (driver.seen[1].message.contains ("Nothing was saved")) << name;
        // The current preset stays the one of spaces, so a refused name changes no state.
        EXPECT_EQ (presetName(), "   ") << name;
    }

    std::vector<juce::File> files;
    // Searching from two levels above the preset folder also finds any file that a name such as
    // "../Escape" could have written outside the User folder.
    PresetLibrary::collectPresetFiles (presetFolder().getParentDirectory().getParentDirectory(), ".rcp", files);
    EXPECT_EQ (files.size(), 2u); // Default and the one of spaces
    EXPECT_FALSE (presetFolder().getChildFile ("Escape.rcp").exists());
}

TEST_F (EditorTest, AFailedSaveSaysSoAndChangesNothing)
{
    auto& e = openEditor();
    const auto user = presetFolder().getChildFile ("User");

    struct Case { const char* name; juce::String presetName; std::function<void()> prepare; const char* reason; };
    // Each case prepares a cause of failure and names a phrase the error message must contain.
    std::vector<Case> cases = {
        { "a name too long for a file", juce::String::repeatedString ("x", 300), [] {}, "too long" },
        { "a file where the folder should be", "Warm", [user] { user.deleteRecursively(); user.replaceWithText ("x"); },
          "could not be made" },
    };

    // Permissions do not stop root.
    if (geteuid() != 0)
        cases.push_back ({ "a folder that cannot be written", "Warm",
                           [user] { user.deleteRecursively(); user.createDirectory(); chmod (user.getFullPathName().toRawUTF8(), 0555); },
                           "cannot be written" });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case prepares its obstacle inside the same open editor; the cleanup at the end of
        // the loop removes it again.
        c.prepare();

        juce::MemoryBlock before;
        processor->getStateInformation (before);
        const auto shownBefore = shownName();

        DialogDriver driver ({ DialogDriver::type (c.presetName), DialogDriver::confirm() });
        clickAndWait (e.getSaveButton(), [&] { return driver.isDone() && findOpenDialog() == nullptr; });

        ASSERT_EQ (driver.seen.size(), 2u);
        // The second dialog is the failure report: titled like the save prompt, OK only, naming
        // the cause.
        expectFailureMessage (driver.seen[1], "Save Preset", { "could not be saved", c.reason });

        EXPECT_FALSE (user.getChildFile (c.presetName + ".rcp").exists());
        juce::MemoryBlock after;
        processor->getStateInformation (after);
        // The processor's state is unchanged, so a failed save does not set the current preset or
        // its modified flag.
        EXPECT_TRUE (after == before);
        runMessageLoopFor (600); // the bar's poll
        EXPECT_EQ (shownName(), shownBefore);

        // Write permission goes back before the folder is deleted; otherwise its entries could not
        // be removed. deleteFile covers the case where User is a plain file.
        chmod (user.getFullPathName().toRawUTF8(), 0755);
        user.deleteRecursively();
        user.deleteFile();
    }
}

TEST_F (EditorTest, AFailedDeleteSaysSoAndChangesNothing)
{
    auto& e = openEditor();
    const auto user = presetFolder().getChildFile ("User");
    const auto warm = user.getChildFile ("Warm.rcp");

    {
        DialogDriver driver ({ DialogDriver::type ("Warm") });
        clickAndWait (e.getSaveButton(), [&] { return driver.isDone() && findOpenDialog() == nullptr; });
    }
    // Makes the saved preset current, and the wait lets the bar's poll pick it up and select it.
    ASSERT_TRUE (processor->getPresetManager()->loadPreset (warm));
    runMessageLoopFor (600); // the bar's poll
    const auto indexBefore = e.getPresetBar()->getSelector().currentPresetIndex;
    ASSERT_GE (indexBefore, 0);

    UndeletableFolder locked (user);
    // If neither a mode change nor the immutable flag could be applied, there is no way to force
    // the failure here, so the test is skipped.
    if (! locked.isLocked())
        GTEST_SKIP() << "this file system lets root remove files anywhere (no immutable flag)";

    // The first confirm answers the delete question and the second answers the error report.
    DialogDriver driver ({ DialogDriver::confirm(), DialogDriver::confirm() });
    clickAndWait (e.getDeleteButton(), [&] { return driver.isDone() && findOpenDialog() == nullptr; });

    ASSERT_EQ (driver.seen.size(), 2u);
    expectFailureMessage (driver.seen[1], "Delete Preset", { "The preset could not be deleted.", "\"User\" cannot be written to" });

    EXPECT_TRUE (warm.existsAsFile());
    EXPECT_EQ (presetName(), "Warm");
    runMessageLoopFor (600);
    EXPECT_EQ (shownName(), "Warm");
    // The selection and the file the bar holds are unchanged, so the bar still points at the
    // preset that could not be deleted.
    EXPECT_EQ (e.getPresetBar()->getSelector().currentPresetIndex, indexBefore);
    EXPECT_EQ (e.getPresetBar()->getCurrentPresetFile(), warm);
}

TEST_F (EditorTest, NextAndPreviousButtonsStepThroughThePresets)
{
    auto& e = openEditor();
    auto* manager = processor->getPresetManager();
    presetFolder().getChildFile ("Bass").createDirectory();
    // After these saves the current preset is "a". Next from "a" gives Default, then wraps to "y";
    // Previous goes back to Default and then to "a".
    manager->savePreset (presetFolder().getChildFile ("Bass/y.rcp"));
    manager->savePreset (presetFolder().getChildFile ("a.rcp"));
    // Recursive list: y, a, Default.

    struct Case { bool next; const char* expected; };
    for (const auto& c : { Case { true, "Default" }, Case { true, "y" }, Case { false, "Default" }, Case { false, "a" } })
    {
        // Each click is asynchronous, so the loop waits up to a second for the processor's name to
        // change.
        clickAndWait (c.next ? e.getNextButton() : e.getPreviousButton(), [&] { return presetName() == c.expected; }, 1000);
        EXPECT_EQ (presetName(), c.expected);
        EXPECT_EQ (shownName(), c.expected);
    }

    // The poll picks up a change of the state made elsewhere.
    processor->getValueTreeState().state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return shownName() == "a*"; }, 1500));
}

TEST_F (EditorTest, AboutBoxOffersTheProductPage)
{
    auto& e = openEditor();
    juce::StringArray opened;
    // Replacing the editor's web-page callback records the address instead of starting a browser.
    e.openWebPage = [&] (const juce::URL& url) { opened.add (url.toString (false)); };

    struct Case { DialogDriver::Action action; bool opens; };
    // Return acts like the primary Visit Website button and Escape like the secondary OK, so only
    // the primary button and Return open the page.
    const Case cases[] = {
        { DialogDriver::dismiss(), false },
        { DialogDriver::confirm(), true },
        { [] (ModernStyledDialog& d) { d.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); }, true },
        { [] (ModernStyledDialog& d) { d.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, false },
    };

    for (const auto& c : cases)
    {
        opened.clear();
        DialogDriver driver ({ c.action });
        clickAndWait (e.getInfoButton(), [&] { return driver.isDone() && findOpenDialog() == nullptr; });
        runMessageLoopFor (20);

        ASSERT_EQ (driver.seen.size(), 1u);
        EXPECT_EQ (driver.seen[0].title, "About Dromlith3");
        EXPECT_EQ (driver.seen[0].primary, "Visit Website");
        EXPECT_EQ (driver.seen[0].secondary, "OK");
        EXPECT_TRUE (driver.seen[0].message.contains ("1.0") && driver.seen[0].message.contains ("Brenvik"));
        // Exactly one address is opened when the answer opens the page, and none otherwise.
        EXPECT_EQ (opened, c.opens ? juce::StringArray ("https://brenvik.audio/shop/dromlith/") : juce::StringArray());
    }
}

//==============================================================================
// Closing the window while something is open over it.
namespace
{
/** Children of this process that have exited and not been reaped. */
int zombieChildren()
{
    // Counts zombie processes whose parent is this process.
    int count = 0;

    // Scans /proc's directories without recursion; entries that are not processes give no stat
    // text and fail the field check below.
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        // The fields are taken after the last ")", because the command name in parentheses may
        // itself hold spaces or parentheses; the first field is then the state and the second the
        // parent pid.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");

        if (fields.size() > 1 && fields[0] == "Z" && fields[1].getIntValue() == (int) getpid())
            ++count;
    }

    return count;
}
} // namespace

TEST_F (EditorTest, VisitWebsiteLeavesNoChildProcessBehind)
{
    // A stand-in for the desktop's opener, first on the PATH: it notes the address and, as the
    // real one does, starts a helper of its own and returns.
    ScopedTempFolder bin;
    const auto marker = bin.get().getChildFile ("opened");
    // Named xdg-open and placed first on the PATH, this script is what a lookup of the desktop's
    // opener by name finds.
    const auto opener = bin.get().getChildFile ("xdg-open");
    opener.replaceWithText ("#!/bin/sh\necho \"$1\" > '" + marker.getFullPathName() + "'\nsleep 0.2 &\nexit 0\n", false, false, "\n");
    opener.setExecutePermission (true);

    const juce::String path (std::getenv ("PATH"));
    // The original PATH is kept so it can be put back after the page has been opened.
    setenv ("PATH", (bin.get().getFullPathName() + ":" + path).toRawUTF8(), 1);

    auto& e = openEditor();
    // Zombies counted before the click, so only those left by opening the page count against the
    // test.
    const auto zombiesBefore = zombieChildren();

    DialogDriver driver ({ DialogDriver::confirm() });
    clickAndWait (e.getInfoButton(), [&] { return driver.isDone() && findOpenDialog() == nullptr; });
    EXPECT_TRUE (runMessageLoopUntil ([&] { return marker.existsAsFile(); }, 3000));
    runMessageLoopFor (600); // the opener and its helper have finished

    // The PATH is restored before the checks, so a failing check does not leave the script in
    // front of the real opener.
    setenv ("PATH", path.toRawUTF8(), 1);
    EXPECT_EQ (marker.loadFileAsString().trim(), "https://brenvik.audio/shop/dromlith/");
    // The opener and its background helper have both exited; the zombie count must be what it was,
    // so whatever started them reaped them.
    EXPECT_EQ (zombieChildren(), zombiesBefore);
}

TEST_F (EditorTest, ClosingWithADialogOpenLeavesNothingBehind)
{
    for (auto* which : { "save", "delete", "about" })
    {
        auto& e = openEditor();
        // Counted with this editor's window on the desktop, which is why the expected count after
        // closing is one less.
        const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();
        auto& button = juce::String (which) == "save" ? e.getSaveButton()
                     : juce::String (which) == "delete" ? e.getDeleteButton()
                                                        : static_cast<juce::Button&> (e.getInfoButton());

        // The only action closes the whole editor from inside the dialog's modal loop.
        DialogDriver driver ({ [this] (ModernStyledDialog&) { editor.reset(); } });
        clickAndWait (button, [&] { return driver.isDone() && findOpenDialog() == nullptr; });
        runMessageLoopFor (100);

        EXPECT_EQ (editor, nullptr) << which;
        EXPECT_EQ (findOpenDialog(), nullptr) << which;
        // The dialog window and the editor window are both gone, and no other window was left
        // behind.
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore - 1) << which;
        // Closing during the delete question must not count as a yes.
        EXPECT_TRUE (presetFolder().getChildFile ("Default.rcp").existsAsFile()) << which;
    }
}

TEST_F (EditorTest, ClosingWithTheDropDownOpenLeavesNothingBehind)
{
    auto& e = openEditor();
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();
    auto& selector = e.getPresetBar()->getSelector();

    const auto now = juce::Time::getCurrentTime();
    // A bare press with no modifiers, at a point inside the selector, handed straight to its
    // mouseDown.
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f }, {},
                                  juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                  juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                  juce::MouseInputSource::defaultTiltY, &selector, &selector, now, { 10.0f, 10.0f },
                                  now, 1, false);
    selector.mouseDown (press);
    ASSERT_TRUE (selector.isMenuOpen());
    ASSERT_NE (selector.getOverlay(), nullptr);
    // The open menu adds at least one window of its own to the desktop.
    EXPECT_GT (juce::Desktop::getInstance().getNumComponents(), windowsBefore);

    editor.reset(); // before the posted focusing and expanding calls have run
    runMessageLoopFor (200);

    // Both the menu's windows and the editor's window are gone after closing.
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore - 1);
}

TEST_F (EditorTest, OpeningAndClosingManyTimesLeavesNoWindow)
{
    // Counted before any editor is open, so after twenty opens and closes the count must be back
    // exactly here.
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();

    for (int i = 0; i < 20; ++i)
    {
        openEditor();
        editor.reset();
    }

    runMessageLoopFor (50);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);
}

TEST_F (EditorTest, ValveGlowsWithTheMeterLevel)
{
    storeSizeRatio (0.5);
    auto& e = openEditor();
    // The valve's rectangle in the editor's coordinates, in design units, which is the area the
    // snapshot below captures.
    const auto valveArea = e.getValveFilmStrip().getBoundsInParent();

    auto brightness = [&] (float level)
    {
        // The meter level is set directly on the processor; the snapshot then shows the frame
        // drawn for that level.
        processor->meterLevel.store (level);
        const auto image = e.createComponentSnapshot (valveArea, false);
        double sum = 0.0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                sum += image.getPixelAt (x, y).getBrightness();
        // The mean pixel brightness over the valve's area.
        return sum / (image.getWidth() * image.getHeight());
    };

    const auto dark = brightness (0.0f);
    const auto half = brightness (0.5f);
    const auto full = brightness (1.0f);
    EXPECT_LT (dark, half);
    EXPECT_LT (half, full);
    // Levels above 1 give the same picture as 1, so the mean brightness matches to within 1e-9.
    EXPECT_NEAR (brightness (7.5f), full, 1.0e-9); // levels above 1 show the last frame
}
