# Warnings for our own code; third-party headers come in as SYSTEM includes.
set(QVX_WARNING_OPTIONS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
function(qvx_warnings target)
  target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${QVX_WARNING_OPTIONS}>")
endfunction()
