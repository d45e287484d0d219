# Script mode: builds the front end into OUT_DIR, or says why it cannot.
# Arguments: FRONTEND_DIR, OUT_DIR, NPM (may be empty or NOTFOUND), STAMP.

if(NOT NPM OR NOT EXISTS "${FRONTEND_DIR}/node_modules/.bin/vite")
  message(FATAL_ERROR
    "The front end cannot be built: its Node packages are missing. "
    "Run scripts/setup (or `npm ci` in frontend/) and build again.")
endif()

execute_process(
  COMMAND "${NPM}" run build -- --outDir "${OUT_DIR}" --emptyOutDir --logLevel warn
  WORKING_DIRECTORY "${FRONTEND_DIR}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Building the front end failed (npm run build exited with ${result}).")
endif()
if(NOT EXISTS "${OUT_DIR}/index.html")
  message(FATAL_ERROR "Building the front end produced no index.html in ${OUT_DIR}.")
endif()
file(TOUCH "${STAMP}")
