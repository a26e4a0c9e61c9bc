# Compiles framework sources from patched copies in the build tree instead of Debian's files, which
# stay untouched (see patches/README.md). Configuring fails, loudly, when a patch no longer applies:
# the unpatched file is never built in its place.

find_program (DROMLITH_PATCH_EXECUTABLE patch)
if (NOT DROMLITH_PATCH_EXECUTABLE)
    message (FATAL_ERROR "The framework patches need GNU patch (apt-get install patch).")
endif()

set (dromlith_patched_juce_dir "${CMAKE_BINARY_DIR}/juce-patched")

# Applies PATCHES (files under patches/juce/, paths relative to the modules folder) to copies of the
# framework files they touch, and makes every target linking module target TARGET compile a copy of
# the module's source UNITY (relative to the modules folder), which then includes the patched files.
function (dromlith_patch_framework_module target unity)
    cmake_parse_arguments (PARSE_ARGV 2 arg "" "" "PATCHES")
    cmake_path (GET unity PARENT_PATH module)
    set (unity_original "${JUCE_MODULES_DIR}/${unity}")
    set (unity_patched "${dromlith_patched_juce_dir}/${unity}")
    file (READ "${unity_original}" unity_text)
    set (include_dirs "${JUCE_MODULES_DIR}/${module}")

    foreach (patch_name IN LISTS arg_PATCHES)
        set (patch_file "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/juce/${patch_name}")
        set (staging_dir "${dromlith_patched_juce_dir}/staging")
        file (REMOVE_RECURSE "${staging_dir}")

        # A new framework file or a changed patch configures (and so patches) again.
        set_property (DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")

        # The files the patch touches; those the framework has are staged (Debian ships them with
        # CRLF line ends, the patches have LF), the others the patch adds.
        file (STRINGS "${patch_file}" touched REGEX "^\\+\\+\\+ b/")
        list (TRANSFORM touched REPLACE "^\\+\\+\\+ b/([^\t]*).*" "\\1")
        foreach (file_name IN LISTS touched)
            set (original "${JUCE_MODULES_DIR}/${file_name}")
            if (EXISTS "${original}")
                set_property (DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
                file (READ "${original}" text)
                string (REPLACE "\r\n" "\n" text "${text}")
                file (WRITE "${staging_dir}/${file_name}" "${text}")
            endif()
        endforeach()

        execute_process (COMMAND "${DROMLITH_PATCH_EXECUTABLE}" --batch --forward --fuzz=0 --no-backup-if-mismatch
                                 --reject-file=- -p1 -i "${patch_file}"
                         WORKING_DIRECTORY "${staging_dir}"
                         RESULT_VARIABLE patch_result
                         OUTPUT_VARIABLE patch_output
                         ERROR_VARIABLE patch_output)

        if (NOT patch_result EQUAL 0)
            message (FATAL_ERROR "${patch_file} does not apply to the framework in ${JUCE_MODULES_DIR}; "
                                 "the framework has changed and the patch must be made again.\n${patch_output}")
        endif()

        foreach (file_name IN LISTS touched)
            # Put in place only when it differs, so that configuring again rebuilds nothing.
            configure_file ("${staging_dir}/${file_name}" "${dromlith_patched_juce_dir}/${file_name}" COPYONLY)

            set (original "${JUCE_MODULES_DIR}/${file_name}")
            if (EXISTS "${original}" AND file_name MATCHES "\\.cpp$")
                # A patched source that the module's source no longer includes by this path would
                # leave the unpatched original in the build.
                cmake_path (RELATIVE_PATH file_name BASE_DIRECTORY "${module}" OUTPUT_VARIABLE included_name)
                string (FIND "${unity_text}" "#include \"${included_name}\"" include_position)
                if (include_position EQUAL -1)
                    message (FATAL_ERROR "${unity_original} no longer includes ${included_name}; "
                                         "the framework has changed and ${patch_file} must be wired in again.")
                endif()

                # The copy's own relative includes ("../utility/...") still reach the framework's folder.
                cmake_path (GET original PARENT_PATH original_dir)
                list (APPEND include_dirs "${original_dir}")
            endif()
        endforeach()

        file (REMOVE_RECURSE "${staging_dir}")
    endforeach()

    # The module's source copied beside the patched files: its relative includes find them first,
    # and every other file in the framework's folder.
    set_property (DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${unity_original}")
    configure_file ("${unity_original}" "${unity_patched}" COPYONLY)
    list (REMOVE_DUPLICATES include_dirs)
    set_source_files_properties ("${unity_patched}" PROPERTIES INCLUDE_DIRECTORIES "${include_dirs}")

    get_target_property (sources ${target} INTERFACE_SOURCES)
    list (FIND sources "${unity_original}" unity_index)

    if (unity_index EQUAL -1)
        message (FATAL_ERROR "${target} does not compile ${unity_original}; "
                             "the framework's CMake support has changed and the patches must be wired in again.")
    endif()

    list (REMOVE_AT sources ${unity_index})
    list (INSERT sources ${unity_index} "${unity_patched}")
    set_property (TARGET ${target} PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()

# The VST3 wrapper (component state, editor run loops, long blocks).
dromlith_patch_framework_module (juce_audio_plugin_client_VST3 juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp
                                 PATCHES juce_VST3_Wrapper.cpp.patch)

# The X11 window system (X errors of requests about other clients' windows).
dromlith_patch_framework_module (juce_gui_basics juce_gui_basics/juce_gui_basics.cpp
                                 PATCHES juce_gui_basics_X11_errors.patch)

# The image cache (its timer checked and started under its own lock, for images added by the
# skin's decoding threads).
dromlith_patch_framework_module (juce_graphics juce_graphics/juce_graphics.cpp
                                 PATCHES juce_graphics_ImageCache_thread.patch)
