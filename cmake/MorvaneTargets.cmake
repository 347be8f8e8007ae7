# Compile options shared by every target of ours.
add_library(morvane_options INTERFACE)
target_compile_options(morvane_options INTERFACE -Wall -Wextra -Wno-unused-parameter -ffp-contract=off)
# GCC 12 reports false "maybe uninitialized" warnings inside <regex> and <functional> once the
# sanitizers change inlining; they are noise, not findings.
target_compile_options(morvane_options INTERFACE -Wno-maybe-uninitialized)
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

# A layer is a static library of every .cpp in its folder (not recursive), so that adding
# a file needs no CMake edit. An empty layer becomes an interface target until its first file.
function(morvane_add_layer name dir)
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp" "${PROJECT_SOURCE_DIR}/${dir}/*/*.cpp")
  set(target morvane_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARGN} morvane_options)
    if(name STREQUAL "platform")
      target_link_libraries(${target} PUBLIC ${MORVANE_THIRD_PARTY})
    endif()
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} INTERFACE ${ARGN} morvane_options)
    if(name STREQUAL "platform")
      target_link_libraries(${target} INTERFACE ${MORVANE_THIRD_PARTY})
    endif()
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
