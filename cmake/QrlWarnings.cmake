# qrl_warnings(<target>...)
# The warnings of the tree, set on each target rather than globally: -Wall
# -Wextra, and -Werror with QRL_WERROR. Libraries, programs and tests call it
# (qrl_add_tests does for its tests); qrl_warnings_sweep() at the end of the
# top-level list gives them to every target of the tree still without them,
# so a new target cannot miss them.
function(qrl_warnings)
  foreach(target ${ARGN})
    get_target_property(type ${target} TYPE)
    get_target_property(done ${target} QRL_WARNINGS)
    if(done OR type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${QRL_WERROR}>:-Werror>)
    set_target_properties(${target} PROPERTIES QRL_WARNINGS ON)
  endforeach()
endfunction()

# Every target defined in <dir> and the directories below it.
function(qrl_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    qrl_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(qrl_warnings_sweep)
  qrl_collect_targets(${PROJECT_SOURCE_DIR} targets)
  qrl_warnings(${targets})
endfunction()
