# The interface is built into the executable: every file of the staged web root is brotli-compressed
# into one blob that the assembler includes, with an index table generated beside it.
set(ZOLT_WEB_STAGE ${CMAKE_BINARY_DIR}/web_root)
file(GLOB_RECURSE ZOLT_UI_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/*)

# Front-end packages installed by npm are copied into the staged root under /vendor.
set(ZOLT_VENDOR_FILES
  "node_modules/lightweight-charts/dist/lightweight-charts.standalone.production.js=vendor/lightweight-charts.standalone.production.js"
  "node_modules/@fortawesome/fontawesome-free/css/all.min.css=vendor/fontawesome/css/all.min.css"
  "node_modules/@fortawesome/fontawesome-free/webfonts=vendor/fontawesome/webfonts")
string(REPLACE ";" "|" ZOLT_VENDOR_ARG "${ZOLT_VENDOR_FILES}")
set(ZOLT_VENDOR_INPUTS)
foreach(pair IN LISTS ZOLT_VENDOR_FILES)
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 src)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${src} AND NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${src})
    list(APPEND ZOLT_VENDOR_INPUTS ${CMAKE_SOURCE_DIR}/${src})
  endif()
endforeach()

add_executable(zolt_embed_web_root tools/embed_web_root.cpp src/app/web_root.cpp)
target_include_directories(zolt_embed_web_root PRIVATE src)
target_link_libraries(zolt_embed_web_root PRIVATE PkgConfig::BROTLI)

# The strategies' WebAssembly core is assembled from its text form (the source) into the staged
# root; there is no prebuilt binary to fall back on, so a missing assembler stops the build here.
find_program(ZOLT_WAT2WASM wat2wasm)
if(NOT ZOLT_WAT2WASM)
  message(FATAL_ERROR "wat2wasm not found: ui/wasm/zolt_ea_core.wat is assembled with Debian's wabt "
                      "(scripts/install-deps.sh installs it, or: apt-get install wabt)")
endif()
set(ZOLT_WASM_SOURCE ${CMAKE_SOURCE_DIR}/ui/wasm/zolt_ea_core.wat)

# The staged documents are written whole (their shared markup and their body scripts in the
# manifest's order) by the same node script the script tests read them through.
find_program(ZOLT_NODE node)
if(NOT ZOLT_NODE)
  message(FATAL_ERROR "node not found: the web root's documents are assembled with Node.js "
                      "(scripts/install-deps.sh installs it)")
endif()
set(ZOLT_ASSEMBLER ${CMAKE_SOURCE_DIR}/tools/assemble_documents.js)

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/web_root.stamp
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DSTAGE=${ZOLT_WEB_STAGE}
          "-DVENDOR=${ZOLT_VENDOR_ARG}" -P ${CMAKE_SOURCE_DIR}/cmake/stage_web_root.cmake
  COMMAND ${ZOLT_NODE} ${ZOLT_ASSEMBLER} ${ZOLT_WEB_STAGE}
  COMMAND ${ZOLT_WAT2WASM} ${ZOLT_WASM_SOURCE} -o ${ZOLT_WEB_STAGE}/wasm/zolt_ea_core.wasm
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/web_root.stamp
  DEPENDS ${ZOLT_UI_FILES} ${ZOLT_VENDOR_INPUTS} ${CMAKE_SOURCE_DIR}/cmake/stage_web_root.cmake ${ZOLT_ASSEMBLER}
  COMMENT "Staging the web root"
  VERBATIM)

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/web_root_index.cpp ${CMAKE_BINARY_DIR}/web_root.bin
  COMMAND zolt_embed_web_root ${ZOLT_WEB_STAGE} ${CMAKE_BINARY_DIR}/web_root_index.cpp
          ${CMAKE_BINARY_DIR}/web_root.bin
  DEPENDS zolt_embed_web_root ${CMAKE_BINARY_DIR}/web_root.stamp
  COMMENT "Compressing the web root")

set_source_files_properties(${CMAKE_SOURCE_DIR}/src/app/web_root_blob.S PROPERTIES
  OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/web_root.bin
  COMPILE_DEFINITIONS "ZOLT_WEB_ROOT_BLOB=\"${CMAKE_BINARY_DIR}/web_root.bin\"")
add_library(zolt_web_root STATIC ${CMAKE_BINARY_DIR}/web_root_index.cpp
  ${CMAKE_SOURCE_DIR}/src/app/web_root_blob.S)
target_link_libraries(zolt_web_root PUBLIC zolt_core)
