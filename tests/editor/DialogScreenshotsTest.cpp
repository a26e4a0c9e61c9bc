// Acceptance pictures of the save and delete dialogs and the About box over the dimmed editor
// stand-in, taken from the X display. Skipped unless DROMLITH_SCREENSHOT_DIR is set.
#include "common/ScreenshotHelpers.h"
#include "common/TestHelpers.h"

#include "editor/CustomDialogWindow.h"
#include "editor/ShowModernDialog.h"

#include <gtest/gtest.h>

using namespace dromlith::test;

// Each shot arms a delayed grab and then opens its dialog; the check after showModernDialog relies
// on the timer firing while that call is still waiting on the dialog.
TEST (DialogScreenshots, SaveDeleteAndAboutOverTheDimmedEditor)
{
    const auto folder = screenshotFolder();
    // An unset folder comes back as a default File, which skips the test.
    if (folder == juce::File())
        GTEST_SKIP() << "set DROMLITH_SCREENSHOT_DIR to take the pictures";

    MockEditorWindow editor;
    runMessageLoopFor (300);

    DialogOptions about;
    about.title = "About Dromlith3";
    about.message = "Dromlith3 1.0 by Brenvik\nValve stages modelled by neural networks.";
    about.iconType = DialogIconType::information;
    about.primaryButtonText = "Visit Website";
    about.secondaryButtonText = "OK";

    struct Shot { const char* file; DialogOptions options; };
    for (const auto& shot : { Shot { "dialog-save.png", DialogOptions::forSavePreset ("Warm Crunch") },
                              Shot { "dialog-delete.png", DialogOptions::forDeletePreset ("this preset") },
                              Shot { "dialog-about.png", about } })
    {
        bool grabbed = false;
        // The 600 ms delay gives the dialog time to appear before the picture is taken.
        juce::Timer::callAfterDelay (600, [&]
        {
            // The capture reaches 20 px past the editor on every side.
            grabbed = grabScreen (folder.getChildFile (shot.file), editor.getScreenBounds().expanded (20));

            auto& desktop = juce::Desktop::getInstance();
            // Every CustomDialogWindow on the desktop is ended with result 0, so that
            // showModernDialog returns and the next shot can start.
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* window = dynamic_cast<CustomDialogWindow*> (desktop.getComponent (i)))
                    window->exitModalState (0);
        });

        showModernDialog (&editor, shot.options);
        EXPECT_TRUE (grabbed) << shot.file;
    }
}
