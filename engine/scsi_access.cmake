# The SCSI access layer: loads the ASPI substitute at run time, so it needs the
# dynamic loader but does not link the library itself.
add_library(tonvik_scsi STATIC ${CMAKE_CURRENT_LIST_DIR}/scsi_access.cpp ${CMAKE_CURRENT_LIST_DIR}/disc_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cd_text.cpp ${CMAKE_CURRENT_LIST_DIR}/disc_id.cpp ${CMAKE_CURRENT_LIST_DIR}/track_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/play_order.cpp)
target_include_directories(tonvik_scsi PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tonvik_scsi PUBLIC Threads::Threads ${CMAKE_DL_LIBS} PkgConfig::DISCID)
# Whatever uses the layer needs the library beside it at run time.
if(TARGET wnaspi32)
  add_dependencies(tonvik_scsi wnaspi32)
endif()
# An installed program finds the library in its private folder, named here
# as seen from the program's folder.
if(DEFINED TONVIK_PRIVATE_LIBDIR_FROM_BINDIR)
  target_compile_definitions(tonvik_scsi PRIVATE TONVIK_PRIVATE_LIBDIR="${TONVIK_PRIVATE_LIBDIR_FROM_BINDIR}")
endif()
