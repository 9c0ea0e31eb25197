# Runs the Windows programs of a cross build under wine: ctest and test discovery go through
# `wine-run` in the build folder, which keeps a wine prefix of the build's own and finds the
# MinGW runtime DLLs (and those of the cross Qt, when there is one).
find_program(QX_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_program(QX_WINESERVER NAMES wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH
             NO_CMAKE_FIND_ROOT_PATH)
if(NOT QX_WINE OR NOT QX_WINESERVER)
  message(STATUS "wine not found: the Windows programs are built but not tested "
                 "(scripts/windows packages installs it)")
  return()
endif()

set(dll_folders)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(folder ${found} DIRECTORY)
  get_filename_component(folder ${folder} REALPATH)
  list(APPEND dll_folders ${folder})
endforeach()
if(QX_WINDOWS_PREFIX)
  list(APPEND dll_folders ${QX_WINDOWS_PREFIX}/bin)
endif()
list(REMOVE_DUPLICATES dll_folders)
# wine reads WINEPATH as a Windows path list; an absolute Unix path lands on drive Z:.
list(TRANSFORM dll_folders PREPEND "Z:")
set(QX_WINE_PATH "${dll_folders}")
set(QX_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
# Listing the tests needs wine too: at test time, not at every build.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
set(QX_WINE_FOUND ON)
