#include "HostEditorChecks.h"

#include "EditorWindow.h"
#include "HostStateFiles.h"
#include "HostSupport.h"

#include <iostream>
#include <memory>

namespace host
{
namespace
{
/** Top-level windows the X server knows of (children of the root window), one line each. */
juce::StringArray listXWindows()
{
    juce::StringArray windows;

    for (const auto& line : juce::StringArray::fromLines (runCommand ({ "xwininfo", "-root", "-children" })))
        if (line.trim().startsWith ("0x"))
            windows.add (line.trim());

    return windows;
}

void printNewWindows (const juce::StringArray& before, const juce::StringArray& after)
{
    for (const auto& w : after)
        if (! before.contains (w))
            std::cout << "  new x window: " << w << "\n";
}

/** Threads of this process with the given name. */
int countThreadsNamed (const juce::String& name)
{
    int count = 0;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        count += task.getChildFile ("comm").loadFileAsString().trim() == name ? 1 : 0;

    return count;
}

/** Runs the message loop until the plug-in's skin decoders have come and gone: Dromlith3 names
    the threads that decode its skin, and they end once every image is there. Gives up waiting
    for them to come after 10 s (a skin that needed no decoding), and for them to go after 120 s. */
void waitForSkinDecodes()
{
    const juce::String decoderName ("Dromlith3 skin"); // SkinImageDecoder::decodingThreadName
    const auto start = juce::Time::getMillisecondCounter();
    bool seen = false;

    for (;;)
    {
        const auto decoding = countThreadsNamed (decoderName) > 0;
        seen = seen || decoding;
        const auto elapsed = juce::Time::getMillisecondCounter() - start;

        if ((seen && ! decoding) || (! seen && elapsed > 10000) || elapsed > 120000)
            break;

        runMessageLoopFor (20);
    }
}

//==============================================================================
// What opening the editor, and host automation while it is open, do to the parameters. The
// plug-in's own values are read from its component state (its tree of PARAM children with "id"
// and "value"); the host's are the values it caches, which only change when it is told.

/** Each parameter id in the plug-in's component state with its plain value; empty when unreadable. */
juce::StringPairArray readPluginParameterValues (juce::AudioPluginInstance& plugin)
{
    juce::StringPairArray values;
    const auto data = readComponentState (plugin);

    if (! data.isEmpty())
    {
        const auto tree = juce::ValueTree::readFromData (data.getData(), data.getSize());

        for (int i = 0; i < tree.getNumChildren(); ++i)
        {
            const auto child = tree.getChild (i);

            if (child.hasProperty ("id"))
                values.set (child["id"].toString(), child["value"].toString());
        }
    }

    return values;
}

/** The host's cached value (normalised) of each of the given parameter ids. */
juce::StringPairArray readHostParameterValues (juce::AudioPluginInstance& plugin, const juce::StringArray& ids)
{
    juce::StringPairArray values;

    for (const auto& id : ids)
        if (auto* param = findParameter (plugin, id))
            values.set (id, juce::String (param->getValue()));

    return values;
}

void printChanges (const char* label, const juce::StringPairArray& before, const juce::StringPairArray& after)
{
    for (const auto& key : after.getAllKeys())
        if (before[key] != after[key])
            std::cout << label << " changed: " << key << " " << before[key] << " -> " << after[key] << "\n";
}

//==============================================================================
// Two instances of the plug-in with their editors open, as on two tracks of a DAW; one of them is
// removed. The other's editor must still take clicks and repaint.

/** Grabs a screen area from the X server into a picture, running the message loop meanwhile so
    the plug-in keeps painting; a null image when it could not. */
juce::Image captureScreenArea (juce::Rectangle<int> area, const juce::File& file)
{
    file.deleteFile();
    juce::ChildProcess import;
    const auto geometry = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                        + juce::String (area.getX()) + "+" + juce::String (area.getY());

    if (! import.start (juce::StringArray { "import", "-window", "root", "-crop", geometry, "+repage", file.getFullPathName() }, 0))
        return {};

    while (import.isRunning())
        runMessageLoopFor (20);

    return juce::ImageFileFormat::loadFrom (file);
}

/** Clicks with xdotool at the design point of the plug-in's 2551-unit-wide editor shown in area,
    and prints the parameter's plug-in value before and after and how many pixels changed. */
void clickAndReport (juce::AudioPluginInstance& plugin, juce::Rectangle<int> area, juce::Point<float> designPoint,
                     const juce::String& parameterId, const juce::String& label)
{
    const auto pictures = juce::File::createTempFile ("");
    const auto before = captureScreenArea (area, pictures.withFileExtension ("before.png"));
    const auto valueBefore = readPluginParameterValues (plugin)[parameterId];

    const auto scale = (float) area.getWidth() / 2551.0f;
    const auto target = area.getPosition() + (designPoint * scale).roundToInt();

    for (const auto& step : { "mousemove " + juce::String (target.x) + " " + juce::String (target.y), juce::String ("mousedown 1"),
                              juce::String ("mouseup 1") })
    {
        juce::ChildProcess xdotool;
        if (xdotool.start ("xdotool " + step))
            while (xdotool.isRunning())
                runMessageLoopFor (20);
        runMessageLoopFor (100);
    }

    runMessageLoopFor (500);
    const auto after = captureScreenArea (area, pictures.withFileExtension ("after.png"));
    int changedPixels = -1;

    if (before.isValid() && after.isValid() && before.getBounds() == after.getBounds())
    {
        changedPixels = 0;
        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                changedPixels += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
    }

    std::cout << label << " click: " << parameterId << " " << valueBefore << " -> "
              << readPluginParameterValues (plugin)[parameterId] << ", pixels changed: " << changedPixels << "\n";
    std::cout.flush();

    for (const auto* extension : { "before.png", "after.png" })
        pictures.withFileExtension (extension).deleteFile();
}
} // namespace

int takeEditorScreenshot (juce::AudioPluginInstance& plugin, const Options& o)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor == nullptr)
        return fail ("the plug-in has no editor");

    auto window = std::make_unique<EditorWindow> (*editor);
    runMessageLoopFor (juce::jmax (100, o.editorMs));

    const auto area = editor->getScreenBounds();
    o.editorScreenshot.deleteFile();
    const auto geometry = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                        + juce::String (area.getX()) + "+" + juce::String (area.getY());

    juce::ChildProcess import;
    const auto started = import.start (juce::StringArray { "import", "-window", "root", "-crop", geometry, "+repage",
                                                           o.editorScreenshot.getFullPathName() },
                                       0);
    // Keep the message loop running while the X server is read, so the plug-in keeps painting.
    while (started && import.isRunning())
        runMessageLoopFor (20);

    closeEditor (window, editor);
    runMessageLoopFor (100);

    if (! started || ! o.editorScreenshot.existsAsFile())
        return fail ("could not capture the screen with ImageMagick's import");

    std::cout << "editor: " << area.getWidth() << " x " << area.getHeight() << "\n"
              << "screenshot: " << o.editorScreenshot.getFullPathName() << "\n";
    return 0;
}

