# The include rules of a source tree laid out as src/ is:
#   - only the wiring includes the wiring ("wiring/..."), so the areas never depend on what joins them;
#   - only the wiring and the host include the host ("host/...");
#   - only the platform layer includes the OS's own headers (POSIX and Linux), so every other
#     file sees the OS through platform functions.
# Usage: cmake -DSRC=<source tree> -P check_includes.cmake; fails listing each broken rule.
if(NOT SRC OR NOT IS_DIRECTORY "${SRC}")
  message(FATAL_ERROR "check_includes: SRC must name a source folder")
endif()
get_filename_component(SRC "${SRC}" ABSOLUTE)

# C and C++ standard headers (<cstdio>, <string.h>) are not in the list; these are the OS's.
set(os_header "^(unistd|fcntl|signal|execinfo|pthread|dirent|poll|spawn|termios|dlfcn|pwd|grp|netdb|sched|semaphore|syslog|glob|fnmatch|libgen|utime|wordexp|strings|ftw|aio|mqueue|ifaddrs|(sys|arpa|netinet|net|linux)/[A-Za-z0-9_/]+)\\.h$")

file(GLOB_RECURSE files RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.hpp" "${SRC}/*.cpp" "${SRC}/*.inc")
set(broken 0)
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" folder "${file}")
  file(STRINGS "${SRC}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" header "${line}")
    set(rule "")
    if(header MATCHES "^wiring/" AND NOT folder STREQUAL "wiring")
      set(rule "the wiring is included only by the wiring")
    elseif(header MATCHES "^host/" AND NOT folder MATCHES "^(host|wiring)$")
      set(rule "the host is included only by the host and the wiring")
    elseif(header MATCHES "${os_header}" AND NOT folder STREQUAL "platform")
      set(rule "OS headers are included only in platform")
    endif()
    if(rule)
      message(NOTICE "${file}: includes ${header} (${rule})")
      math(EXPR broken "${broken} + 1")
    endif()
  endforeach()
endforeach()
if(broken GREATER 0)
  message(FATAL_ERROR "${broken} include rule violations")
endif()
list(LENGTH files count)
message(STATUS "include rules hold in ${count} files")
