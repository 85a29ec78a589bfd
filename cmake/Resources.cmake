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
