#include "PresetFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool PresetFolder::isUsableHome (const char* home) noexcept
{
    return home == nullptr || home[0] == '/';
}

juce::File PresetFolder::locate()
{
    if (! isUsableHome (std::getenv ("HOME")))
        return {};

    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    if (documents == juce::File() || documents.isRoot())
        return {};

    giveOwnerWriteAccess (documents);
    return documents.getChildFile ("Brenvik/Presets/Dromlith3/");
}

bool PresetFolder::giveOwnerWriteAccess (const juce::File& folder)
{
    // The mode is read and changed through one descriptor opened without following a final
    // symbolic link, so a link (or a swap made meanwhile) never redirects the change elsewhere.
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (fd < 0)
        return false;

    struct stat info {};
    auto writable = false;

    if (::fstat (fd, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid())
    {
        const auto mode = info.st_mode & 07777;
        writable = (mode & S_IWUSR) != 0 || ::fchmod (fd, mode | S_IWUSR) == 0;
    }

    ::close (fd);
    return writable;
}
