# GoogleTest for the Windows builds, compiled from the source Debian installs.
if(NOT TARGET gtest_mingw)
  set(GT /usr/src/googletest/googletest)
  add_library(gtest_mingw STATIC ${GT}/src/gtest-all.cc)
  target_include_directories(gtest_mingw SYSTEM PUBLIC ${GT}/include PRIVATE ${GT})
  target_compile_options(gtest_mingw PRIVATE -w)
  # Our own main: a test that hangs or crashes names itself in the log.
  add_library(gtest_mingw_main STATIC ${CMAKE_SOURCE_DIR}/tests/common/WineTestMain.cpp)
  target_link_libraries(gtest_mingw_main PUBLIC gtest_mingw)
endif()
