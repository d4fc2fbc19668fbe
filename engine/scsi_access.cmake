# The SCSI access layer: loads the ASPI substitute at run time, so it needs the
# dynamic loader but does not link the library itself.
add_library(tonvik_scsi STATIC ${CMAKE_CURRENT_LIST_DIR}/scsi_access.cpp)
target_include_directories(tonvik_scsi PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tonvik_scsi PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
# Whatever uses the layer needs the library beside it at run time.
if(TARGET wnaspi32)
  add_dependencies(tonvik_scsi wnaspi32)
endif()
