# Script mode: writes a C++ source defining SYMBOL as the bytes of INPUT, NUL-terminated.
#   cmake -DINPUT=<text> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -DHEADER=<declaring header> -P EmbedKernelText.cmake
file(READ "${INPUT}" bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include \"${HEADER}\"\n\n"
  "extern const char ${SYMBOL}[] = {\n  ${bytes}0x00};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
