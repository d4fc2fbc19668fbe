# The digital playback engine: ring buffer, reading thread and wave output, and
# the de-emphasis filter for the sound on its way out.
# It reads through the SCSI layer, so it is built once that layer is there.
if(TARGET tonvik_scsi)
  add_library(tonvik_playback STATIC
    ${CMAKE_CURRENT_LIST_DIR}/player_state.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ring_buffer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wave_output.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stream_shaping.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reading_thread.cpp
    ${CMAKE_CURRENT_LIST_DIR}/disc_lookup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/digital_playback.cpp
    ${CMAKE_CURRENT_LIST_DIR}/deemphasis.cpp)
  target_include_directories(tonvik_playback PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(tonvik_playback PUBLIC tonvik_scsi tonvik_wave tonvik_platform Threads::Threads)
else()
  message(STATUS "tonvik_playback left out: the SCSI layer (tonvik_scsi) is missing")
endif()
