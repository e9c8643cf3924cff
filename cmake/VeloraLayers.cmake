# Layers and their include roots.
#
# Every layer's headers are included by their path below src/ ("core/storage/value.h",
# "features/root/root_screen_state.h"). A layer's public include root is not src/ itself
# but a folder in the build tree, build/layers/NAME, holding links to that layer's own
# folders only. A target sees the roots of the layers it links, and nothing else: a core
# file that includes a feature header does not compile ("No such file or directory"),
# and neither does a core file that calls into a feature without its header.
#
# Where the file system refuses symbolic links (Windows without developer mode), the
# root falls back to src/ with a warning: the build still works, and the Linux build
# and its tests keep enforcing the rule.

set(VELORA_SOURCE_ROOT ${PROJECT_SOURCE_DIR}/src)

# velora_layer_includes(TARGET LAYER ENTRY...): ENTRY is a folder or file below src/.
function(velora_layer_includes target layer)
  set(root ${CMAKE_BINARY_DIR}/layers/${layer})
  set(linked TRUE)
  foreach(entry IN LISTS ARGN)
    set(link ${root}/${entry})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${link})
      file(CREATE_LINK ${VELORA_SOURCE_ROOT}/${entry} ${link} RESULT result SYMBOLIC)
      if(NOT result EQUAL 0)
        set(linked FALSE)
      endif()
    endif()
  endforeach()
  if(linked)
    target_include_directories(${target} PUBLIC ${root})
  else()
    message(WARNING "No symbolic links here: the ${layer} layer's includes are not restricted in this build")
    target_include_directories(${target} PUBLIC ${VELORA_SOURCE_ROOT})
  endif()
endfunction()

# qt_add_qml_module puts the module's own source folder on its private include path
# (for the generated type registrations). For velora_core that folder is src/core,
# which holds the player above it: take it off, and name the folders the registrations
# need with target_include_directories instead.
function(velora_drop_source_include target)
  get_target_property(dirs ${target} INCLUDE_DIRECTORIES)
  if(dirs)
    list(REMOVE_ITEM dirs ${CMAKE_CURRENT_SOURCE_DIR})
    set_target_properties(${target} PROPERTIES INCLUDE_DIRECTORIES "${dirs}")
  endif()
endfunction()
