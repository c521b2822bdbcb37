#pragma once

// What the fuzz targets share: how a broken property is reported, and a second reading of UTF-8
// and white space written from the Unicode tables rather than from src/text/utf8.cpp, so that a
// target compares the product against something that cannot share its mistakes.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Bytes as a C string literal body, cut short past `limit` bytes so that a report of a
// several-MiB input stays readable.
inline std::string Visible(std::string_view bytes, size_t limit = 200) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\\' || byte == '"') {
      shown += '\\';
      shown += static_cast<char>(byte);
    } else if (byte >= 0x20 && byte < 0x7F) {
      shown += static_cast<char>(byte);
    } else {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    }
  }
  if (bytes.size() > limit) shown += "...(" + std::to_string(bytes.size()) + " bytes)";
  return shown;
}

// Reports a broken property and aborts, which libFuzzer records as a crash with its input.
[[noreturn]] inline void Fail(std::string_view what, std::string_view expected = {},
                              std::string_view actual = {}) {
  std::fprintf(stderr, "PROPERTY VIOLATED: %.*s\n", static_cast<int>(what.size()), what.data());
  std::fprintf(stderr, "  expected: \"%s\"\n  actual:   \"%s\"\n", Visible(expected).c_str(),
               Visible(actual).c_str());
  std::abort();
}

inline void Expect(bool holds, std::string_view what) {
  if (!holds) Fail(what);
}

inline void ExpectEqual(std::string_view expected, std::string_view actual, std::string_view what) {
  if (expected != actual) Fail(what, expected, actual);
}

// One character as the Unicode tables see it.
struct RefChar {
  size_t length = 1;   // bytes taken
  uint32_t code = 0;   // the code point; meaningless when !valid
  bool valid = false;  // false for a byte that starts no well-formed sequence
};

// The well-formed UTF-8 byte sequences, as Unicode lists them (lead byte, then the allowed range
// of the second byte; later bytes are 80..BF). Anything else is one invalid byte.
inline RefChar RefDecode(std::string_view bytes, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
  RefChar one;
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    one.code = lead;
    one.valid = true;
    return one;
  }
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead == 0xE0) {
    length = 3;
    low = 0xA0;
  } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
    length = 3;
  } else if (lead == 0xED) {
    length = 3;
    high = 0x9F;
  } else if (lead == 0xF0) {
    length = 4;
    low = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    length = 4;
  } else if (lead == 0xF4) {
    length = 4;
    high = 0x8F;
  } else {
    return one;
  }
  if (bytes.size() - at < length) return one;
  if (byte(1) < low || byte(1) > high) return one;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return one;
  }
  uint32_t code = lead & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
  for (size_t i = 1; i < length; ++i) code = (code << 6) | (byte(i) & 0x3Fu);
  one.length = length;
  one.code = code;
  one.valid = true;
  return one;
}

// Unicode's White_Space property.
inline bool RefIsWhiteSpace(const RefChar& c) {
  if (!c.valid) return false;
  const uint32_t u = c.code;
  return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
         (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F ||
         u == 0x3000;
}

// Unicode's Bidi_Control characters, which change the order a terminal shows the text around them
// in, and the zero width space, word joiner and zero width no-break space, which show as nothing.
inline bool RefIsBidiOrInvisible(const RefChar& c) {
  if (!c.valid) return false;
  const uint32_t u = c.code;
  return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
         (u >= 0x2066 && u <= 0x2069) || u == 0x200B || u == 0x2060 || u == 0xFEFF;
}

// The runs of non-white-space characters of `text`, in order.
inline std::vector<std::string> RefWords(std::string_view text, bool* ends_in_white_space) {
  std::vector<std::string> words;
  bool in_word = false;
  bool last_white = false;
  for (size_t at = 0; at < text.size();) {
    const RefChar c = RefDecode(text, at);
    last_white = RefIsWhiteSpace(c);
    if (last_white) {
      in_word = false;
    } else {
      if (!in_word) words.emplace_back();
      words.back().append(text.substr(at, c.length));
      in_word = true;
    }
    at += c.length;
  }
  if (ends_in_white_space != nullptr) *ends_in_white_space = last_white;
  return words;
}

// The lines of `text`: split at every "\n", with no empty line after a final "\n".
inline std::vector<std::string_view> RefLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A file descriptor that reads `bytes` from the start, for the readers that take one: they then
// meet the input in the chunks read() returns, not as one ready buffer.
inline int MemoryFile(std::string_view bytes) {
  const int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
  if (fd < 0) Fail("memfd_create failed");
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put <= 0) Fail("write to the memory file failed");
    done += static_cast<size_t>(put);
  }
  if (lseek(fd, 0, SEEK_SET) != 0) Fail("lseek on the memory file failed");
  return fd;
}

}  // namespace fuzz
