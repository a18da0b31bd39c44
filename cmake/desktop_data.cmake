# The desktop data: the desktop entry, the AppStream metainfo, the icon as SVG, as a
# symbolic SVG for the tray, and as PNGs rendered from the SVG at build time, and the
# program's own event sounds (event_sounds.cmake). The build
# folder gets the same layout under share/ as an installed program, so the program finds
# its icons beside its own binary either way (src/linux/desktop/resources.cpp).
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP gzip REQUIRED)

set(RUVU_ICON_NAME ${RUVU_FOLDER_NAME})
set(RUVU_ICON_SVG ${CMAKE_SOURCE_DIR}/data/${RUVU_ICON_NAME}.svg)
set(RUVU_SYMBOLIC_SVG ${CMAKE_SOURCE_DIR}/data/${RUVU_ICON_NAME}-symbolic.svg)
set(RUVU_BUILD_SHARE ${CMAKE_BINARY_DIR}/share)
set(RUVU_BUILD_HICOLOR ${RUVU_BUILD_SHARE}/icons/hicolor)
set(RUVU_ICON_SIZES 16 22 24 32 48 64 128 256 512)

set(RUVU_DESKTOP_DATA_OUTPUTS)
foreach(size ${RUVU_ICON_SIZES})
  set(png ${RUVU_BUILD_HICOLOR}/${size}x${size}/apps/${RUVU_ICON_NAME}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${RUVU_BUILD_HICOLOR}/${size}x${size}/apps
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --keep-aspect-ratio
            --output ${png} ${RUVU_ICON_SVG}
    DEPENDS ${RUVU_ICON_SVG}
    COMMENT "Rendering the ${size}x${size} icon"
    VERBATIM)
  list(APPEND RUVU_DESKTOP_DATA_OUTPUTS ${png})
endforeach()

# The tray icon's folder (the SVG's, share/keldan-ruvu/) also holds a PNG rendering, which
# GTK's icon lookup takes before the SVG: where the program draws its tray icon itself, it
# then never loads the SVG loader (librsvg). The windows' icons are the hicolor PNGs.
set(RUVU_TRAY_PNG ${RUVU_BUILD_SHARE}/${RUVU_FOLDER_NAME}/${RUVU_ICON_NAME}.png)
add_custom_command(OUTPUT ${RUVU_TRAY_PNG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RUVU_BUILD_SHARE}/${RUVU_FOLDER_NAME}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          ${RUVU_BUILD_HICOLOR}/64x64/apps/${RUVU_ICON_NAME}.png ${RUVU_TRAY_PNG}
  DEPENDS ${RUVU_BUILD_HICOLOR}/64x64/apps/${RUVU_ICON_NAME}.png
  VERBATIM)
list(APPEND RUVU_DESKTOP_DATA_OUTPUTS ${RUVU_TRAY_PNG})

# The tray's attention icon (while chats are not arriving): the program's icon with a mark,
# made from its SVG at build time, beside it in the tray icon's folder, with a PNG rendering
# for the same reason as the tray icon's.
set(RUVU_ATTENTION_NAME ${RUVU_ICON_NAME}-attention)
set(RUVU_ATTENTION_SVG ${RUVU_BUILD_SHARE}/${RUVU_FOLDER_NAME}/${RUVU_ATTENTION_NAME}.svg)
set(RUVU_ATTENTION_PNG ${RUVU_BUILD_SHARE}/${RUVU_FOLDER_NAME}/${RUVU_ATTENTION_NAME}.png)
add_custom_command(OUTPUT ${RUVU_ATTENTION_SVG} ${RUVU_ATTENTION_PNG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RUVU_BUILD_SHARE}/${RUVU_FOLDER_NAME}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${RUVU_ICON_SVG} -DOUTPUT=${RUVU_ATTENTION_SVG}
          -P ${CMAKE_SOURCE_DIR}/cmake/attention_icon.cmake
  COMMAND ${RSVG_CONVERT} --width 64 --height 64 --keep-aspect-ratio
          --output ${RUVU_ATTENTION_PNG} ${RUVU_ATTENTION_SVG}
  DEPENDS ${RUVU_ICON_SVG} ${CMAKE_SOURCE_DIR}/cmake/attention_icon.cmake
  COMMENT "Making the tray's attention icon"
  VERBATIM)
list(APPEND RUVU_DESKTOP_DATA_OUTPUTS ${RUVU_ATTENTION_SVG} ${RUVU_ATTENTION_PNG})

