# The program's own event sounds, synthesised at build time with SoX from the recipes
# below (nothing recorded, no sample taken from elsewhere): 16-bit mono WAV at 48 kHz in
# share/keldan-ruvu/sounds/ of the build folder and of the installed program, beside the
# icon, where src/linux/desktop/resources.cpp finds them. "-R" (the same random numbers on
# every run, for the plucked string) and "-D" (no dither) make every build write the same
# bytes.
#
#   chime  two plucked notes rising a fourth (E6, then A6), 0.61 s: the brightest, meant
#          for a new chat
#   knock  two short low thumps (a 180 Hz sine, 70 ms each, 90 ms apart), 0.32 s: meant
#          for a new ticket
#   drop   one short falling blip (a sine gliding from 1100 Hz to 520 Hz), 0.14 s: the
#          softest, meant for a customer reply
find_program(SOX sox REQUIRED)

set(RUVU_BUILD_SOUNDS ${RUVU_BUILD_SHARE}/${RUVU_FOLDER_NAME}/sounds)
set(RUVU_SOUND_FORMAT -r 48000 -c 1 -b 16)
set(RUVU_SOUND_chime
  synth 0.16 pluck E6 fade q 0.002 0.16 0.1 gain -4 :
  synth 0.45 pluck A6 fade q 0.002 0.45 0.4 gain -4)
set(RUVU_SOUND_knock
  synth 0.07 sine 180 fade q 0.003 0.07 0.06 pad 0 0.09 repeat 1 gain -3)
set(RUVU_SOUND_drop
  synth 0.14 sine 1100-520 fade q 0.004 0.14 0.1 gain -6)

set(RUVU_SOUND_FILES)
foreach(sound chime knock drop)
  set(wav ${RUVU_BUILD_SOUNDS}/${sound}.wav)
  add_custom_command(OUTPUT ${wav}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${RUVU_BUILD_SOUNDS}
    COMMAND ${SOX} -R -D -n ${RUVU_SOUND_FORMAT} ${wav} ${RUVU_SOUND_${sound}}
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/event_sounds.cmake
    COMMENT "Synthesising the ${sound} sound"
    VERBATIM)
  list(APPEND RUVU_SOUND_FILES ${wav})
endforeach()
list(APPEND RUVU_DESKTOP_DATA_OUTPUTS ${RUVU_SOUND_FILES})
