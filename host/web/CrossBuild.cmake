# What the tree needs when it is built for the page with emscripten.

# The runtime's halt unwinds with a C++ exception; emscripten leaves catching off unless
# told, for every object and for the link.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# A cross build cannot run what it compiles: the data generators are built for the host
# in a nested project at build time, and imported under the tools' own target names, so
# data/ uses them unchanged.
include(ExternalProject)

set(VURIDUZ_HOST_TOOLS ${CMAKE_BINARY_DIR}/host-tools)
set(VURIDUZ_HOST_TOOL_NAMES build_cp437 build_font embed_bytes build_background)
set(host_tool_files "")
foreach(tool ${VURIDUZ_HOST_TOOL_NAMES})
  list(APPEND host_tool_files ${VURIDUZ_HOST_TOOLS}/tools/${tool})
endforeach()

find_program(VURIDUZ_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
ExternalProject_Add(vuriduz_host_tools
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/host_tools
  BINARY_DIR ${VURIDUZ_HOST_TOOLS}
  # A clean environment of the host: no toolchain file, no emulator, the host compiler.
  CMAKE_COMMAND ${CMAKE_COMMAND}
  CMAKE_ARGS -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${VURIDUZ_HOST_CXX}
             -DVURIDUZ_SOURCE_DIR=${CMAKE_SOURCE_DIR}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${VURIDUZ_HOST_TOOLS} --target ${VURIDUZ_HOST_TOOL_NAMES}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${host_tool_files})

foreach(tool ${VURIDUZ_HOST_TOOL_NAMES})
  add_executable(${tool} IMPORTED GLOBAL)
  # Run directly, not through the cross build's emulator.
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${VURIDUZ_HOST_TOOLS}/tools/${tool}
                                           CROSSCOMPILING_EMULATOR "")
endforeach()
