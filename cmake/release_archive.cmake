# Makes the release archive, run by the release_archive target with cmake -P:
#   -DAPP_EXE= -DAPP_PAGE= -DAPP_SOURCE_DIR= -DAPP_OUT_DIR= -DAPP_VERSION= -DAPP_ARCH= -DAPP_STRIP=
# The archive holds one folder, app-<version>-linux-<arch>, with the stripped executable, the manual
# page, README.md and LICENSE, and SHA256SUMS is written beside it. No completion file goes in:
# the operator puts the executable where they like, and -autocomplete-install writes that path.
# Members are sorted, owned by root and dated from the top changelog entry's day, so that the same
# tree gives the same bytes.
set(name app-${APP_VERSION}-linux-${APP_ARCH})
set(stage ${APP_OUT_DIR}/${name})
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})
file(COPY ${APP_EXE} DESTINATION ${stage}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                      WORLD_EXECUTE)
if(APP_STRIP)
  execute_process(COMMAND ${APP_STRIP} ${stage}/app COMMAND_ERROR_IS_FATAL ANY)
endif()
file(COPY ${APP_PAGE} ${APP_SOURCE_DIR}/README.md ${APP_SOURCE_DIR}/LICENSE DESTINATION ${stage}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(
  COMMAND tar --sort=name --owner=root:0 --group=root:0 --mtime=2026-12-16 -cf - ${name}
  COMMAND gzip -9n
  WORKING_DIRECTORY ${APP_OUT_DIR}
  OUTPUT_FILE ${APP_OUT_DIR}/${name}.tar.gz
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})
file(SHA256 ${APP_OUT_DIR}/${name}.tar.gz sum)
# The format sha256sum -c reads: the digest, two blanks, the file name.
file(WRITE ${APP_OUT_DIR}/SHA256SUMS "${sum}  ${name}.tar.gz\n")
message(STATUS "${APP_OUT_DIR}/${name}.tar.gz and SHA256SUMS")
