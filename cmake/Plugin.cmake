# The two deliverables, built from one tree. Each is an OBJECT library (so tests can link
# the plug-in code directly) plus a shared library that exports only the host entry points.
#   mac build: AE_OS_MAC, Metal stand-in, Apple stand-ins, laid out as a bundle folder
#   win build: AE_OS_WIN, CUDA (real) + OpenCL (real, PoCL), Win32 stand-ins

set(QVX_ROOT ${CMAKE_SOURCE_DIR})
set(QVX_PLUGIN_DIR ${CMAKE_BINARY_DIR}/plugins)
set(QVX_MAC_BUNDLE ${QVX_PLUGIN_DIR}/Quorvex.plugin)

file(GLOB QVX_COMMON_SOURCES CONFIGURE_DEPENDS
  ${QVX_ROOT}/core/*.cpp ${QVX_ROOT}/gpu/*.cpp
  ${QVX_ROOT}/sdk/ae/*.cpp ${QVX_ROOT}/sdk/premiere/*.cpp)
file(GLOB QVX_MAC_SOURCES CONFIGURE_DEPENDS
  ${QVX_ROOT}/platform/apple/*.cpp ${QVX_ROOT}/platform/metal/*.cpp)
file(GLOB QVX_WIN_SOURCES CONFIGURE_DEPENDS
  ${QVX_ROOT}/win/*.cpp ${QVX_ROOT}/platform/win32/*.cpp)

function(qvx_plugin_objects name platform_def)
  add_library(${name} OBJECT ${ARGN})
  target_compile_definitions(${name} PUBLIC ${platform_def}=1)
  target_include_directories(${name} PUBLIC
    ${QVX_ROOT} ${QVX_ROOT}/Headers ${QVX_ROOT}/sdk/ae ${QVX_ROOT}/sdk/premiere ${QVX_ROOT}/sdk/kernel)
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PUBLIC qvx_stb Threads::Threads ${CMAKE_DL_LIBS})
  qvx_warnings(${name})
endfunction()

qvx_plugin_objects(qvx_mac_objects AE_OS_MAC ${QVX_COMMON_SOURCES} ${QVX_MAC_SOURCES})
target_include_directories(qvx_mac_objects PUBLIC ${QVX_ROOT}/platform/apple ${QVX_ROOT}/platform/metal)

qvx_plugin_objects(qvx_win_objects AE_OS_WIN ${QVX_COMMON_SOURCES} ${QVX_WIN_SOURCES})
target_include_directories(qvx_win_objects PUBLIC ${QVX_ROOT}/platform/win32 ${QVX_ROOT}/win)
target_link_libraries(qvx_win_objects PUBLIC OpenCL::OpenCL TBB::tbb)

# Kernel set (cmake/Kernels.cmake): C++ dialect + Metal text for the mac build,
# OpenCL text + CUDA fat binary for the win build.
foreach(t qvx_kernels_cpp qvx_kernels_metal_text)
  if(TARGET ${t})
    target_link_libraries(qvx_mac_objects PUBLIC ${t})
  endif()
endforeach()
foreach(t qvx_kernels_opencl_text qvx_kernels_cuda)
  if(TARGET ${t})
    target_link_libraries(qvx_win_objects PUBLIC ${t})
  endif()
endforeach()

# Everything but the host entry points stays local to the library.
set(QVX_EXPORTS_MAP ${CMAKE_BINARY_DIR}/quorvex_exports.map)
file(WRITE ${QVX_EXPORTS_MAP}
  "{ global: EffectMain; PluginDataEntryFunction; xGPUFilterEntry; NvOptimusEnablementCuda; local: *; };\n")

function(qvx_plugin_library name objects output_dir output_name suffix)
  add_library(${name} SHARED)
  target_link_libraries(${name} PRIVATE ${objects})
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${QVX_EXPORTS_MAP} -Wl,--no-undefined)
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX "${suffix}" OUTPUT_NAME ${output_name}
    LIBRARY_OUTPUT_DIRECTORY ${output_dir}
    LINK_DEPENDS ${QVX_EXPORTS_MAP})
endfunction()

qvx_plugin_library(quorvex_mac qvx_mac_objects ${QVX_MAC_BUNDLE}/Contents/MacOS Quorvex "")
qvx_plugin_library(quorvex_win qvx_win_objects ${QVX_PLUGIN_DIR} Quorvex ".aex")

# The bundle's resources folder sits next to Contents/MacOS, as on macOS.
add_custom_command(TARGET quorvex_mac POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QVX_MAC_BUNDLE}/Contents/Resources
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          ${QVX_ROOT}/resources/about_image.png ${QVX_MAC_BUNDLE}/Contents/Resources/about_image.png)

# Paths the host and the tests use to find the built deliverables.
set(QVX_MAC_PLUGIN_PATH ${QVX_MAC_BUNDLE}/Contents/MacOS/Quorvex CACHE INTERNAL "")
set(QVX_WIN_PLUGIN_PATH ${QVX_PLUGIN_DIR}/Quorvex.aex CACHE INTERNAL "")
include(Resources)       # embedded resources (PiPL, about image) and the about-image tool
