# For the Windows cross build: the host's header-only libraries as targets of the
# same names that find_package gives natively. Only the library's own folder is
# copied into the build tree, so no host system header can reach the cross compiler.
set(EASELRY_HOST_INCLUDE_DIR "/usr/include" CACHE PATH "Host folder holding fmt/ and nlohmann/")
set(_cross_headers "${CMAKE_BINARY_DIR}/cross-headers")
foreach(_lib IN ITEMS fmt nlohmann)
  if(NOT EXISTS "${EASELRY_HOST_INCLUDE_DIR}/${_lib}")
    message(FATAL_ERROR "${EASELRY_HOST_INCLUDE_DIR}/${_lib} not found (libfmt-dev, nlohmann-json3-dev)")
  endif()
  file(COPY "${EASELRY_HOST_INCLUDE_DIR}/${_lib}" DESTINATION "${_cross_headers}")
endforeach()

add_library(easelry_fmt_header_only INTERFACE)
target_include_directories(easelry_fmt_header_only SYSTEM INTERFACE "${_cross_headers}")
target_compile_definitions(easelry_fmt_header_only INTERFACE FMT_HEADER_ONLY=1)
add_library(fmt::fmt ALIAS easelry_fmt_header_only)

add_library(easelry_nlohmann_json INTERFACE)
target_include_directories(easelry_nlohmann_json SYSTEM INTERFACE "${_cross_headers}")
add_library(nlohmann_json::nlohmann_json ALIAS easelry_nlohmann_json)
