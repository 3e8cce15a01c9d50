# Adds every folder below the current one that holds a CMakeLists.txt: test areas, fixtures,
# fuzz and benchmark areas join the build by existing.
function(qorv_add_child_folders)
  file(GLOB _children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir IN LISTS _children)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