int cycleEditor (juce::AudioPluginInstance& plugin, const Options& o)
{
    runMessageLoopFor (200);
    const auto windowsBefore = listXWindows();
    auto windowsAfterWarmUp = windowsBefore;
    const auto desktopBefore = juce::Desktop::getInstance().getNumComponents();
    const auto warmUp = juce::jmin (10, o.editorCycles);
    const auto rssBeforeFirstOpening = residentKilobytes();
    long rssAfterWarmUp = rssBeforeFirstOpening;

    for (int i = 0; i < o.editorCycles; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

        if (editor == nullptr)
            return fail ("the plug-in has no editor");

        // The first opening stays until the plug-in has decoded its whole skin: what arrives later
        // is not growth per opening.
        auto window = std::make_unique<EditorWindow> (*editor);

        if (i == 0)
            waitForSkinDecodes();
        else
            runMessageLoopFor (30);
        closeEditor (window, editor);
        runMessageLoopFor (10);

        if (i + 1 == warmUp)
        {
            runMessageLoopFor (200);
            rssAfterWarmUp = residentKilobytes();
            windowsAfterWarmUp = listXWindows();
        }
    }

    runMessageLoopFor (500);
    const auto windowsAtEnd = listXWindows();

    std::cout << "editor cycles: " << o.editorCycles << "\n"
              << "x windows before: " << windowsBefore.size() << "\n"
              << "x windows after warm-up: " << windowsAfterWarmUp.size() << "\n"
              << "x windows at end: " << windowsAtEnd.size() << "\n";
    printNewWindows (windowsBefore, windowsAtEnd);
    std::cout << "host desktop components before: " << desktopBefore << "\n"
              << "host desktop components after: " << juce::Desktop::getInstance().getNumComponents() << "\n"
              << "rss kB before the first opening: " << rssBeforeFirstOpening << "\n"
              << "rss kB after warm-up: " << rssAfterWarmUp << "\n"
              << "rss kB at end: " << residentKilobytes() << "\n";
    std::cout.flush();

    // What the plug-in keeps of its skin once no editor is open, 10 s after the last one closed.
    runMessageLoopFor (9500);
    std::cout << "rss kB 10 s after the last close: " << residentKilobytes() << "\n";
    std::cout.flush();
    return 0;
}

