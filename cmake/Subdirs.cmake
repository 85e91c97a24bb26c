# vx_add_present_subdirs(): adds every direct subfolder that has a
# CMakeLists.txt, so parts of the tree can grow without editing a shared list.
# VX_SKIP_DIRS (a list of paths relative to the source root) leaves folders
# out of a build.
set(VX_SKIP_DIRS "" CACHE STRING "Folders to leave out of the build")
macro(vx_add_present_subdirs)
  file(GLOB _vx_subs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _vx_subs)
  foreach(_vx_d ${_vx_subs})
    file(RELATIVE_PATH _vx_rel ${CMAKE_SOURCE_DIR} ${_vx_d})
    if(IS_DIRECTORY ${_vx_d} AND EXISTS ${_vx_d}/CMakeLists.txt AND NOT _vx_rel IN_LIST VX_SKIP_DIRS)
      add_subdirectory(${_vx_d})
    endif()
  endforeach()
endmacro()
