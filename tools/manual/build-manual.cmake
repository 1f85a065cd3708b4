# Typesets the user manual: cmake -DGROFF=<groff> -DSOURCE=<manual.ms> -DOUTPUT=<pdf> -P build-manual.cmake
execute_process(
    COMMAND "${GROFF}" -ms -Tpdf "${SOURCE}"
    OUTPUT_FILE "${OUTPUT}.part"
    RESULT_VARIABLE result)

if(NOT result EQUAL 0)
    file(REMOVE "${OUTPUT}.part")
    message(FATAL_ERROR "groff could not typeset ${SOURCE}")
endif()

file(RENAME "${OUTPUT}.part" "${OUTPUT}")
