# Every source of this folder is part of the shared plug-in code.
file(GLOB ZELVAR_UI_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_LIST_DIR}/*.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/*.h")
