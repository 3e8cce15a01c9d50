# Adds the named folders below the current one (test areas, fixtures, fuzz and benchmark areas).
# The list is written out where it is used, like every source list: a new area joins the build by
# being named there.
function(qorv_add_child_folders)
  foreach(name IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/CMakeLists.txt)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${name} has no CMakeLists.txt")
    endif()
    add_subdirectory(${name})
  endforeach()
endfunction()
