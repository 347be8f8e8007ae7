# Compile options shared by every target of ours.
add_library(morvane_options INTERFACE)
target_compile_options(morvane_options INTERFACE -Wall -Wextra -Wno-unused-parameter -ffp-contract=off)
# GCC 12 reports false "maybe uninitialized" warnings inside <regex> and <functional> once the
# sanitizers change inlining; they are noise, not findings. (clang has no such warning.)
target_compile_options(morvane_options INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
if(MORVANE_WERROR)
  target_compile_options(morvane_options INTERFACE -Werror)
endif()
if(MORVANE_SANITIZE STREQUAL "address")
  target_compile_options(morvane_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(morvane_options INTERFACE -fsanitize=address,undefined)
elseif(MORVANE_SANITIZE STREQUAL "fuzzer")
  # clang only: coverage for libFuzzer on every library, with ASan and UBSan.
  target_compile_options(morvane_options INTERFACE -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(morvane_options INTERFACE -fsanitize=address,undefined)
elseif(MORVANE_SANITIZE STREQUAL "thread")
  target_compile_options(morvane_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(morvane_options INTERFACE -fsanitize=thread)
endif()

# Unity builds: each target's sources are compiled in batches of eight, one compiler run per
# batch, which parses the shared Qt, standard and project headers once instead of eight times (a
# clean sanitizer build takes about a third of the processor time). Every build uses them, so the
# program that runs is compiled as the one the tests check. A name at file scope in a .cpp
# (anonymous namespace or static) must therefore be unique within its layer: a clash shows as a
# "redefinition" error naming both files. MORVANE_UNITY_BUILD=OFF compiles file by file (a
# quicker rebuild after a one-file change).
option(MORVANE_UNITY_BUILD "Compile each target in batches of files" ON)
function(morvane_set_unity_build target)
  if(MORVANE_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A class of one file that holds a type of that file's anonymous namespace is fine; in a
    # batch, GCC takes the included file for a header and warns.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# A layer is a static library of every .cpp in its folder and the folders below it (a layer's
# rooms by concern), so that adding a file needs no CMake edit. An empty layer becomes an
# interface target until its first file.
function(morvane_add_layer name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp")
  # A subfolder declared earlier as a layer of its own belongs to that layer only.
  get_property(declared GLOBAL PROPERTY MORVANE_LAYER_DIRS)
  foreach(other ${declared})
    string(FIND "${other}" "${dir}/" at)
    if(at EQUAL 0)
      list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${other}/")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY MORVANE_LAYER_DIRS "${dir}")
  set(target morvane_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    string(TOUPPER "${name}" upper)
    target_link_libraries(${target} PUBLIC ${ARGN} ${MORVANE_${upper}_LIBRARIES} morvane_options)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    morvane_set_unity_build(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    string(TOUPPER "${name}" upper)
    target_link_libraries(${target} INTERFACE ${ARGN} ${MORVANE_${upper}_LIBRARIES} morvane_options)
  endif()
endfunction()

# Each tools/<name>.cpp is one command-line program named after the file.
function(morvane_add_tools)
  file(GLOB tools CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tools/*.cpp")
  foreach(source ${tools})
    get_filename_component(tool ${source} NAME_WE)
    add_executable(${tool} ${source})
    target_link_libraries(${tool} PRIVATE morvane_core)
    add_dependencies(${tool} morvane_resources)
  endforeach()
  # tools/launchers/<name>.cpp starts <name>-engine with settings that must be in place before a
  # program loads; it links none of the project's libraries, so it starts at once.
  file(GLOB launchers CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tools/launchers/*.cpp")
  foreach(source ${launchers})
    get_filename_component(tool ${source} NAME_WE)
    add_executable(${tool} ${source})
    add_dependencies(${tool} ${tool}-engine)
  endforeach()
endfunction()

# The program's resources (resources/ in the source tree) are copied next to every folder that
# holds programs of the build tree (the build root, tests/, bench/), where the running program
# finds them as "<its folder>/resources"; an installed program finds them in share/morvane.
# Every executable depends on the copy, so a changed resource is copied again before it runs.
function(morvane_add_resources)
  file(GLOB_RECURSE resource_files CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}/resources"
    "${PROJECT_SOURCE_DIR}/resources/*")
  set(outputs)
  foreach(folder "${PROJECT_BINARY_DIR}" "${PROJECT_BINARY_DIR}/tests" "${PROJECT_BINARY_DIR}/bench")
    foreach(relative ${resource_files})
      set(output "${folder}/resources/${relative}")
      add_custom_command(OUTPUT "${output}"
        COMMAND ${CMAKE_COMMAND} -E copy_if_different "${PROJECT_SOURCE_DIR}/resources/${relative}" "${output}"
        DEPENDS "${PROJECT_SOURCE_DIR}/resources/${relative}"
        COMMENT "Copying resource ${relative}" VERBATIM)
      list(APPEND outputs "${output}")
    endforeach()
  endforeach()
  add_custom_target(morvane_resources ALL DEPENDS ${outputs})
  include(GNUInstallDirs)
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/resources/" DESTINATION "${CMAKE_INSTALL_DATADIR}/morvane")
endfunction()

# Compiles the bytes of a committed data file into `target` as `symbol` (const unsigned char[])
# and `symbol`Size (size_t); the file is re-embedded whenever it changes.
function(morvane_embed_file target input symbol)
  set(output "${PROJECT_BINARY_DIR}/generated/${symbol}.cpp")
  add_custom_command(OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P "${PROJECT_SOURCE_DIR}/cmake/MorvaneEmbedFile.cmake"
    DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/MorvaneEmbedFile.cmake"
    COMMENT "Embedding ${input}" VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
