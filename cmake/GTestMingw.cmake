# GoogleTest for the Windows builds, compiled from the source Debian installs.
if(NOT TARGET gtest_mingw)
  set(GT /usr/src/googletest/googletest)
  add_library(gtest_mingw STATIC ${GT}/src/gtest-all.cc)
  target_include_directories(gtest_mingw SYSTEM PUBLIC ${GT}/include PRIVATE ${GT})
  target_compile_options(gtest_mingw PRIVATE -w)
  add_library(gtest_mingw_main STATIC ${GT}/src/gtest_main.cc)
  target_link_libraries(gtest_mingw_main PUBLIC gtest_mingw)
endif()
