# One static library per layer folder of src/. A layer sees only its own headers and those of the
# layers it names in DEPENDS (and theirs, transitively): each library gets an include root that
# holds a single link, <root>/<folder> -> src/<folder>. An include of a higher layer's header
# therefore fails to compile ("No such file or directory") instead of quietly building a cycle.
#
#   vbm_add_layer(vbm_book book SOURCES book_store.cpp ... DEPENDS vbm_chess)
#
# Sources are listed one by one (no globbing), relative to the folder's CMakeLists.txt.
function(vbm_add_layer target folder)
  cmake_parse_arguments(LAYER "" "" "SOURCES;DEPENDS" ${ARGN})
  set(root "${CMAKE_BINARY_DIR}/layers/${folder}")
  file(MAKE_DIRECTORY "${root}")
  file(CREATE_LINK "${CMAKE_SOURCE_DIR}/src/${folder}" "${root}/${folder}" SYMBOLIC)
  add_library(${target} STATIC ${LAYER_SOURCES})
  target_include_directories(${target} PUBLIC "${root}")
  target_link_libraries(${target} PUBLIC ${LAYER_DEPENDS})
endfunction()
