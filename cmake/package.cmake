# Installation of the manual page and the Debian package, and the package's test; included by the
# top CMakeLists.txt after the executable's install rule and include(CTest).

# The page is written by hand; only its version comes from project(), so that a release never
# ships a page that names another.
set(app_man_page ${CMAKE_CURRENT_BINARY_DIR}/doc/app.1)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/doc/app.1.in ${app_man_page} @ONLY)

# Debian wants manual pages compressed with gzip -9n: no name or time stamp in the header, so
# that the same page always gives the same bytes.
find_program(APP_GZIP gzip)
if(APP_GZIP)
  set(app_man_built ${app_man_page}.gz)
  add_custom_command(
    OUTPUT ${app_man_built}
    COMMAND ${APP_GZIP} -9nkf ${app_man_page}
    DEPENDS ${app_man_page}
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(app_man ALL DEPENDS ${app_man_built})
else()
  set(app_man_built ${app_man_page})
endif()
install(FILES ${app_man_built} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME app)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "install and upgrade the vek application stack in Kubernetes with Helm")
set(CPACK_GENERATOR DEB)
# No Depends field: the executable is linked statically, and bash, which runs the Helm lines, is
# essential on every Debian system (naming it without a version is an error to lintian). Helm has
# no Debian package, so the description tells of it instead.
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(APP_DEB_MAINTAINER "app maintainers <maintainers@users.noreply.c-seed-9f6388a7.example>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${APP_DEB_MAINTAINER})
# The summary above is the first line of the Description field; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "app asks for the cluster, the namespace and the options of the vek stack, then
installs or upgrades its base services (etcd, redis, kafka) and its main chart
by running helm from the chart tree in the current directory. It also sets up
completion of its own command words in bash, zsh and fish.

The helm executable must be on PATH: Helm is not part of Debian and is not
pulled in by this package.")
# Name, version and architecture, as in app_1.0.1_amd64.deb.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The executable is installed stripped already (stripped/app, see CMakeLists.txt): packing it must
# not change a byte of it. A build made for debugging installs it with its symbols, and its
# packages, never released, are stripped as cpack packs them.
if(CMAKE_BUILD_TYPE MATCHES "^(Debug|RelWithDebInfo)$")
  set(CPACK_STRIP_FILES ON)
else()
  set(CPACK_STRIP_FILES OFF)
endif()
# The architecture is the compiler's target, named as each family names it. CPack would ask dpkg
# and rpmbuild's `uname -m` instead: the build machine's, which a cross build is not. A target
# outside the table stops the configure step rather than making packages labelled for another
# machine. CMAKE_SYSTEM_PROCESSOR is `uname -m` in a native build and the toolchain file's word in
# a cross build (cmake/toolchains/), hence several spellings of one processor.
set(app_arch_table
    "x86_64|AMD64:amd64:x86_64"
    "aarch64|arm64:arm64:aarch64"
    "armv7l|armv8l|armhf:armhf:armv7hl"
    "i686|i586|i486|i386|x86:i386:i686"
    "ppc64le:ppc64el:ppc64le"
    "s390x:s390x:s390x"
    "riscv64:riscv64:riscv64")
unset(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
foreach(app_arch_row IN LISTS app_arch_table)
  string(REPLACE ":" ";" app_arch_row "${app_arch_row}")
  list(GET app_arch_row 0 app_arch_processors)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(${app_arch_processors})$")
    list(GET app_arch_row 1 CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    list(GET app_arch_row 2 CPACK_RPM_PACKAGE_ARCHITECTURE)
    break()
  endif()
endforeach()
if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE AND CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "No package architecture known for the processor "
                      "'${CMAKE_SYSTEM_PROCESSOR}': the packages are made for amd64, arm64, armhf, i386, ppc64el, s390x and "
                      "riscv64 (cmake/package.cmake)")
elseif(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  # A native build on a machine the release does not cover still installs and packages: the
  # machine it runs on is its target, so its own tools name the architecture.
  find_program(APP_DPKG dpkg)
  if(APP_DPKG)
    execute_process(COMMAND ${APP_DPKG} --print-architecture
                    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  message(STATUS "${CMAKE_SYSTEM_PROCESSOR} is not an architecture of the release: the packages "
                 "are named as this machine names itself")
endif()
# armhf is the hard-float ABI; a soft-float compiler (armel) would make an executable that the
# armhf label promises wrongly.
if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE STREQUAL "armhf")
  include(CheckCXXSourceCompiles)
  check_cxx_source_compiles("#ifndef __ARM_PCS_VFP\n#error soft float\n#endif\nint main() {}"
                            APP_ARM_HARD_FLOAT)
  if(NOT APP_ARM_HARD_FLOAT)
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not use the hard-float ABI: no armhf package")
  endif()
endif()
# What Debian wants of a package besides the program: its changelog and its copyright under
# /usr/share/doc/app, and for the static executable an override that tells lintian why. They are
# only for the package: an install rule of their own component, left out of `cmake --install`.
set(APP_DEB_DIR ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian)
set(app_changelog ${APP_DEB_DIR}/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${app_changelog})
# The changelog is written by hand, and its latest entry must be this release.
string(REPLACE "." "\\." app_version_pattern ${PROJECT_VERSION})
file(STRINGS ${app_changelog} app_changelog_top LIMIT_COUNT 1)
if(NOT app_changelog_top MATCHES "^app \\(${app_version_pattern}\\) ")
  message(FATAL_ERROR
    "packaging/debian/changelog: the latest entry names another version than ${PROJECT_VERSION}: "
    "${app_changelog_top}")
endif()
# 1.0.1 is a native version, so the changelog is changelog.gz, compressed as the page is. It is
# made here rather than by a build rule, so that a build of the executable alone can be packaged.
if(APP_GZIP)
  set(app_changelog_built ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging)
  execute_process(COMMAND ${APP_GZIP} -9nc ${app_changelog}
                  OUTPUT_FILE ${app_changelog_built} RESULT_VARIABLE app_gzip_status)
  if(NOT app_gzip_status EQUAL 0)
    message(FATAL_ERROR "gzip -9nc ${app_changelog}: ${app_gzip_status}")
  endif()
  install(FILES ${app_changelog_built} DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT deb EXCLUDE_FROM_ALL)
endif()
install(FILES ${APP_DEB_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT deb EXCLUDE_FROM_ALL)
# Every build but the sanitizers' links the executable statically (app_link_hardened): lintian
# takes a static PIE, an ELF file of type DYN, for a shared library that names no library it needs,
# and names a static executable at a fixed address (where the target has no static PIE) for what
# it is.
if(NOT APP_SANITIZE)
  if(APP_HARDENED AND APP_STATIC_PIE)
    set(app_lintian_tag shared-library-lacks-prerequisites)
    set(app_lintian_why "It is a static position-independent executable, not a shared library.")
  else()
    set(app_lintian_tag statically-linked-binary)
    set(app_lintian_why "It is linked statically.")
  endif()
  configure_file(${APP_DEB_DIR}/app.lintian-overrides.in
                 ${CMAKE_CURRENT_BINARY_DIR}/packaging/app.lintian-overrides @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/app.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME app COMPONENT deb EXCLUDE_FROM_ALL)
endif()

# Completion for every user, in each shell's system folder, so that a packaged install needs no
# edit of anyone's start-up files. The files name /usr/bin/app, where both packages put the
# executable; `cmake --install` and the release archive leave them out, since their executable
# may be anywhere (-autocomplete-install writes its real path instead).
set(APP_COMPLETION_DIR ${CMAKE_CURRENT_SOURCE_DIR}/packaging/completion)
install(FILES ${APP_COMPLETION_DIR}/app DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        COMPONENT completion EXCLUDE_FROM_ALL)
install(FILES ${APP_COMPLETION_DIR}/app.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d
        COMPONENT completion EXCLUDE_FROM_ALL)
# zsh's folder for completion functions that packages add differs between the two families.
install(FILES ${APP_COMPLETION_DIR}/_app DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
        COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${APP_COMPLETION_DIR}/_app DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions
        COMPONENT rpm EXCLUDE_FROM_ALL)
# The RPM family keeps the licence apart from the documentation.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/licenses/app
        COMPONENT rpm EXCLUDE_FROM_ALL)

# RPM: the same package in that family's terms. Its summary is a capitalised phrase there, as
# rpmlint expects, where Debian's synopsis starts in lower case.
set(CPACK_RPM_PACKAGE_SUMMARY
    "Install and upgrade the vek application stack in Kubernetes with Helm")
set(CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_RPM_PACKAGE_LICENSE Apache-2.0)
set(CPACK_RPM_PACKAGE_GROUP "Applications/System")
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_URL "https://c-seed-9f6388a7.example/app")
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_AUTOREQ OFF)
set(CPACK_RPM_PACKAGE_AUTOPROV OFF)
# rpmbuild fills the Packager tag from the first macro; it is whom to ask about the package. The
# second keeps out the /usr/lib/.build-id links, which would name a file only debuginfo packages
# use, and the package has none.
# The next four make the package the same bytes at every build: its build time and every file's
# time are SOURCE_DATE_EPOCH (which cpack_per_format.cmake puts in rpmbuild's environment), and the
# build host is named by none of the machines that build it. The last two switch off the scripts
# rpmbuild runs over the staged files after the install step (strip, strip the .comment section,
# compress, change ELF modes): they look for tools such as `file` and eu-elfclassify and do
# otherwise without them, so that the package would depend on what else the build machine has
# installed. The files are staged as they must ship: the executable stripped, the page compressed.
set(CPACK_RPM_SPEC_MORE_DEFINE
    "%define packager ${APP_DEB_MAINTAINER}
%define _build_id_links none
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _buildhost reproducible
%define source_date_epoch_from_changelog 0
%define __arch_install_post %{nil}
%define __os_install_post %{nil}")
set(app_rpm_changelog ${CMAKE_CURRENT_SOURCE_DIR}/packaging/rpm/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${app_rpm_changelog})
file(STRINGS ${app_rpm_changelog} app_rpm_changelog_top LIMIT_COUNT 1)
if(NOT app_rpm_changelog_top MATCHES " - ${app_version_pattern}-1$")
  message(FATAL_ERROR
    "packaging/rpm/changelog: the latest entry names another version than ${PROJECT_VERSION}-1: "
    "${app_rpm_changelog_top}")
endif()
set(CPACK_RPM_CHANGELOG_FILE ${app_rpm_changelog})
# The folders above the package's own belong to the filesystem and to the shells' packages.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/bash-completion /usr/share/bash-completion/completions
    /usr/share/fish /usr/share/fish/vendor_completions.d
    /usr/share/zsh /usr/share/zsh/site-functions
    /usr/share/licenses /usr/share/man /usr/share/man/man1)

# CPack installs everything `cmake --install` does (the component "ALL"), then, for each package
# format, that format's files; the per-format choice is made by the file below at packaging time.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_CURRENT_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${CMAKE_CURRENT_BINARY_DIR};${PROJECT_NAME};completion;/"
    "${CMAKE_CURRENT_BINARY_DIR};${PROJECT_NAME};deb;/")
