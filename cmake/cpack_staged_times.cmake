# Run by cpack once the files of a package are staged, before it packs them: dates every file and
# folder of the staging tree SOURCE_DATE_EPOCH, which cpack_per_format.cmake has put in the
# environment, so that the package records the same times wherever the tree was checked out.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set to a number of seconds: '$ENV{SOURCE_DATE_EPOCH}'")
endif()
if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
  message(FATAL_ERROR "no staging tree to date: '${CPACK_TEMPORARY_INSTALL_DIRECTORY}'")
endif()
execute_process(
  COMMAND find ${CPACK_TEMPORARY_INSTALL_DIRECTORY} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
  COMMAND_ERROR_IS_FATAL ANY)
