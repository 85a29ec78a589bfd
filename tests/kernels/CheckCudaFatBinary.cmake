# Script mode: the CUDA kernel archive holds MainKernel and ResizeKernel under their plain names, as
# machine code for sm_ARCH and as PTX for compute_ARCH.
#   cmake -DCUOBJDUMP=<cuobjdump> -DARCHIVE=<lib.a> -DARCH=<75> -P CheckCudaFatBinary.cmake
execute_process(COMMAND ${CUOBJDUMP} --list-elf --list-ptx ${ARCHIVE}
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cuobjdump failed: ${errors}")
endif()
if(NOT listing MATCHES "sm_${ARCH}\\.cubin" OR NOT listing MATCHES "sm_${ARCH}\\.ptx")
  message(FATAL_ERROR "expected machine code and PTX for architecture ${ARCH}:\n${listing}")
endif()
execute_process(COMMAND ${CUOBJDUMP} --dump-elf-symbols ${ARCHIVE}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
execute_process(COMMAND ${CUOBJDUMP} --dump-ptx ${ARCHIVE} OUTPUT_VARIABLE ptx)
foreach(kernel MainKernel ResizeKernel)
  if(NOT symbols MATCHES "[ \t]${kernel}\n")
    message(FATAL_ERROR "machine code has no kernel named ${kernel}:\n${symbols}")
  endif()
  if(NOT ptx MATCHES "\\.entry ${kernel}\\(")
    message(FATAL_ERROR "PTX has no entry named ${kernel}")
  endif()
endforeach()
message(STATUS "fat binary: MainKernel and ResizeKernel, sm_${ARCH} machine code and PTX")