# The SVGs are copied, so that the build folder's share/ is a complete icon theme folder.
# The attention icon goes into hicolor too: a tray host that looks its name up with GTK's
# generic fallback ("keldan-ruvu-attention" → "keldan-ruvu") searches the icon themes
# before the item's own folder, and would find the plain icon there first.
foreach(pair "${RUVU_ICON_SVG}|${RUVU_BUILD_HICOLOR}/scalable/apps"
             "${RUVU_ATTENTION_SVG}|${RUVU_BUILD_HICOLOR}/scalable/apps"
             "${RUVU_SYMBOLIC_SVG}|${RUVU_BUILD_HICOLOR}/symbolic/apps"
             "${RUVU_ICON_SVG}|${RUVU_BUILD_SHARE}/${RUVU_FOLDER_NAME}")
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 source)
  list(GET parts 1 folder)
  get_filename_component(file ${source} NAME)
  add_custom_command(OUTPUT ${folder}/${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${folder}/${file}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND RUVU_DESKTOP_DATA_OUTPUTS ${folder}/${file})
endforeach()

# The changelog of this (native) package, compressed reproducibly (no name, no time stamp).
set(RUVU_DEB_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${RUVU_DEB_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND sh -c "${GZIP} -9 -n -c \"$1\" > \"$2\"" gzip
          ${CMAKE_SOURCE_DIR}/packaging/changelog ${RUVU_DEB_CHANGELOG}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
list(APPEND RUVU_DESKTOP_DATA_OUTPUTS ${RUVU_DEB_CHANGELOG})

# The manual page, compressed reproducibly as Debian installs manual pages.
set(RUVU_MANUAL_PAGE ${RUVU_BUILD_SHARE}/man/man1/keldan-ruvu.1.gz)
add_custom_command(OUTPUT ${RUVU_MANUAL_PAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RUVU_BUILD_SHARE}/man/man1
  COMMAND sh -c "${GZIP} -9 -n -c \"$1\" > \"$2\"" gzip
          ${CMAKE_SOURCE_DIR}/data/keldan-ruvu.1 ${RUVU_MANUAL_PAGE}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/keldan-ruvu.1
  VERBATIM)
list(APPEND RUVU_DESKTOP_DATA_OUTPUTS ${RUVU_MANUAL_PAGE})

include(cmake/event_sounds.cmake)

add_custom_target(desktop_data ALL DEPENDS ${RUVU_DESKTOP_DATA_OUTPUTS})

# What the program needs at run time, and what launchers, docks and software centres read.
include(GNUInstallDirs)

# The D-Bus service file: the session bus starts the program by its application id (the
# desktop entry is DBusActivatable), as a click on a notification in the desktop's history
# or a launcher asks for it. The build folder's copy starts the built program; the
# installed one is written at install time, when the prefix is known (CPack installs
# under /usr whatever the build was configured with).
set(RUVU_SERVICE_TEMPLATE ${CMAKE_SOURCE_DIR}/data/${RUVU_APPLICATION_ID}.service.in)
set(RUVU_INSTALLED_SERVICE ${CMAKE_BINARY_DIR}/packaging/${RUVU_APPLICATION_ID}.service)
set(RUVU_SERVICE_EXEC ${CMAKE_BINARY_DIR}/keldan-ruvu)
configure_file(${RUVU_SERVICE_TEMPLATE}
  ${RUVU_BUILD_SHARE}/dbus-1/services/${RUVU_APPLICATION_ID}.service @ONLY)
install(CODE "
  set(RUVU_APPLICATION_ID ${RUVU_APPLICATION_ID})
  set(RUVU_SERVICE_EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/keldan-ruvu\")
  configure_file(${RUVU_SERVICE_TEMPLATE} ${RUVU_INSTALLED_SERVICE} @ONLY)
")
install(FILES ${RUVU_INSTALLED_SERVICE} DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/services)
install(TARGETS keldan-ruvu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${RUVU_ICON_SVG} ${RUVU_TRAY_PNG} ${RUVU_ATTENTION_SVG} ${RUVU_ATTENTION_PNG}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/${RUVU_FOLDER_NAME})
install(FILES ${RUVU_SOUND_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/${RUVU_FOLDER_NAME}/sounds)
install(DIRECTORY ${RUVU_BUILD_HICOLOR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
# The desktop entry and the metainfo are installed with their translations merged in
# (cmake/translations.cmake).
include(cmake/translations.cmake)
install(FILES ${RUVU_BUILD_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${RUVU_BUILD_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${RUVU_MANUAL_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${RUVU_DEB_CHANGELOG}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/keldan-ruvu)
