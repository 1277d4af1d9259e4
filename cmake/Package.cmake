# The Debian package (`make package`, or `cpack -G DEB` in the build folder).
set(VANDREL_MAINTAINER "Kestrune <packages@kestrune.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

# Manual pages and the Debian change log, compressed as Debian wants them.
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${PROJECT_BINARY_DIR}/packaging)
set(docFiles)
function(vandrel_gzip input output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9n -c ${input} > ${output}
    DEPENDS ${input} VERBATIM)
  set(docFiles ${docFiles} ${output} PARENT_SCOPE)
endfunction()

set(manPages vandrel-check)
if(TARGET vandrel)
  list(APPEND manPages vandrel)
endif()
foreach(page ${manPages})
  configure_file(${packaging}/${page}.1 ${generated}/${page}.1 @ONLY)
  vandrel_gzip(${generated}/${page}.1 ${generated}/${page}.1.gz)
  install(FILES ${generated}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
configure_file(${packaging}/changelog.in ${generated}/changelog @ONLY)
vandrel_gzip(${generated}/changelog ${generated}/changelog.Debian.gz)
add_custom_target(vandrel_docs ALL DEPENDS ${docFiles})
install(FILES ${generated}/changelog.Debian.gz ${packaging}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vandrel)
set(CPACK_PACKAGE_VENDOR Kestrune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VANDREL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop mail notifier for POP3 and IMAP accounts")
set(CPACK_PACKAGE_DESCRIPTION
    "Vandrel lives in the notification area and checks POP3 and IMAP accounts\n\
(optionally over TLS) on a timer. Messages whose sender or subject match the\n\
user's notification items are announced by a blinking tray icon, a balloon,\n\
a sound, a program of the user's choice or a copy forwarded through SMTP.\n\
The package also holds vandrel-check, the same engine on the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VANDREL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries come from dpkg-shlibdeps; Qt's platform plugins, loaded at run
# time, the design font (the layout is measured with it) and the desktop's
# opener (links, help, commands) are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland, fonts-lato")
# Recommended: the opener, and Qt's own texts (standard buttons, file
# dialogs) in the user's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
