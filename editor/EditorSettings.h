#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

//==============================================================================
/** The editor's settings file, "Dromlith3.settings": the framework's properties file shared by all
    users of the machine, with the current user's file of the same name as the fallback when the
    shared one cannot be written. It behaves like juce::ApplicationProperties with these options,
    with one difference: the folder of the shared file can be moved with the environment variable
    DROMLITH3_SETTINGS_DIR (the test runs use it, so that nothing is written under /var).

    On Linux the shared file is /var/.Dromlith3/Dromlith3.settings and the user's file
    ~/.Dromlith3/Dromlith3.settings. The files are XML, saved 3000 ms after the last change and when
    this object is destroyed. Message thread only.
*/
class EditorSettings
{
public:
    EditorSettings();
    ~EditorSettings();

    /** The application name, suffix and timing of the settings file. */
    static juce::PropertiesFile::Options makeOptions();

    /** Where the shared and the user's file live for the current environment. */
    static juce::File getCommonSettingsFile();
    static juce::File getUserSettingsFile();

    /** The shared file; with returnUserPropsIfReadOnly, the user's file when the shared one cannot
        be written (tried once, by saving it on the first call). Never null. */
    juce::PropertiesFile* getCommonSettings (bool returnUserPropsIfReadOnly);
    /** The user's file, which falls back to the shared file for keys it does not hold. */
    juce::PropertiesFile* getUserSettings();

    /** Writes any unsaved change of both files now. */
    void saveIfNeeded();

    static constexpr const char* overrideVariable = "DROMLITH3_SETTINGS_DIR";

private:
    void openFiles();

    std::unique_ptr<juce::PropertiesFile> userProps, commonProps;
    int commonSettingsAreReadOnly = 0; // 0 not tried yet, 1 read-only, -1 writable

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorSettings)
};
