# Tests of the playback engine: ring buffer, wave block queue, reading thread,
# and whole playbacks from virtual drives and from drives of an emulated
# machine into the capture device.
if(TARGET tonvik_playback AND TARGET tonvik_demodisc)
  add_executable(tonvik_playback_tests
    ${CMAKE_CURRENT_LIST_DIR}/digital_playback_ring_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/digital_playback_queue_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/digital_playback_reader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/digital_playback_real_drive_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/digital_playback_disc_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stream_shaping_test.cpp)
  target_link_libraries(tonvik_playback_tests PRIVATE tonvik_playback tonvik_demodisc GTest::gtest_main)
  # Playbacks from drives of an emulated machine go through the test build of
  # libwnaspi32.so (tests/platform/aspi).
  target_compile_definitions(tonvik_playback_tests PRIVATE
    "EMULATED_ASPI=\"$<TARGET_FILE:tonvik_emulated_wnaspi32>\"")
  add_dependencies(tonvik_playback_tests tonvik_emulated_wnaspi32)
  if(TARGET wnaspi32)
    add_dependencies(tonvik_playback_tests wnaspi32)
  endif()
  tonvik_add_gtests(tonvik_playback_tests)

  # The de-emphasis filter, against the analogue shelf and against sox on the
  # demo disc's music.
  add_executable(tonvik_deemphasis_tests ${CMAKE_CURRENT_LIST_DIR}/deemphasis_test.cpp)
  target_link_libraries(tonvik_deemphasis_tests PRIVATE tonvik_playback tonvik_demodisc GTest::gtest_main)
  tonvik_add_gtests(tonvik_deemphasis_tests)
endif()
