# The Windows resources of both programs (icon at 16, 32, 48 and 256 pixels,
# version information, the common-controls manifest), compiled by windres.
# Included by the Windows build once every program is defined; the resource
# script and the manifest are data in config/windows, given the project's
# version here.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(resources_data "${PROJECT_SOURCE_DIR}/config/windows")
set(resources_out "${CMAKE_BINARY_DIR}/windows-resources")
file(MAKE_DIRECTORY "${resources_out}")

set(icon_pngs)
foreach(size 16 32 48 256)
  list(APPEND icon_pngs "${PROJECT_SOURCE_DIR}/config/icons/icon-${size}.png")
endforeach()
set(VONTA_ICON_FILE "${resources_out}/vonta.ico")
# The manifest and the version information carry the project's version.
set(VONTA_MANIFEST_FILE "${resources_out}/vonta.manifest")
configure_file("${resources_data}/vonta.manifest.in" "${VONTA_MANIFEST_FILE}" @ONLY)
add_custom_command(OUTPUT "${VONTA_ICON_FILE}"
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tools/make_icon.py" "${VONTA_ICON_FILE}" ${icon_pngs}
  DEPENDS "${PROJECT_SOURCE_DIR}/tools/make_icon.py" ${icon_pngs}
  COMMENT "Packing the program icon")
add_custom_target(vonta_windows_icon DEPENDS "${VONTA_ICON_FILE}")

foreach(program inspect vonta-invoke vonta-desktop)
  if(NOT TARGET ${program})
    continue()
  endif()
  set(VONTA_RC_PROGRAM ${program})
  set(rc "${resources_out}/${program}.rc")
  configure_file("${resources_data}/vonta.rc.in" "${rc}" @ONLY)
  set_source_files_properties("${rc}" TARGET_DIRECTORY ${program} PROPERTIES OBJECT_DEPENDS "${VONTA_ICON_FILE};${VONTA_MANIFEST_FILE}")
  target_sources(${program} PRIVATE "${rc}")
  add_dependencies(${program} vonta_windows_icon)
endforeach()
