# The same source gives the same bytes, wherever and whenever it is built: every date a release
# carries is SOURCE_DATE_EPOCH, and no path of the build machine reaches the output. Included by the
# top CMakeLists.txt before any target.
#
# SOURCE_DATE_EPOCH is taken from the environment when set there, else from the date of the commit
# being built, else (a tree without its history, such as a source archive) from the latest entry of
# the Debian changelog, which dates the release.
set(app_changelog_file ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/changelog)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(APP_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  set(app_epoch_from "the environment")
else()
  set(APP_SOURCE_DATE_EPOCH "")
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                    OUTPUT_VARIABLE APP_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
    set(app_epoch_from "the commit")
    # A new commit must date the next build; the folder is configured again when HEAD moves.
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --symbolic-full-name HEAD
                    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                    OUTPUT_VARIABLE app_git_branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    foreach(app_git_name HEAD ${app_git_branch})
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute
                              --git-path ${app_git_name}
                      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                      OUTPUT_VARIABLE app_git_file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(app_git_file AND EXISTS ${app_git_file})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${app_git_file})
      endif()
    endforeach()
  endif()
  if(NOT APP_SOURCE_DATE_EPOCH)
    # The trailer line of the latest entry: " -- Name <address>  Wed, 16 Dec 2026 12:00:00 +0000".
    file(STRINGS ${app_changelog_file} app_trailer REGEX "^ -- " LIMIT_COUNT 1)
    string(REGEX REPLACE "^ -- .*>  " "" app_trailer_date "${app_trailer}")
    execute_process(COMMAND date -u -d "${app_trailer_date}" +%s
                    OUTPUT_VARIABLE APP_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE app_date_status)
    if(NOT app_date_status EQUAL 0)
      message(FATAL_ERROR "packaging/debian/changelog: no date in the latest entry: ${app_trailer}")
    endif()
    set(app_epoch_from "the changelog")
  endif()
endif()
if(NOT APP_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: '${APP_SOURCE_DATE_EPOCH}'")
endif()
message(STATUS "SOURCE_DATE_EPOCH ${APP_SOURCE_DATE_EPOCH}, from ${app_epoch_from}")

# The source and build folders' own names stay out of the objects: __FILE__ in messages and the
# paths of debugging information name files as the source tree does. The sanitizer and fuzz
# builds, never released, keep their full paths for their reports.
if(NOT APP_SANITIZE AND NOT APP_FUZZ)
  add_compile_options(-ffile-prefix-map=${CMAKE_CURRENT_SOURCE_DIR}/=
                      -ffile-prefix-map=${CMAKE_CURRENT_BINARY_DIR}/=)
endif()
