# cladogen_add_demo(NAME <folder> PROGRAM <program> LOGIC <sources...> FORM <sources...>)
#
# One demo in its folder: <folder>_logic, its logic without window code; <program>-headless, the
# program without a window (headless_main.cpp), which links no Qt and is installed; and with the
# Qt layer <folder>_form, its Qt form, and the windowed program built from main.cpp beside them.
# Demo headers are included by folder ("xor/xor_demo.h"), so the folder above the demo's is on
# the include path. Both programs run --mpi when MPI is built.
function(cladogen_add_demo)
  cmake_parse_arguments(PARSE_ARGV 0 demo "" "NAME;PROGRAM" "LOGIC;FORM")
  if(NOT demo_NAME OR NOT demo_PROGRAM OR NOT demo_LOGIC OR NOT demo_FORM OR demo_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "cladogen_add_demo(NAME <folder> PROGRAM <program> LOGIC <sources> FORM <sources>)")
  endif()
  add_library(${demo_NAME}_logic STATIC ${demo_LOGIC})
  target_include_directories(${demo_NAME}_logic PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
  target_link_libraries(${demo_NAME}_logic PUBLIC cladogen_app cladogen_core)

  set(programs ${demo_PROGRAM}-headless)
  add_executable(${demo_PROGRAM}-headless headless_main.cpp)
  target_link_libraries(${demo_PROGRAM}-headless PRIVATE ${demo_NAME}_logic)
  install(TARGETS ${demo_PROGRAM}-headless RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(CLADOGEN_QT)
    add_library(${demo_NAME}_form STATIC ${demo_FORM})
    target_link_libraries(${demo_NAME}_form PUBLIC ${demo_NAME}_logic cladogen_qt)
    add_executable(${demo_PROGRAM} main.cpp)
    target_link_libraries(${demo_PROGRAM} PRIVATE ${demo_NAME}_form)
    list(APPEND programs ${demo_PROGRAM})
  endif()
  if(CLADOGEN_MPI)
    foreach(program IN LISTS programs)
      target_sources(${program} PRIVATE ${PROJECT_SOURCE_DIR}/src/mpi/mpi_launcher.cpp)
      target_link_libraries(${program} PRIVATE cladogen_mpi)
    endforeach()
  endif()
endfunction()

# cladogen_program(<variable> <program>): the executable the tests run <program> as: the windowed
# program where the Qt layer is built, else <program>-headless.
function(cladogen_program variable program)
  if(CLADOGEN_QT)
    set(${variable} ${program} PARENT_SCOPE)
  else()
    set(${variable} ${program}-headless PARENT_SCOPE)
  endif()
endfunction()
