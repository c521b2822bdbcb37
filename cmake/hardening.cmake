# The hardening a distribution asks of a release, for every architecture: a stack protector, checked
# libc calls, probed stack growth, control-flow protection where the processor has it, and a static
# position-independent executable whose relocations are read-only once applied. Included by the top
# CMakeLists.txt before any target; the executable is linked with app_link_hardened. The sanitizer
# and fuzz builds are left as they are: their runtimes cannot be linked statically, and their own
# checks are wider.
#
# APP_HARDEN=OFF builds the same tree without any of it, for measuring what the hardening costs.
option(APP_HARDEN "Build the hardened static position-independent executable" ON)

set(APP_HARDENED OFF)
set(APP_FORTIFIED OFF)
set(APP_STATIC_PIE OFF)
if(APP_HARDEN AND NOT APP_SANITIZE AND NOT APP_FUZZ)
  set(APP_HARDENED ON)
  # The compiler names the start file with its full path when the target's C library has it, and
  # repeats the bare name when it does not; -static-pie then fails with "cannot find rcrt1.o".
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=rcrt1.o
                  OUTPUT_VARIABLE app_rcrt1 OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(IS_ABSOLUTE "${app_rcrt1}" AND EXISTS "${app_rcrt1}")
    set(APP_STATIC_PIE ON)
  else()
    message(STATUS "No static PIE for ${CMAKE_SYSTEM_PROCESSOR}: its C library has no rcrt1.o; "
                   "the executable is static at a fixed address")
  endif()
endif()

# The flags go on an interface target that only the tool's own code links (the core library and
# the executable), as the warnings do; the test programs are the machine's ordinary executables.
add_library(app_hardening INTERFACE)

# For a static PIE every object is compiled position-independent. -fPIE rather than
# CMAKE_POSITION_INDEPENDENT_CODE, which compiles the core library as shared code (-fPIC): that
# makes every global function interposable, so that calls the optimiser would inline stay calls.
if(APP_HARDENED)
  target_compile_options(app_hardening INTERFACE -fstack-protector-strong -fstack-clash-protection)
  if(APP_STATIC_PIE)
    target_compile_options(app_hardening INTERFACE -fPIE)
  endif()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i[3-6]86)$")
    target_compile_options(app_hardening INTERFACE -fcf-protection)
  endif()

  # glibc's checked calls need the optimiser, and warn (an error under -Werror) without it. The
  # last -O of the flags decides, as it does for the compiler.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" app_build_type)
  string(REGEX MATCHALL "(^| )-O[^ ]*" app_opt_flags
         "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${app_build_type}}")
  list(POP_BACK app_opt_flags app_last_opt)
  string(STRIP "${app_last_opt}" app_last_opt)
  if(app_last_opt AND NOT app_last_opt STREQUAL "-O0")
    # A distribution's flags may define it already, as -D_FORTIFY_SOURCE=2 (dpkg-buildflags) or
    # -Wp,-D_FORTIFY_SOURCE=2 (the RPM family's optflags): undefine it first, since a second
    # definition with another value is an error under -Werror. Handed to the preprocessor with -Wp,
    # which reads its -Wp words after the driver's -D words and in their order, so that this comes
    # after either form, wherever the distribution's flags stand.
    target_compile_options(app_hardening INTERFACE -Wp,-U_FORTIFY_SOURCE,-D_FORTIFY_SOURCE=3)
    set(APP_FORTIFIED ON)
  else()
    message(STATUS "No _FORTIFY_SOURCE: the build is not optimised (${app_last_opt})")
  endif()
endif()

# app_link_hardened(TARGET): links TARGET as the released executable is linked: static, and in the
# hardened build a static PIE where the target has one, that binds everything at start, whose
# relocated data is made read-only and whose stack is not executable.
function(app_link_hardened target)
  if(APP_SANITIZE)
    return()
  endif()
  if(APP_HARDENED AND APP_STATIC_PIE)
    target_link_options(${target} PRIVATE -static-pie -Wl,-z,relro,-z,now,-z,noexecstack)
  elseif(APP_HARDENED)
    target_link_options(${target} PRIVATE -static -no-pie -Wl,-z,relro,-z,now,-z,noexecstack)
  else()
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
