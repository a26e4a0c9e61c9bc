#pragma once

// Opening the real editor on the test display, and driving its modal dialogs from inside their
// modal loops.
#include "common/TestHelpers.h"

#include "editor/CustomDialogWindow.h"
#include "editor/EditorSettings.h"
#include "editor/GuipluginAudioProcessorEditor.h"
#include "editor/ModernStyledDialog.h"
#include "processor/GuipluginAudioProcessor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace dromlith::test
{
/** The styled dialog currently on the desktop, or null. */
inline ModernStyledDialog* findOpenDialog()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<CustomDialogWindow*> (desktop.getComponent (i)))
            for (auto* child : window->getChildren())
                if (auto* dialog = dynamic_cast<ModernStyledDialog*> (child))
                    return dialog;

    return nullptr;
}

/** Waits (in the message loop, so also inside a dialog's modal loop) for dialogs to appear and
    answers each with the next action in turn. Records what each dialog showed. */
class DialogDriver : private juce::Timer
{
public:
    using Action = std::function<void (ModernStyledDialog&)>;

    explicit DialogDriver (std::vector<Action> actionsToRun) : actions (std::move (actionsToRun))
    {
        startTimer (20);
    }

    ~DialogDriver() override { stopTimer(); }

    struct Seen
    {
        juce::String title, message, primary, secondary;
        bool secondaryVisible = false;
    };

    std::vector<Seen> seen;

    bool isDone() const noexcept { return next >= actions.size(); }

    static Action type (juce::String text)
    {
        return [text] (ModernStyledDialog& d)
        {
            d.getTextField().setText (text, false);
            d.getPrimaryButton().triggerClick();
        };
    }

    static Action confirm() { return [] (ModernStyledDialog& d) { d.getPrimaryButton().triggerClick(); }; }
    static Action dismiss() { return [] (ModernStyledDialog& d) { d.getSecondaryButton().triggerClick(); }; }

private:
    void timerCallback() override
    {
        auto* dialog = findOpenDialog();

        // Wait for a dialog that has not been answered yet.
        if (dialog == nullptr || dialog == lastAnswered || isDone())
            return;

        seen.push_back ({ dialog->getTitleLabel().getText(), dialog->getMessageLabel().getText(),
                          dialog->getPrimaryButton().getButtonText(), dialog->getSecondaryButton().getButtonText(),
                          dialog->getSecondaryButton().isVisible() });
        lastAnswered = dialog;
        actions[next++](*dialog);
    }

    std::vector<Action> actions;
    size_t next = 0;
    juce::Component::SafePointer<ModernStyledDialog> lastAnswered;
};

/** Clicks a button the way a user's click arrives (asynchronously) and runs the message loop until
    the click, and any modal loop it opens, has finished. */
inline void clickAndWait (juce::Button& button, std::function<bool()> until = [] { return false; }, int ms = 3000)
{
    button.triggerClick();
    runMessageLoopUntil (until, ms);
}

/** Runs the message loop until the editor's film strips have all arrived from the workers that
    decode them; false if they never do. */
inline bool waitForWholeSkin (GuipluginAudioProcessorEditor& editor)
{
    return runMessageLoopUntil ([&editor] { return editor.isSkinComplete(); }, 60000);
}

/** Writes "sizeRatio" into the settings file the editor reads (or removes the file). */
inline void storeSizeRatio (const juce::var& ratio)
{
    EditorSettings::getCommonSettingsFile().deleteFile();
    EditorSettings::getUserSettingsFile().deleteFile();

    if (ratio.isVoid())
        return;

    EditorSettings settings;
    settings.getCommonSettings (true)->setValue ("sizeRatio", ratio);
    settings.saveIfNeeded();
}

/** "sizeRatio" as the settings file on disk holds it. */
inline double readStoredSizeRatio()
{
    EditorSettings settings;
    return settings.getCommonSettings (true)->getDoubleValue ("sizeRatio", -1.0);
}

/** A processor on an empty preset folder and no stored size, and the editor a test opens on it. */
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        presetFolder().deleteRecursively();
        storeSizeRatio ({});
        processor = std::make_unique<GuipluginAudioProcessor>();
    }

    void TearDown() override
    {
        editor.reset();
        runMessageLoopFor (10);
        processor.reset();
    }

    juce::String presetName()
    {
        return processor->getValueTreeState().state.getProperty ("Current_Selected_Preset").toString();
    }

    std::unique_ptr<GuipluginAudioProcessor> processor;
    std::unique_ptr<GuipluginAudioProcessorEditor> editor;
};
} // namespace dromlith::test
