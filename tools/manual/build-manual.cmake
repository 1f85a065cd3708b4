# Typesets the user manual: cmake -DGROFF=<groff> -DSOURCE=<manual.ms> -DOUTPUT=<pdf> -P build-manual.cmake
# groff runs in the source's folder, where the manual finds its picture (window.pdf).
get_filename_component(source_folder "${SOURCE}" DIRECTORY)
execute_process(
    COMMAND "${GROFF}" -ms -Tpdf "${SOURCE}"
    WORKING_DIRECTORY "${source_folder}"
    OUTPUT_FILE "${OUTPUT}.part"
    RESULT_VARIABLE result)

if(NOT result EQUAL 0)
    file(REMOVE "${OUTPUT}.part")
    message(FATAL_ERROR "groff could not typeset ${SOURCE}")
endif()

file(RENAME "${OUTPUT}.part" "${OUTPUT}")
