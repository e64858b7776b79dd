# kelvara_ship_program_files(<executable target> <pairs> <install folder>)
#
# <pairs> is a list of <name inside the program folder> <source file or folder>.
# Each file is copied into the folder the executable is built into (at build
# time, whenever its source changes) and installed into <install folder>, from
# one expanded list, so the build tree and the installed tree hold the same
# files. The names shipped are written, one a line, to
# ${CMAKE_BINARY_DIR}/packaging/program-files.txt for the package check.
function(kelvara_ship_program_files target pairs install_dir)
  list(LENGTH pairs count)
  math(EXPR odd "${count} % 2")
  if(odd)
    message(FATAL_ERROR "KELVARA_PROGRAM_FILES holds pairs of name and source; got: ${pairs}")
  endif()

  get_target_property(program_dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT program_dir)
    set(program_dir ${CMAKE_BINARY_DIR})
  endif()
  set(names "")
  set(copies "")
  while(pairs)
    list(POP_FRONT pairs name source)
    if(IS_DIRECTORY ${source})
      file(GLOB_RECURSE inner RELATIVE ${source} CONFIGURE_DEPENDS ${source}/*)
      list(SORT inner)
      set(files "")
      foreach(relative ${inner})
        list(APPEND files ${name}/${relative} ${source}/${relative})
      endforeach()
    elseif(EXISTS ${source})
      set(files ${name} ${source})
    else()
      message(FATAL_ERROR "Program folder file ${name}: ${source} does not exist")
    endif()

    while(files)
      list(POP_FRONT files shipped from)
      if(shipped IN_LIST names)
        message(FATAL_ERROR "Program folder file ${shipped} is listed twice")
      endif()
      list(APPEND names ${shipped})
      add_custom_command(OUTPUT ${program_dir}/${shipped}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${from} ${program_dir}/${shipped}
        DEPENDS ${from}
        COMMENT "Copying ${shipped} beside the program"
        VERBATIM)
      list(APPEND copies ${program_dir}/${shipped})

      get_filename_component(subfolder ${shipped} DIRECTORY)
      get_filename_component(file_name ${shipped} NAME)
      install(FILES ${from} DESTINATION ${install_dir}/${subfolder} RENAME ${file_name}
        COMPONENT kelvara)
    endwhile()
  endwhile()

  add_custom_target(${target}_program_files ALL DEPENDS ${copies})
  add_dependencies(${target} ${target}_program_files)

  list(JOIN names "\n" manifest)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/program-files.txt
    CONTENT "${manifest}\n")
endfunction()
