# Tests of the SCSI layer: against stand-in ASPI libraries (one per variant of
# scsi_access_fake_aspi.cpp) and end to end through libwnaspi32.so, with
# virtual drives and with drives of an emulated machine.
set(tonvik_fake_aspi_defs)
foreach(variant 1 2 3 4 5 6 7)
  add_library(tonvik_fake_aspi_${variant} MODULE ${CMAKE_CURRENT_LIST_DIR}/scsi_access_fake_aspi.cpp)
  target_compile_definitions(tonvik_fake_aspi_${variant} PRIVATE FAKE_VARIANT=${variant})
  target_include_directories(tonvik_fake_aspi_${variant} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(tonvik_fake_aspi_${variant} PRIVATE Threads::Threads)
  set_target_properties(tonvik_fake_aspi_${variant} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fake_aspi)
  list(APPEND tonvik_fake_aspi_defs "FAKE_ASPI_${variant}=\"$<TARGET_FILE:tonvik_fake_aspi_${variant}>\"")
endforeach()

add_executable(tonvik_scsi_access_tests
  ${CMAKE_CURRENT_LIST_DIR}/scsi_access_layer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scsi_access_command_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scsi_access_virtual_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scsi_access_real_drive_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/disc_layout_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/track_rules_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/play_order_test.cpp)
# The test build of libwnaspi32.so over an emulated machine (tests/platform/aspi).
set(tonvik_emulated_aspi_def "EMULATED_ASPI=\"$<TARGET_FILE:tonvik_emulated_wnaspi32>\"")
target_compile_definitions(tonvik_scsi_access_tests PRIVATE ${tonvik_fake_aspi_defs} ${tonvik_emulated_aspi_def})
add_dependencies(tonvik_scsi_access_tests tonvik_emulated_wnaspi32)
target_link_libraries(tonvik_scsi_access_tests PRIVATE tonvik_scsi GTest::gtest_main)
foreach(variant 1 2 3 4 5 6 7)
  add_dependencies(tonvik_scsi_access_tests tonvik_fake_aspi_${variant})
endforeach()
tonvik_add_gtests(tonvik_scsi_access_tests)

# The ASPI substitute's own parts have their tests under tests/platform/aspi.
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/tests/platform/CMakeLists.txt)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/platform/aspi ${CMAKE_BINARY_DIR}/tests/platform/aspi)
endif()

# The pure readings of what a drive says of a disc: its CD-Text and its
# identifiers. Small and fast, so that the sanitizer builds run the random
# replies too.
add_executable(tonvik_disc_text_tests ${CMAKE_CURRENT_LIST_DIR}/cd_text_test.cpp ${CMAKE_CURRENT_LIST_DIR}/disc_id_test.cpp)
target_link_libraries(tonvik_disc_text_tests PRIVATE tonvik_scsi GTest::gtest_main)
tonvik_add_gtests(tonvik_disc_text_tests)
# What the web service says of a disc is read on Qt's core: its table and
# random replies run beside the CD-Text's where Qt is built.
if(TARGET tonvik_titles)
  target_sources(tonvik_disc_text_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/musicbrainz_reply_test.cpp)
  target_link_libraries(tonvik_disc_text_tests PRIVATE tonvik_titles)
endif()
