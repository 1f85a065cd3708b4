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

juce_add_binary_data(ZelvarEQAssets
    HEADER_NAME ZelvarAssets.h
    NAMESPACE ZelvarAssets
    SOURCES ${ZELVAR_ASSET_FILES} ${ZELVAR_FONT_FILES})

# The plug-ins export their entry points only, never the resource table.
set_target_properties(ZelvarEQAssets PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