set(APP_CPACK_BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR})
# What the packages record of each file must not depend on the machine that made them: folders
# get their modes whatever the umask, and every file in the staging tree its time from
# SOURCE_DATE_EPOCH (rpmbuild only clamps times later than that, and a checkout dates its files
# when it was made).
set(app_directory_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                              WORLD_READ WORLD_EXECUTE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${app_directory_permissions})
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${app_directory_permissions})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack_staged_times.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack_deb_size.cmake)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack_per_format.cmake.in
               ${CMAKE_CURRENT_BINARY_DIR}/cpack_per_format.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/cpack_per_format.cmake)

# The release archive, for machines of neither package family, named by the Debian architecture.
if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  set(app_archive_arch ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
else()
  string(TOLOWER ${CMAKE_SYSTEM_PROCESSOR} app_archive_arch)
endif()
add_custom_target(release_archive
  COMMAND ${CMAKE_COMMAND} -DAPP_EXE=${APP_STRIPPED} -DAPP_PAGE=${app_man_page}
          -DAPP_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR} -DAPP_OUT_DIR=${CMAKE_CURRENT_BINARY_DIR}/release
          -DAPP_VERSION=${PROJECT_VERSION} -DAPP_ARCH=${app_archive_arch}
          -DAPP_SOURCE_DATE_EPOCH=${APP_SOURCE_DATE_EPOCH}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/release_archive.cmake
  DEPENDS app
  COMMENT "Making the release archive in release/"
  VERBATIM)

