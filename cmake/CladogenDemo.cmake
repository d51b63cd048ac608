# cladogen_add_demo(NAME <folder> PROGRAM <program> LOGIC <sources...> FORM <sources...>)
#
# One demo in its folder: <folder>_logic, its logic without window code, and with the Qt layer
# <folder>_form, its Qt form, and the program built from main.cpp beside them. Demo headers are
# included by folder ("xor/xor_demo.h"), so the folder above the demo's is on the include path.
function(cladogen_add_demo)
  cmake_parse_arguments(PARSE_ARGV 0 demo "" "NAME;PROGRAM" "LOGIC;FORM")
  if(NOT demo_NAME OR NOT demo_PROGRAM OR NOT demo_LOGIC OR NOT demo_FORM OR demo_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "cladogen_add_demo(NAME <folder> PROGRAM <program> LOGIC <sources> FORM <sources>)")
  endif()
  add_library(${demo_NAME}_logic STATIC ${demo_LOGIC})
  target_include_directories(${demo_NAME}_logic PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
  target_link_libraries(${demo_NAME}_logic PUBLIC cladogen_app cladogen_core)
  if(CLADOGEN_QT)
    add_library(${demo_NAME}_form STATIC ${demo_FORM})
    target_link_libraries(${demo_NAME}_form PUBLIC ${demo_NAME}_logic cladogen_qt)
    add_executable(${demo_PROGRAM} main.cpp)
    target_link_libraries(${demo_PROGRAM} PRIVATE ${demo_NAME}_form)
    if(CLADOGEN_MPI)
      target_sources(${demo_PROGRAM} PRIVATE ${PROJECT_SOURCE_DIR}/src/mpi/mpi_launcher.cpp)
      target_link_libraries(${demo_PROGRAM} PRIVATE cladogen_mpi)
    endif()
  endif()
endfunction()
