# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DTYPE=<type> -DNAME=<name>   (numbers become "#<number>") -P EmbedResource.cmake
# Writes a source file that embeds INPUT's bytes as a library resource (resources/EmbeddedResource.h).
# Integer identifiers are written "#<number>".
foreach(id TYPE NAME)
  if(${id} MATCHES "^[0-9]+$")
    set(${id} "#${${id}}")
  endif()
endforeach()
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
get_filename_component(source_name ${INPUT} NAME)
file(WRITE ${OUTPUT}.tmp
"// Generated at build time from ${source_name}; do not edit.
#include \"resources/EmbeddedResource.h\"

namespace {
constexpr unsigned char kBytes[] = {
    ${bytes}
};
QVX_EMBEDDED_RESOURCE constexpr auto kNote = embedded::MakeResourceNote(\"${TYPE}\", \"${NAME}\", kBytes);
}  // namespace
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
