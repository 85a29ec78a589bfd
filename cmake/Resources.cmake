# Resources of the deliverables.
#  - about_image.png is drawn by a small tool (target qvx_about_image, not built by default):
#      cmake --build <build> --target qvx_about_image
#    rewrites resources/about_image.png in the source tree.

add_executable(qvx_make_about_image EXCLUDE_FROM_ALL ${QVX_ROOT}/resources/make_about_image.cpp)
target_link_libraries(qvx_make_about_image PRIVATE Freetype::Freetype qvx_stb)
set(QVX_ABOUT_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf CACHE FILEPATH
    "Font the about image is drawn with")
add_custom_target(qvx_about_image
  COMMAND qvx_make_about_image ${QVX_ABOUT_FONT} ${QVX_ROOT}/resources/about_image.png
  COMMENT "Drawing resources/about_image.png")

# Resources carried inside the libraries (found in memory from the module, like Windows resources):
#  - the registration resource PIPL 16000, built at compile time from core/Quorvex_Version.h,
#    in both builds (the macOS form names the x86-64 macOS entry point);
#  - the about image as resource type 255, name 254, in the win build.
target_sources(qvx_mac_objects PRIVATE ${QVX_ROOT}/resources/Quorvex_PiPL_Resource.cpp)
target_sources(qvx_win_objects PRIVATE ${QVX_ROOT}/resources/Quorvex_PiPL_Resource.cpp)

set(QVX_ABOUT_RESOURCE_CPP ${CMAKE_BINARY_DIR}/generated/AboutImageResource.cpp)
add_custom_command(
  OUTPUT ${QVX_ABOUT_RESOURCE_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${QVX_ROOT}/resources/about_image.png -DOUTPUT=${QVX_ABOUT_RESOURCE_CPP}
          -DTYPE=255 -DNAME=254 -P ${QVX_ROOT}/cmake/EmbedResource.cmake
  DEPENDS ${QVX_ROOT}/resources/about_image.png ${QVX_ROOT}/cmake/EmbedResource.cmake
  COMMENT "Embedding about_image.png as resource 255/254")
target_sources(qvx_win_objects PRIVATE ${QVX_ABOUT_RESOURCE_CPP})
