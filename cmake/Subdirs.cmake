# vx_add_present_subdirs(): adds every direct subfolder that has a
# CMakeLists.txt and was not added yet, so parts of the tree can grow without
# editing a shared list. VX_SKIP_DIRS (paths relative to the source root)
# leaves folders out of a build.
set(VX_SKIP_DIRS "" CACHE STRING "Folders to leave out of the build")

macro(vx_add_subdir dir)
  get_filename_component(_vx_abs ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(RELATIVE_PATH _vx_rel ${CMAKE_SOURCE_DIR} ${_vx_abs})
  get_property(_vx_added GLOBAL PROPERTY VX_ADDED_DIRS)
  if(EXISTS ${_vx_abs}/CMakeLists.txt AND NOT _vx_rel IN_LIST VX_SKIP_DIRS AND NOT _vx_abs IN_LIST _vx_added)
    set_property(GLOBAL APPEND PROPERTY VX_ADDED_DIRS ${_vx_abs})
    add_subdirectory(${_vx_abs})
  endif()
endmacro()

macro(vx_add_present_subdirs)
  file(GLOB _vx_subs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _vx_subs)
  foreach(_vx_d ${_vx_subs})
    if(IS_DIRECTORY ${_vx_d})
      vx_add_subdir(${_vx_d})
    endif()
  endforeach()
endmacro()
