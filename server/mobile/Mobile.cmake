# The count's page for phones, compiled into qpx-server under :/mobile and served under /m/.
# Its QR decoder comes from the npm registry at the version and integrity pinned in
# package-lock.json: `npm ci` runs in the build tree only when the lock changes (so a rebuild
# needs no network) and the library's one file is copied into the resources. Nothing is
# fetched when the server runs.
find_program(QPX_NPM npm)
if(NOT QPX_NPM)
  message(FATAL_ERROR "npm não encontrado: rode scripts/deps.sh (instala nodejs e npm).")
endif()
set(QPX_MOBILE_SRC ${CMAKE_CURRENT_SOURCE_DIR}/mobile)
set(QPX_MOBILE_NPM ${CMAKE_CURRENT_BINARY_DIR}/mobile-npm)
set(QPX_MOBILE_VENDOR ${QPX_MOBILE_NPM}/node_modules/jsqr/dist/jsQR.js)
add_custom_command(
  OUTPUT ${QPX_MOBILE_VENDOR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QPX_MOBILE_NPM}
  COMMAND ${CMAKE_COMMAND} -E copy ${QPX_MOBILE_SRC}/package.json ${QPX_MOBILE_SRC}/package-lock.json ${QPX_MOBILE_NPM}
  # --ignore-scripts: no package's install script runs on the build machine.
  COMMAND ${QPX_NPM} ci --ignore-scripts --no-audit --no-fund --prefer-offline --loglevel=error
  COMMAND ${CMAKE_COMMAND} -E touch_nocreate ${QPX_MOBILE_VENDOR}
  WORKING_DIRECTORY ${QPX_MOBILE_NPM}
  DEPENDS ${QPX_MOBILE_SRC}/package.json ${QPX_MOBILE_SRC}/package-lock.json
  COMMENT "npm ci of the phone page's package"
  VERBATIM)
add_custom_target(qpx_mobile_vendor DEPENDS ${QPX_MOBILE_VENDOR})
# The page's own files, and the decoder under a name of the page's.
file(GLOB QPX_MOBILE_FILES CONFIGURE_DEPENDS ${QPX_MOBILE_SRC}/*.html ${QPX_MOBILE_SRC}/*.js ${QPX_MOBILE_SRC}/*.css)
set(QPX_MOBILE_RESOURCES "jsQR.js|${QPX_MOBILE_VENDOR}")
foreach(file IN LISTS QPX_MOBILE_FILES)
  get_filename_component(name "${file}" NAME)
  list(APPEND QPX_MOBILE_RESOURCES "${name}|${file}")
endforeach()
qpx_write_qrc(${CMAKE_CURRENT_BINARY_DIR}/mobile.qrc "/mobile" ${QPX_MOBILE_RESOURCES})
list(APPEND SERVER_SOURCES ${CMAKE_CURRENT_BINARY_DIR}/mobile.qrc)
