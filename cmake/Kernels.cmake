# The kernel set, built four ways from kernels/Quorvex_Kernel.cu:
#   qvx_kernels_cpp          plain C++ dialect (mac build: the Metal stand-in runs it; tests: reference)
#   qvx_kernels_metal_text   kQuorvex_Kernel_MetalString  (mac build)
#   qvx_kernels_opencl_text  kQuorvex_Kernel_OpenCLString (win build)
#   qvx_kernels_cuda         fat binary, launchers and NvOptimusEnablementCuda (win build)
# The texts are the thin wrappers run through the C preprocessor and embedded as generated sources.

set(QVX_KERNEL_SOURCE_DIR ${CMAKE_SOURCE_DIR}/kernels)
set(QVX_KERNEL_INCLUDE_DIRS ${CMAKE_SOURCE_DIR}/Headers ${CMAKE_SOURCE_DIR}/sdk/kernel ${QVX_KERNEL_SOURCE_DIR})
set(QVX_KERNEL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated/kernels)
file(GLOB QVX_KERNEL_DEPENDS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/Headers/Kernel_*.h ${CMAKE_SOURCE_DIR}/sdk/kernel/Kernel*.h
  ${QVX_KERNEL_SOURCE_DIR}/Quorvex_Kernel.*)

# C++ dialect. The kernels never read errno nor floating-point exception flags: without them the maths
# routines are pure and arithmetic may be computed ahead of a branch, so what depends only on the parameter
# block (a pass's ease) or on the row leaves the pixel loop. Neither changes a value.
set(QVX_KERNEL_CPP_OPTIONS -fno-math-errno -fno-trapping-math -ffp-contract=off)
# The Metal stand-in runs this dialect as its GPU's code, and clang's code for the per-pixel body is about
# 15% faster than GCC's, with the same results bit for bit (no contraction, the same maths library): when
# clang is there, it compiles this one source. The sanitizer build keeps the project's compiler, as one
# process takes one sanitizer runtime.
find_program(QVX_KERNEL_CPP_COMPILER NAMES clang++)
if(QVX_KERNEL_CPP_COMPILER AND NOT QVX_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(object ${QVX_KERNEL_GENERATED_DIR}/Quorvex_Kernel_cpp.o)
  list(TRANSFORM QVX_KERNEL_INCLUDE_DIRS PREPEND -I OUTPUT_VARIABLE include_flags)
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QVX_KERNEL_GENERATED_DIR}
    COMMAND ${QVX_KERNEL_CPP_COMPILER} -std=c++${CMAKE_CXX_STANDARD} -O2 -gdwarf-4 -DNDEBUG -fPIC
            -fvisibility=hidden -fvisibility-inlines-hidden ${QVX_KERNEL_CPP_OPTIONS} ${QVX_WARNING_OPTIONS}
            ${include_flags} -c ${QVX_KERNEL_SOURCE_DIR}/Quorvex_Kernel.cpp -o ${object}
    DEPENDS ${QVX_KERNEL_DEPENDS}
    COMMENT "Compiling the C++ dialect of the kernel set with clang" VERBATIM)
  add_library(qvx_kernels_cpp STATIC ${object})
  set_target_properties(qvx_kernels_cpp PROPERTIES LINKER_LANGUAGE CXX)
  target_include_directories(qvx_kernels_cpp PUBLIC ${CMAKE_SOURCE_DIR}/sdk/kernel)
