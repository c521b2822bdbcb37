# Makes the release archive, run by the release_archive target with cmake -P:
#   -DAPP_EXE= -DAPP_PAGE= -DAPP_SOURCE_DIR= -DAPP_OUT_DIR= -DAPP_VERSION= -DAPP_ARCH=
#   -DAPP_SOURCE_DATE_EPOCH=
# The archive holds one folder, app-<version>-linux-<arch>, with the executable as the build
# stripped it (APP_EXE, copied as it is, the same bytes as in the packages), the manual
# page, README.md and LICENSE, and SHA256SUMS is written beside it. No completion file goes in:
# the operator puts the executable where they like, and -autocomplete-install writes that path.
# Members are sorted, owned by root, dated SOURCE_DATE_EPOCH (the environment's when set, else the
# build's) and given their modes whatever the umask, so that the same tree gives the same bytes.
set(name app-${APP_VERSION}-linux-${APP_ARCH})
set(stage ${APP_OUT_DIR}/${name})
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(APP_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
endif()
if(NOT APP_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "no SOURCE_DATE_EPOCH to date the archive's members: '${APP_SOURCE_DATE_EPOCH}'")
endif()
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})
file(CHMOD ${stage} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
file(COPY ${APP_EXE} DESTINATION ${stage}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                      WORLD_EXECUTE)
file(COPY ${APP_PAGE} ${APP_SOURCE_DIR}/README.md ${APP_SOURCE_DIR}/LICENSE DESTINATION ${stage}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(
  COMMAND tar --sort=name --owner=root:0 --group=root:0
          --mtime=@${APP_SOURCE_DATE_EPOCH} -cf - ${name}
  COMMAND gzip -9n
  WORKING_DIRECTORY ${APP_OUT_DIR}
  OUTPUT_FILE ${APP_OUT_DIR}/${name}.tar.gz
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})
file(SHA256 ${APP_OUT_DIR}/${name}.tar.gz sum)
# The format sha256sum -c reads: the digest, two blanks, the file name.
file(WRITE ${APP_OUT_DIR}/SHA256SUMS "${sum}  ${name}.tar.gz\n")
message(STATUS "${APP_OUT_DIR}/${name}.tar.gz and SHA256SUMS")
