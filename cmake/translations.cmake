# The translations (po/): one catalogue per language of po/LINGUAS, compiled into
# share/locale/<lang>/LC_MESSAGES/ of the build folder (where the program finds it beside
# its binary, src/linux/desktop/user_language.cpp) and installed there; the desktop entry
# and the metainfo with every language's names merged in by msgfmt.
find_program(MSGFMT msgfmt REQUIRED)
find_program(XGETTEXT xgettext REQUIRED)

set(RUVU_TEXT_DOMAIN ${RUVU_FOLDER_NAME})
file(STRINGS ${CMAKE_SOURCE_DIR}/po/LINGUAS RUVU_LINGUAS REGEX "^[^#]")
set(RUVU_PO_FILES)
foreach(lang ${RUVU_LINGUAS})
  list(APPEND RUVU_PO_FILES ${CMAKE_SOURCE_DIR}/po/${lang}.po)
endforeach()

set(RUVU_TRANSLATION_OUTPUTS)
foreach(lang ${RUVU_LINGUAS})
  set(folder ${RUVU_BUILD_SHARE}/locale/${lang}/LC_MESSAGES)
  set(mo ${folder}/${RUVU_TEXT_DOMAIN}.mo)
  add_custom_command(OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${MSGFMT} --check --output-file=${mo} ${CMAKE_SOURCE_DIR}/po/${lang}.po
    DEPENDS ${CMAKE_SOURCE_DIR}/po/${lang}.po
    COMMENT "Compiling the ${lang} catalogue"
    VERBATIM)
  list(APPEND RUVU_TRANSLATION_OUTPUTS ${mo})
  install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_DATADIR}/locale/${lang}/LC_MESSAGES)
endforeach()

# msgfmt reads po/LINGUAS and every language's file from the folder it is given.
set(RUVU_BUILD_DESKTOP_ENTRY ${RUVU_BUILD_SHARE}/applications/${RUVU_APPLICATION_ID}.desktop)
set(RUVU_BUILD_METAINFO ${RUVU_BUILD_SHARE}/metainfo/${RUVU_APPLICATION_ID}.metainfo.xml)
add_custom_command(OUTPUT ${RUVU_BUILD_DESKTOP_ENTRY}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RUVU_BUILD_SHARE}/applications
  COMMAND ${MSGFMT} --desktop --template=${CMAKE_SOURCE_DIR}/data/${RUVU_APPLICATION_ID}.desktop
          -d ${CMAKE_SOURCE_DIR}/po --output-file=${RUVU_BUILD_DESKTOP_ENTRY}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/${RUVU_APPLICATION_ID}.desktop ${RUVU_PO_FILES}
          ${CMAKE_SOURCE_DIR}/po/LINGUAS
  COMMENT "Translating the desktop entry"
  VERBATIM)
add_custom_command(OUTPUT ${RUVU_BUILD_METAINFO}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RUVU_BUILD_SHARE}/metainfo
  COMMAND ${MSGFMT} --xml --template=${CMAKE_SOURCE_DIR}/data/${RUVU_APPLICATION_ID}.metainfo.xml
          -d ${CMAKE_SOURCE_DIR}/po --output-file=${RUVU_BUILD_METAINFO}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/${RUVU_APPLICATION_ID}.metainfo.xml ${RUVU_PO_FILES}
          ${CMAKE_SOURCE_DIR}/po/LINGUAS
  COMMENT "Translating the metainfo"
  VERBATIM)
list(APPEND RUVU_TRANSLATION_OUTPUTS ${RUVU_BUILD_DESKTOP_ENTRY} ${RUVU_BUILD_METAINFO})

add_custom_target(translations ALL DEPENDS ${RUVU_TRANSLATION_OUTPUTS})

# The template and every language brought up to date with the sources (po/update).
add_custom_target(update-translations
  COMMAND ${CMAKE_SOURCE_DIR}/po/update
  COMMENT "Updating po/ from the sources"
  VERBATIM)
