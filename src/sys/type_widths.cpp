// The build stops on a target whose file offsets, inode numbers or times are narrower than 64
// bits. A 32-bit target has 32-bit ones unless the build asks for the wide ones
// (_FILE_OFFSET_BITS=64, _TIME_BITS=64, set for every target in CMakeLists.txt): there, stat(2)
// fails with EOVERFLOW on a file whose inode number needs more bits (XFS and overlayfs hand them
// out) and a time after January 2038 wraps. Nothing here runs; compiling it is the check.

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>

namespace sys {
namespace {

constexpr std::size_t kBits = 64;

static_assert(sizeof(off_t) * 8 >= kBits,
              "off_t is narrower than 64 bits: build with -D_FILE_OFFSET_BITS=64");
static_assert(sizeof(ino_t) * 8 >= kBits,
              "ino_t is narrower than 64 bits: build with -D_FILE_OFFSET_BITS=64");
static_assert(sizeof(time_t) * 8 >= kBits,
              "time_t is narrower than 64 bits: build with -D_TIME_BITS=64");
// What stat(2) fills in, which is where a narrow type would fail at run time.
static_assert(sizeof(decltype(stat::st_ino)) * 8 >= kBits,
              "struct stat's st_ino is narrower than 64 bits");
static_assert(sizeof(decltype(stat::st_size)) * 8 >= kBits,
              "struct stat's st_size is narrower than 64 bits");
static_assert(sizeof(decltype(stat::st_mtim.tv_sec)) * 8 >= kBits,
              "struct stat's st_mtim is narrower than 64 bits");

}  // namespace
}  // namespace sys
