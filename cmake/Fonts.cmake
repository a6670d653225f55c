# The IBM Plex faces the window uses: WOFF2 files that scripts/install-deps takes
# from the npm registry into .deps/fonts, converted to TrueType here and embedded
# as resources under :/easelry/fonts/.
set(EASELRY_FONTS_DIR "${PROJECT_SOURCE_DIR}/.deps/fonts" CACHE PATH "Folder with the IBM Plex WOFF2 files")
find_program(EASELRY_WOFF2_DECOMPRESS woff2_decompress REQUIRED)

function(easelry_add_fonts target)
  set(_faces
    plex-mono/IBMPlexMono-Regular
    plex-sans/IBMPlexSans-Medium
    plex-sans/IBMPlexSans-Regular
    plex-sans/IBMPlexSans-SemiBold)
  set(_out_dir "${CMAKE_CURRENT_BINARY_DIR}/fonts")
  set(_ttfs)
  foreach(_face IN LISTS _faces)
    get_filename_component(_family "${_face}" DIRECTORY)
    get_filename_component(_name "${_face}" NAME)
    set(_woff2 "${EASELRY_FONTS_DIR}/${_family}/fonts/complete/woff2/${_name}.woff2")
    if(NOT EXISTS "${_woff2}")
      message(FATAL_ERROR "${_woff2} is missing: run scripts/install-deps (it fetches the IBM Plex fonts).")
    endif()
    # woff2_decompress writes the .ttf beside its input, so it works on a copy.
    add_custom_command(
      OUTPUT "${_out_dir}/${_name}.ttf"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${_out_dir}"
      COMMAND "${CMAKE_COMMAND}" -E copy "${_woff2}" "${_out_dir}/${_name}.woff2"
      COMMAND "${EASELRY_WOFF2_DECOMPRESS}" "${_out_dir}/${_name}.woff2"
      COMMAND "${CMAKE_COMMAND}" -E rm -f "${_out_dir}/${_name}.woff2"
      DEPENDS "${_woff2}"
      COMMENT "Converting ${_name}.woff2 to TrueType"
      VERBATIM)
    list(APPEND _ttfs "${_out_dir}/${_name}.ttf")
  endforeach()
  configure_file("${EASELRY_FONTS_DIR}/plex-sans/LICENSE.txt" "${_out_dir}/LICENSE.txt" COPYONLY)
  list(APPEND _ttfs "${_out_dir}/LICENSE.txt")
  qt_add_resources(${target} easelry_fonts
    PREFIX /easelry/fonts
    BASE "${_out_dir}"
    FILES ${_ttfs})
endfunction()
