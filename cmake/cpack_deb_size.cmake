# Run by cpack once it has made a package: gives a Debian package an Installed-Size that depends on
# its files alone. CPack adds up the sizes the staging folder's file system reports, its folders'
# included, and a folder's size differs from one file system to another (4 KiB on ext4, less on
# tmpfs): the same files would give other bytes when built elsewhere. The figure is computed as
# dpkg-gencontrol does, from the package's own data: each regular file's size rounded up to KiB, and
# one KiB for anything else. The package is put together again with the fixed control member; the
# members keep their order, and ar's deterministic mode gives each the same time, owner and mode.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set to a number of seconds: '$ENV{SOURCE_DATE_EPOCH}'")
endif()
set(epoch "$ENV{SOURCE_DATE_EPOCH}")

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(work "${deb}.size")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}/control")
  execute_process(COMMAND ar x "${deb}" WORKING_DIRECTORY "${work}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND tar -tvzf data.tar.gz WORKING_DIRECTORY "${work}"
                  OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" lines "${listing}")
  set(kib 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^-[^ ]+ +[^ ]+ +([0-9]+) ")
      math(EXPR kib "${kib} + (${CMAKE_MATCH_1} + 1023) / 1024")
    elseif(NOT line STREQUAL "")
      math(EXPR kib "${kib} + 1")
    endif()
  endforeach()

  execute_process(COMMAND tar -tzf control.tar.gz WORKING_DIRECTORY "${work}"
                  OUTPUT_VARIABLE members OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" members "${members}")
  execute_process(COMMAND tar -xzf ../control.tar.gz WORKING_DIRECTORY "${work}/control"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(READ "${work}/control/control" control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" control "${control}")
  file(WRITE "${work}/control/control" "${control}")
  # The members in the order cpack wrote them, each as it had them: root's, mode 0644.
  execute_process(
    COMMAND tar --owner=root:0 --group=root:0 --mode=0644 --mtime=@${epoch} --format=gnu
            -cf - ${members}
    COMMAND gzip -9n
    WORKING_DIRECTORY "${work}/control"
    OUTPUT_FILE "${work}/control.tar.gz"
    COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${deb}")
  execute_process(COMMAND ar rcD "${deb}" debian-binary control.tar.gz data.tar.gz
                  WORKING_DIRECTORY "${work}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${work}")
endforeach()