else()
  add_library(qvx_kernels_cpp STATIC ${QVX_KERNEL_SOURCE_DIR}/Quorvex_Kernel.cpp)
  target_include_directories(qvx_kernels_cpp PUBLIC ${CMAKE_SOURCE_DIR}/sdk/kernel PRIVATE ${QVX_KERNEL_INCLUDE_DIRS})
  set_target_properties(qvx_kernels_cpp PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(qvx_kernels_cpp PRIVATE ${QVX_KERNEL_CPP_OPTIONS})
  qvx_warnings(qvx_kernels_cpp)
endif()

# Kernel text: preprocess <wrapper> (no predefined macros, no system headers) and embed it as <symbol>.
function(qvx_kernel_text target wrapper symbol)
  set(text ${QVX_KERNEL_GENERATED_DIR}/${symbol}.txt)
  set(source ${QVX_KERNEL_GENERATED_DIR}/${symbol}.cpp)
  list(TRANSFORM QVX_KERNEL_INCLUDE_DIRS PREPEND -I OUTPUT_VARIABLE include_flags)
  add_custom_command(OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QVX_KERNEL_GENERATED_DIR}
    COMMAND ${CMAKE_CXX_COMPILER} -E -P -x c -undef -nostdinc ${include_flags}
            ${QVX_KERNEL_SOURCE_DIR}/${wrapper} -o ${text}
    DEPENDS ${QVX_KERNEL_DEPENDS}
    COMMENT "Preprocessing ${wrapper} into kernel text" VERBATIM)
  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${text} -DOUTPUT=${source} -DSYMBOL=${symbol}
            -DHEADER=Quorvex_Kernel_Text.h -P ${CMAKE_SOURCE_DIR}/cmake/EmbedKernelText.cmake
    DEPENDS ${text} ${CMAKE_SOURCE_DIR}/cmake/EmbedKernelText.cmake VERBATIM)
  add_library(${target} STATIC ${source})
  target_include_directories(${target} PUBLIC ${QVX_KERNEL_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden)
endfunction()

qvx_kernel_text(qvx_kernels_opencl_text Quorvex_Kernel.cl kQuorvex_Kernel_OpenCLString)
qvx_kernel_text(qvx_kernels_metal_text Quorvex_Kernel.metal kQuorvex_Kernel_MetalString)

# CUDA: nvcc 13 dropped sm_61, so the oldest architecture it still builds (75), as machine code plus PTX.
set(QVX_CUDA_ARCHITECTURE 75 CACHE STRING "CUDA architecture of the fat binary (machine code + PTX)")
add_library(qvx_kernels_cuda_code STATIC ${QVX_KERNEL_SOURCE_DIR}/Quorvex_Kernel.cu)
target_include_directories(qvx_kernels_cuda_code PRIVATE ${QVX_KERNEL_INCLUDE_DIRS})
set_target_properties(qvx_kernels_cuda_code PROPERTIES
  CUDA_ARCHITECTURES ${QVX_CUDA_ARCHITECTURE}
  CUDA_STANDARD 17
  CUDA_RUNTIME_LIBRARY Static
  CUDA_SEPARABLE_COMPILATION OFF
  POSITION_INDEPENDENT_CODE ON)
target_compile_options(qvx_kernels_cuda_code PRIVATE $<$<COMPILE_LANGUAGE:CUDA>:-Xcompiler=-fvisibility=hidden>)

# The registration nvcc generates must be the plug-in's first static initialiser. Plain .init_array
# entries run in link order, which puts it after the plug-in's own units; a prioritised entry runs
# ahead of every plain one. 151 follows the CUDA runtime's own initialiser (150), which it calls into.
set(QVX_CUDA_REGISTRATION_PRIORITY 00151)
add_custom_command(TARGET qvx_kernels_cuda_code POST_BUILD
  COMMAND ${CMAKE_OBJCOPY} --rename-section .init_array=.init_array.${QVX_CUDA_REGISTRATION_PRIORITY}
          $<TARGET_FILE:qvx_kernels_cuda_code>
  COMMENT "Running the CUDA registration ahead of the plug-in's static initialisers" VERBATIM)

# Whole archive: nothing references the registration or NvOptimusEnablementCuda, yet both must be in.
add_library(qvx_kernels_cuda INTERFACE)
target_link_libraries(qvx_kernels_cuda INTERFACE
  "$<LINK_LIBRARY:WHOLE_ARCHIVE,qvx_kernels_cuda_code>" CUDA::cudart_static)
target_include_directories(qvx_kernels_cuda INTERFACE ${QVX_KERNEL_SOURCE_DIR})