# include(CPack) also makes a package_source target; keep build folders and caches out of it.
# The values reach CPack as written (the patterns hold backslashes), not re-parsed as CMake code.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build/" "/build-[^/]*/" "/\\.cache/")
include(CPack)

if(BUILD_TESTING)
  if(APP_HARDENED AND APP_FORTIFIED)
    add_test(NAME Package.HardenedExecutable
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/check_hardening.sh
                     ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  # The compile commands and the guard for this target, and, as root, a run on a home whose
  # .bashrc has a 64-bit inode number and a 2040 date.
  add_test(NAME Package.WideFileTypes
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/check_type_widths.sh
                   ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(Package.WideFileTypes PROPERTIES TIMEOUT 120)
  add_test(NAME Package.DebInstallsAndRuns
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/check_deb.sh
                   ${CMAKE_CURRENT_BINARY_DIR})
  # It takes a few seconds, most of them lintian's; the limit only ends a tool that hangs.
  set_tests_properties(Package.DebInstallsAndRuns PROPERTIES TIMEOUT 300)
  # Twelve shells started on a terminal; the limit only ends one that hangs.
  add_test(NAME Package.DebCompletionInShells
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/check_completion.sh
                   ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(Package.DebCompletionInShells PROPERTIES TIMEOUT 300)
  # The RPM's rpmlint filters and the archive's checks are about the released executable, a static
  # PIE; a sanitizer build cannot link one, and is never released.
  if(APP_HARDENED)
    add_test(NAME Package.RpmBuildsAndPassesRpmlint
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/check_rpm.sh
                     ${CMAKE_CURRENT_BINARY_DIR}
                     ${CMAKE_CURRENT_SOURCE_DIR}/packaging/rpm/app.rpmlintrc)
    set_tests_properties(Package.RpmBuildsAndPassesRpmlint PROPERTIES TIMEOUT 300)
    add_test(NAME Package.ReleaseArchiveChecksAndRuns
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/check_archive.sh
                     ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(Package.ReleaseArchiveChecksAndRuns PROPERTIES TIMEOUT 300)
  endif()
endif()
