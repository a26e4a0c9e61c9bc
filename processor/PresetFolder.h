#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** Where the preset folder lies, and the one change the plug-in makes to the user's Documents
    folder on the way there.

    Message thread; touches the file system; not real-time safe.
*/
struct PresetFolder
{
    /** The preset folder, "Brenvik/Presets/Dromlith3/" under the user's Documents folder, after
        making sure the owner may write to Documents (giveOwnerWriteAccess). An empty File when the
        home folder is unusable (HOME set but empty or relative): presets are then disabled. */
    static juce::File locate();

    /** True when HOME can anchor the Documents folder: unset (the password database decides) or an
        absolute path. An empty or relative HOME would put the folder at the file-system root or
        under the host's working directory. */
    static bool isUsableHome (const char* home) noexcept;

    /** The POSIX meaning of clearing a folder's read-only attribute: adds write permission for
        the owner only (u+w), never for group or others. Does nothing when folder does not exist,
        is not a directory, is a symbolic link (its target is left alone) or belongs to another
        user. Returns true when folder is a directory the owner may now write to. */
    static bool giveOwnerWriteAccess (const juce::File& folder);
};
