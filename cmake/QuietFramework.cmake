# The framework's own code is not ours to mend, and its warnings (well over a hundred with GCC 12)
# would bury any warning of our own. Its headers are included as system headers, and its sources,
# which every JUCE target compiles itself, are compiled without warnings. Our own sources keep the
# framework's recommended warning flags.

# The framework's module targets defined in this folder so far.
function (dromlith_framework_targets result)
    get_directory_property (targets BUILDSYSTEM_TARGETS)
    list (FILTER targets INCLUDE REGEX "^juce_")
    set (${result} ${targets} PARENT_SCOPE)
endfunction()

# Their include folders become system include folders.
function (dromlith_quiet_framework_headers)
    dromlith_framework_targets (targets)
    foreach (target IN LISTS targets)
        get_target_property (dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
        if (dirs)
            set_property (TARGET ${target} APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${dirs})
        endif()
    endforeach()
endfunction()

# The framework's sources (the module sources and the patched VST3 wrapper) as compiled by the
# targets of this folder: no warnings. Call once every target of this folder exists.
function (dromlith_quiet_framework_sources)
    dromlith_framework_targets (targets)
    set (framework_sources "")
    foreach (target IN LISTS targets)
        get_target_property (sources ${target} INTERFACE_SOURCES)
        if (sources)
            list (APPEND framework_sources ${sources})
        endif()
    endforeach()
    list (REMOVE_DUPLICATES framework_sources)
    set_property (SOURCE ${framework_sources} APPEND PROPERTY COMPILE_OPTIONS -w)
endfunction()
