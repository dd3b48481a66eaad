# Compiles a file of resources/ into a program as a byte array, for code that
# must reach the file's bytes where the program's resources are not linked in
# (the test programs).
#
# Included: defines lexaro_embed_file(target input symbol), which generates
# <symbol>.cpp in the current binary folder and adds it to target. It defines
#   extern const unsigned char <symbol>Data[];
#   extern const std::size_t <symbol>Size;
# Run with cmake -P and -DINPUT, -DOUTPUT, -DSYMBOL: writes that source.

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${INPUT}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # 24 bytes a line, each as 0xNN.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n  " bytes "${bytes}")
  file(WRITE "${OUTPUT}"
    "// Generated from ${INPUT} by resources/EmbedFile.cmake. Do not edit.\n"
    "#include <cstddef>\n\n"
    "extern const unsigned char ${SYMBOL}Data[];\n"
    "extern const std::size_t ${SYMBOL}Size;\n"
    "// One byte more than the file, so that an empty file still gives an array.\n"
    "const unsigned char ${SYMBOL}Data[] = {\n  ${bytes}0x00};\n"
    "const std::size_t ${SYMBOL}Size = ${size};\n")
  return()
endif()

function(lexaro_embed_file target input symbol)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp")
  add_custom_command(OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P "${CMAKE_SOURCE_DIR}/resources/EmbedFile.cmake"
    DEPENDS "${input}" "${CMAKE_SOURCE_DIR}/resources/EmbedFile.cmake"
    COMMENT "Embedding ${input}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
