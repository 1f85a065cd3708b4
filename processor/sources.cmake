# Every source under this folder, in every subfolder, is part of the shared plug-in code.
file(GLOB_RECURSE ZELVAR_PROCESSOR_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_LIST_DIR}/*.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/*.h")
