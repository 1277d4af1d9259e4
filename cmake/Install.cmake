# What `cmake --install` puts under the prefix:
#   bin/                      vandrel, vandrel-check
#   share/vandrel/            Notification.wav (the default sound)
#   share/applications/       vandrel.desktop (the launcher)
#   share/icons/hicolor/      the application icon, rendered from its SVG source
#   share/doc/vandrel/        guide.html (the user guide the help opens, made from
#                             README.md), README.md, copyright, changelog
#   share/man/man1/           manual pages
set(VANDREL_RESOURCES ${PROJECT_SOURCE_DIR}/resources)

install(TARGETS vandrel-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET vandrel)
  install(TARGETS vandrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(EXISTS ${VANDREL_RESOURCES}/Notification.wav)
  install(FILES ${VANDREL_RESOURCES}/Notification.wav DESTINATION ${CMAKE_INSTALL_DATADIR}/vandrel)
endif()

install(FILES ${VANDREL_RESOURCES}/vandrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icon: the tray picture's sources, rendered per size (the small sizes from
# the source drawn on the 16-pixel grid), plus the scalable source itself.
set(iconSource ${VANDREL_RESOURCES}/art/tray-idle.svg)
set(iconSmallSource ${VANDREL_RESOURCES}/art/tray-idle-small.svg)
find_program(RSVG_CONVERT rsvg-convert)
if(EXISTS ${iconSource})
  install(FILES ${iconSource} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME vandrel.svg)
  if(RSVG_CONVERT)
    set(renderedIcons)
    foreach(size 16 24 32 48 64 128 256)
      set(source ${iconSource})
      if(size LESS 32 AND EXISTS ${iconSmallSource})
        set(source ${iconSmallSource})
      endif()
      set(png ${PROJECT_BINARY_DIR}/icons/${size}x${size}/vandrel.png)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${source}
        DEPENDS ${source} VERBATIM)
      list(APPEND renderedIcons ${png})
      install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(vandrel_icons ALL DEPENDS ${renderedIcons})
  endif()
endif()

# The help command opens the guide in the web browser: HTML made from the
# README at build time, also beside the program in the build tree.
find_program(PYTHON3 python3 REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/guide.html
  COMMAND ${PYTHON3} ${PROJECT_SOURCE_DIR}/cmake/MarkdownToHtml.py ${PROJECT_SOURCE_DIR}/README.md
          ${PROJECT_BINARY_DIR}/guide.html
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/MarkdownToHtml.py VERBATIM)
add_custom_target(vandrel_guide ALL DEPENDS ${PROJECT_BINARY_DIR}/guide.html)
install(FILES ${PROJECT_BINARY_DIR}/guide.html ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
