# BLAKE3 from the official C sources that Debian's librust-blake3-dev installs.
set(EASELRY_BLAKE3_DIR "" CACHE PATH "Folder holding the BLAKE3 C sources (blake3.c)")
if(NOT EASELRY_BLAKE3_DIR)
  file(GLOB _blake3_candidates LIST_DIRECTORIES true "/usr/share/cargo/registry/blake3-*/c")
  list(SORT _blake3_candidates COMPARE NATURAL ORDER DESCENDING)
  foreach(_dir IN LISTS _blake3_candidates)
    if(EXISTS "${_dir}/blake3.c")
      set(EASELRY_BLAKE3_DIR "${_dir}" CACHE PATH "" FORCE)
      break()
    endif()
  endforeach()
endif()
if(NOT EASELRY_BLAKE3_DIR OR NOT EXISTS "${EASELRY_BLAKE3_DIR}/blake3.c")
  message(FATAL_ERROR
    "BLAKE3 C sources not found under /usr/share/cargo/registry/blake3-*/c/. "
    "Install the Debian package librust-blake3-dev (scripts/install-deps does) "
    "or set EASELRY_BLAKE3_DIR.")
endif()
message(STATUS "BLAKE3 sources: ${EASELRY_BLAKE3_DIR}")

set(_b3 "${EASELRY_BLAKE3_DIR}")
add_library(easelry_blake3 STATIC "${_b3}/blake3.c" "${_b3}/blake3_dispatch.c" "${_b3}/blake3_portable.c")
target_include_directories(easelry_blake3 SYSTEM PUBLIC "${_b3}")
set_target_properties(easelry_blake3 PROPERTIES POSITION_INDEPENDENT_CODE ON)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  enable_language(ASM)
  if(WIN32)
    set(_suffix "x86-64_windows_gnu.S")
  else()
    set(_suffix "x86-64_unix.S")
  endif()
  # Assembly kernels for every level; blake3_dispatch picks one at run time.
  target_sources(easelry_blake3 PRIVATE
    "${_b3}/blake3_sse2_${_suffix}" "${_b3}/blake3_sse41_${_suffix}"
    "${_b3}/blake3_avx2_${_suffix}" "${_b3}/blake3_avx512_${_suffix}")
else()
  target_compile_definitions(easelry_blake3 PRIVATE BLAKE3_NO_SSE2 BLAKE3_NO_SSE41 BLAKE3_NO_AVX2 BLAKE3_NO_AVX512)
endif()
