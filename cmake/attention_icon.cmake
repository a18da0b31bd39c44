# Writes the tray's attention icon: the program's icon (SOURCE) with a mark in its top right
# corner, so the tray item that says "not receiving" is still recognisably the program's.
# Run as `cmake -DSOURCE=… -DOUTPUT=… -P attention_icon.cmake` at build time.
file(READ ${SOURCE} icon)
string(FIND "${icon}" "</svg>" end REVERSE)
if(end EQUAL -1)
  message(FATAL_ERROR "${SOURCE} has no </svg>")
endif()
string(SUBSTRING "${icon}" 0 ${end} drawing)
set(mark [=[  <g id="attention">
    <circle cx="50" cy="14" r="13" fill="#D64541" stroke="#FFFFFF" stroke-width="3"/>
    <rect x="48" y="5.5" width="4" height="11" rx="2" fill="#FFFFFF"/>
    <circle cx="50" cy="21.5" r="2.3" fill="#FFFFFF"/>
  </g>
</svg>
]=])
file(WRITE ${OUTPUT} "${drawing}${mark}")
