# The catalogues: resources/translations/vandrel_<language>.ts, kept up to date
# from the sources by the update_translations target (lupdate), compiled to
# .qm (lrelease) into "translations" beside both programs, and installed into
# share/vandrel/translations. The pseudo-translation for tests is made from
# the German catalogue's list of texts at build time.
find_package(Qt6 6.4 REQUIRED COMPONENTS LinguistTools)
find_program(PYTHON3 python3 REQUIRED)

set(VANDREL_LANGUAGES de fr)
set(VANDREL_TS_DIR ${PROJECT_SOURCE_DIR}/resources/translations)
set(VANDREL_QM_DIR ${PROJECT_BINARY_DIR}/translations)
set(tsFiles)
foreach(language ${VANDREL_LANGUAGES})
  list(APPEND tsFiles ${VANDREL_TS_DIR}/vandrel_${language}.ts)
endforeach()
set_source_files_properties(${tsFiles} PROPERTIES OUTPUT_LOCATION ${VANDREL_QM_DIR})

file(GLOB_RECURSE translatedSources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp
     ${PROJECT_SOURCE_DIR}/src/*.h)
# Without line numbers, so that a change elsewhere in a file leaves the
# catalogues alone.
qt_add_lupdate(vandrel TS_FILES ${tsFiles} SOURCES ${translatedSources}
  OPTIONS -no-obsolete -locations none)
qt_add_lrelease(vandrel TS_FILES ${tsFiles} QM_FILES_OUTPUT_VARIABLE qmFiles)

set(pseudoTs ${PROJECT_BINARY_DIR}/vandrel_pseudo.ts)
set(pseudoQm ${VANDREL_QM_DIR}/vandrel_pseudo.qm)
add_custom_command(OUTPUT ${pseudoQm}
  COMMAND ${PYTHON3} ${PROJECT_SOURCE_DIR}/cmake/PseudoTranslate.py ${VANDREL_TS_DIR}/vandrel_de.ts
          ${pseudoTs}
  COMMAND Qt6::lrelease -silent ${pseudoTs} -qm ${pseudoQm}
  DEPENDS ${VANDREL_TS_DIR}/vandrel_de.ts ${PROJECT_SOURCE_DIR}/cmake/PseudoTranslate.py
  VERBATIM)

# vandrel-check lives in src/app: a copy of the catalogues beside it.
set(checkQmDir ${PROJECT_BINARY_DIR}/src/app/translations)
set(checkQmFiles)
foreach(qm ${qmFiles})
  get_filename_component(name ${qm} NAME)
  add_custom_command(OUTPUT ${checkQmDir}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${qm} ${checkQmDir}/${name}
    DEPENDS ${qm} VERBATIM)
  list(APPEND checkQmFiles ${checkQmDir}/${name})
endforeach()
add_custom_target(vandrel_translations ALL DEPENDS ${qmFiles} ${pseudoQm} ${checkQmFiles})
add_dependencies(vandrel-check vandrel_translations)

install(FILES ${qmFiles} DESTINATION ${CMAKE_INSTALL_DATADIR}/vandrel/translations)