int checkEditorLeavesStateAlone (juce::AudioPluginInstance& plugin, const Options& o)
{
    // Let the values set with --set reach the plug-in before anything is compared.
    runMessageLoopFor (300);

    juce::MemoryBlock blobBefore;
    plugin.getStateInformation (blobBefore);
    const auto pluginBefore = readPluginParameterValues (plugin);
    const auto hostBefore = readHostParameterValues (plugin, pluginBefore.getAllKeys());

    for (int opening = 0; opening < 2; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

        if (editor == nullptr)
            return fail ("the plug-in has no editor");

        auto window = std::make_unique<EditorWindow> (*editor);
        runMessageLoopFor (juce::jmax (100, o.editorMs / 2));

        if (opening == 0)
        {
            // As a user dragging the window's corner: the host resizes the view.
            editor->setSize (editor->getWidth() * 3 / 2, editor->getHeight() * 3 / 2);
            runMessageLoopFor (juce::jmax (100, o.editorMs / 2));
        }

        closeEditor (window, editor);
        runMessageLoopFor (200);
    }

    juce::MemoryBlock blobAfter;
    plugin.getStateInformation (blobAfter);
    const auto pluginAfter = readPluginParameterValues (plugin);
    const auto hostAfter = readHostParameterValues (plugin, pluginBefore.getAllKeys());

    std::cout << "plugin parameters read: " << pluginAfter.size() << "\n"
              << "state before: " << blobBefore.getSize() << " bytes\n"
              << "state after: " << blobAfter.getSize() << " bytes\n"
              << "state unchanged: " << (blobBefore == blobAfter ? "yes" : "no") << "\n";
    printChanges ("plugin parameter", pluginBefore, pluginAfter);
    printChanges ("host parameter", hostBefore, hostAfter);
    std::cout.flush();
    return 0;
}

int automateWithEditorOpen (juce::AudioPluginInstance& plugin, const Options& o)
{
    runMessageLoopFor (300);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor == nullptr)
        return fail ("the plug-in has no editor");

    auto window = std::make_unique<EditorWindow> (*editor);
    runMessageLoopFor (juce::jmax (100, o.editorMs));

    for (const auto& step : o.editorAutomation)
    {
        const auto key = step.upToFirstOccurrenceOf ("=", false, false).trim();
        auto* param = findParameter (plugin, key);

        if (param == nullptr || ! step.contains ("="))
        {
            closeEditor (window, editor);
            return fail ("unknown parameter " + key);
        }

        // On the message thread, as a host writes a value it automates into the controller.
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->getValueForText (step.fromFirstOccurrenceOf ("=", false, false).trim()));
        param->endChangeGesture();
        runMessageLoopFor (300);

        const auto pluginValues = readPluginParameterValues (plugin);
        const auto hostValues = readHostParameterValues (plugin, pluginValues.getAllKeys());

        // Host values are normalised, the plug-in's plain: the same for on/off parameters.
        std::cout << "after " << step << ":\n";
        for (const auto& id : pluginValues.getAllKeys())
            std::cout << "  " << id << " host=" << hostValues[id] << " plugin=" << pluginValues[id] << "\n";
    }

    closeEditor (window, editor);
    runMessageLoopFor (100);
    std::cout.flush();
    return 0;
}

int removeSecondInstance (juce::AudioPluginInstance& plugin, juce::AudioPluginFormat& format,
                          const juce::PluginDescription& description, double rate, int block)
{
    juce::String error;
    auto second = format.createInstanceFromDescription (description, rate, block, error);

    if (second == nullptr)
        return fail ("cannot make a second instance: " + error);

    second->prepareToPlay (rate, block);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    std::unique_ptr<juce::AudioProcessorEditor> secondEditor (second->createEditorIfNeeded());

    if (editor == nullptr || secondEditor == nullptr)
        return fail ("the plug-in has no editor");

    auto window = std::make_unique<EditorWindow> (*editor);
    auto secondWindow = std::make_unique<EditorWindow> (*secondEditor);
    secondWindow->setTopLeftPosition (40, 80 + window->getBottom());
    runMessageLoopFor (1500);

    // The type toggles' centres on the design grid: P1 and P2.
    clickAndReport (plugin, editor->getScreenBounds(), { 740.0f, 849.0f }, "typeP1button", "before removal");

    closeEditor (secondWindow, secondEditor);
    second->releaseResources();
    second.reset();
    runMessageLoopFor (500);
    std::cout << "second instance removed\n";

    clickAndReport (plugin, editor->getScreenBounds(), { 892.0f, 849.0f }, "typeP2button", "after removal");

    closeEditor (window, editor);
    runMessageLoopFor (100);
    return 0;
}
} // namespace host
