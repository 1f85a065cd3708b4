# Embedded resources: every file in assets/ except the CMake and README files goes into one
# binary-data table.
file(GLOB ZELVAR_ASSET_FILES CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*")
list(FILTER ZELVAR_ASSET_FILES EXCLUDE REGEX "\\.cmake$")
list(FILTER ZELVAR_ASSET_FILES EXCLUDE REGEX "/README[^/]*$")

if(ZELVAR_ASSET_FILES)
    juce_add_binary_data(ZelvarEQAssets
        HEADER_NAME ZelvarAssets.h
        NAMESPACE ZelvarAssets
        SOURCES ${ZELVAR_ASSET_FILES})

    # The plug-ins export their entry points only, never the resource table.
    set_target_properties(ZelvarEQAssets PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
else()
    add_library(ZelvarEQAssets INTERFACE)
endif()
