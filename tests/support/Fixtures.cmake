# mendora_fixtures: the builders of test files (ZEF/ZEM files from a recipe,
# TIFF directories, JPEG images) and the file helpers. They report a failure
# by throwing, never through GoogleTest, so that programs without it (the
# sample tool, the fuzz corpus writer) link them too; the tests get them
# through mendora_test_support.
add_library(mendora_fixtures STATIC
  ${CMAKE_CURRENT_LIST_DIR}/JpegFixture.cpp ${CMAKE_CURRENT_LIST_DIR}/JpegFixture.h
  ${CMAKE_CURRENT_LIST_DIR}/SoundZef.cpp ${CMAKE_CURRENT_LIST_DIR}/SoundZef.h
  ${CMAKE_CURRENT_LIST_DIR}/TiffBuilder.cpp ${CMAKE_CURRENT_LIST_DIR}/TiffBuilder.h
  ${CMAKE_CURRENT_LIST_DIR}/ZefFixture.cpp ${CMAKE_CURRENT_LIST_DIR}/ZefFixture.h)
target_include_directories(mendora_fixtures PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(mendora_fixtures PUBLIC mendora_core)
