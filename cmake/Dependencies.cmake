find_package(Threads REQUIRED)
find_package(OpenCL REQUIRED)
find_package(TBB REQUIRED)
find_package(Freetype REQUIRED)
find_package(GTest REQUIRED)
find_package(ZLIB REQUIRED)  # the host's PNG writer picks deflate's strategy; tests make PNG fixtures byte by byte
find_package(CUDAToolkit REQUIRED)
find_package(benchmark QUIET)

# stb_image comes from Debian's libstb-dev (header in /usr/include/stb).
find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
add_library(qvx_stb INTERFACE)
target_include_directories(qvx_stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})

# The host reads and writes clip frames with libspng (Debian's libspng-dev), which validates its
# input; the plug-in's about image stays on stb_image.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
