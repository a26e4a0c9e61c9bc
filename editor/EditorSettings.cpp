/*
 * Opens the shared and the per-user properties files lazily on first request, both from the same
 * options, and makes the shared file the user's fallback. The shared file's folder comes from an
 * environment variable when it holds an absolute path; otherwise the framework's default applies.
 * Whether the shared file can be written is learned once, by saving it.
 */
#include "EditorSettings.h"

#include <cstdlib>

namespace
{
juce::File commonFolderOverride()
{
    // An unset variable or a relative path is ignored, and the default location applies.
    if (const auto* folder = std::getenv (EditorSettings::overrideVariable))
        if (juce::File::isAbsolutePath (folder))
            return juce::File (folder);

    return {};
}
} // namespace

EditorSettings::EditorSettings() = default;

EditorSettings::~EditorSettings()
{
    // The files save pending changes when they are destroyed; the user's file refers to the
    // shared one as its fallback, so it goes first.
    userProps.reset();
    commonProps.reset();
}

juce::PropertiesFile::Options EditorSettings::makeOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Dromlith3";
    options.filenameSuffix = "settings";
    options.commonToAllUsers = true;
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = {};
    return options;
}

juce::File EditorSettings::getCommonSettingsFile()
{
    auto options = makeOptions();

    if (const auto folder = commonFolderOverride(); folder != juce::File())
        return folder.getChildFile (options.applicationName + "." + options.filenameSuffix);

    options.commonToAllUsers = true;
    return options.getDefaultFile();
}

juce::File EditorSettings::getUserSettingsFile()
{
    auto options = makeOptions();
    options.commonToAllUsers = false;
    return options.getDefaultFile();
}

void EditorSettings::openFiles()
{
    auto options = makeOptions();

    // Each file is created only when missing, so a second call keeps the open files and only
    // relinks the fallback.
    if (userProps == nullptr)
    {
        options.commonToAllUsers = false;
        userProps = std::make_unique<juce::PropertiesFile> (getUserSettingsFile(), options);
    }

    if (commonProps == nullptr)
    {
        options.commonToAllUsers = true;
        commonProps = std::make_unique<juce::PropertiesFile> (getCommonSettingsFile(), options);
    }

    userProps->setFallbackPropertySet (commonProps.get());
}

juce::PropertiesFile* EditorSettings::getUserSettings()
{
    if (userProps == nullptr)
        openFiles();

    return userProps.get();
}

juce::PropertiesFile* EditorSettings::getCommonSettings (bool returnUserPropsIfReadOnly)
{
    if (commonProps == nullptr)
        openFiles();

    if (returnUserPropsIfReadOnly)
    {
        // The first call with the flag saves the shared file as a test. The outcome is kept for
        // the object's life, so after one failed save, later calls hand out the user's file
        // without trying again.
        if (commonSettingsAreReadOnly == 0)
            commonSettingsAreReadOnly = commonProps->save() ? -1 : 1;

        if (commonSettingsAreReadOnly > 0)
            return userProps.get();
    }

    return commonProps.get();
}

void EditorSettings::saveIfNeeded()
{
    if (commonProps != nullptr)
        commonProps->saveIfNeeded();

    if (userProps != nullptr)
        userProps->saveIfNeeded();
}
