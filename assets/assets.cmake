# Embedded resources: one binary-data table holds every file under assets/ (but the CMake and
# README files) and the typefaces, read from the Debian font packages at build time.
file(GLOB_RECURSE ZELVAR_ASSET_FILES CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*")
list(FILTER ZELVAR_ASSET_FILES EXCLUDE REGEX "\\.cmake$")
list(FILTER ZELVAR_ASSET_FILES EXCLUDE REGEX "/README[^/]*$")

set(ZELVAR_FONT_FILES
    /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Thin.ttf
    /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf
    /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf
    /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf
    /usr/share/fonts/truetype/open-sans/OpenSans-Light.ttf
    /usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf
    /usr/share/fonts/truetype/open-sans/OpenSans-Semibold.ttf
    /usr/share/fonts/truetype/open-sans/OpenSans-Bold.ttf
    /usr/share/fonts/truetype/lato/Lato-Light.ttf
    /usr/share/fonts/truetype/lato/Lato-Regular.ttf
    /usr/share/fonts/truetype/lato/Lato-Medium.ttf
    /usr/share/fonts/truetype/lato/Lato-Bold.ttf
    /usr/share/fonts/opentype/inter/Inter-Light.otf
    /usr/share/fonts/opentype/inter/Inter-Regular.otf
    /usr/share/fonts/opentype/inter/Inter-SemiBold.otf
    /usr/share/fonts/opentype/inter/Inter-Bold.otf
    /usr/share/fonts/truetype/fork-awesome/forkawesome-webfont.ttf)

foreach(font IN LISTS ZELVAR_FONT_FILES)
    if(NOT EXISTS "${font}")
        message(FATAL_ERROR "Missing typeface ${font}: run tools/install-dependencies.sh")
    endif()
endforeach()

# JUCE regenerates the table only when its file list changes; a changed file must reconfigure.
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZELVAR_ASSET_FILES})

# The user manual is typeset from its groff source. The resource table needs the file when it is
# configured, so a fresh build folder typesets it once here; later the build redoes it whenever
# the source changes.
find_program(ZELVAR_GROFF groff REQUIRED)
set(ZELVAR_MANUAL_SOURCE "${CMAKE_CURRENT_LIST_DIR}/../tools/manual/manual.ms")
set(ZELVAR_MANUAL_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/../tools/manual/build-manual.cmake")
set(ZELVAR_MANUAL_PICTURE "${CMAKE_CURRENT_LIST_DIR}/../tools/manual/window.pdf")
set(ZELVAR_MANUAL_PDF "${CMAKE_CURRENT_BINARY_DIR}/manual/Zelvar EQ Manual.pdf")
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/manual")

if(NOT EXISTS "${ZELVAR_MANUAL_PDF}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -DGROFF=${ZELVAR_GROFF} -DSOURCE=${ZELVAR_MANUAL_SOURCE}
                            -DOUTPUT=${ZELVAR_MANUAL_PDF} -P "${ZELVAR_MANUAL_SCRIPT}"
                    COMMAND_ERROR_IS_FATAL ANY)
endif()

add_custom_command(OUTPUT "${ZELVAR_MANUAL_PDF}"
    COMMAND "${CMAKE_COMMAND}" -DGROFF=${ZELVAR_GROFF} -DSOURCE=${ZELVAR_MANUAL_SOURCE}
            -DOUTPUT=${ZELVAR_MANUAL_PDF} -P "${ZELVAR_MANUAL_SCRIPT}"
    DEPENDS "${ZELVAR_MANUAL_SOURCE}" "${ZELVAR_MANUAL_SCRIPT}" "${ZELVAR_MANUAL_PICTURE}"
    VERBATIM)

# The licence notices of the product and of the parts it is built on, shown in the about popup.
set(ZELVAR_NOTICE_FILE "${CMAKE_CURRENT_LIST_DIR}/../NOTICE")

juce_add_binary_data(ZelvarEQAssets
    HEADER_NAME ZelvarAssets.h
    NAMESPACE ZelvarAssets
    SOURCES ${ZELVAR_ASSET_FILES} ${ZELVAR_FONT_FILES} "${ZELVAR_MANUAL_PDF}" "${ZELVAR_NOTICE_FILE}")

# The manual changes while building, not when configuring: the table is redone after it.
add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_ZelvarEQAssets/JuceLibraryCode/BinaryData1.cpp"
    DEPENDS "${ZELVAR_MANUAL_PDF}" "${ZELVAR_NOTICE_FILE}"
    APPEND)

# The plug-ins export their entry points only, never the resource table.
set_target_properties(ZelvarEQAssets PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
