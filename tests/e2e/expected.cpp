/*
 * Builds the exact text a test expects from a run, and turns raw bytes and arguments into readable
 * failure messages. Nothing here keeps state between calls. Both quoting functions ask ShellSafe
 * first and return a plain word untouched, so an empty word comes out as a pair of quotes.
 */
#include "expected.h"

#include <sys/stat.h>

#include <sstream>

#include "harness.h"

namespace e2e {

bool ShellSafe(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain && std::string(kShellSafe).find(c) == std::string::npos) return false;
  }
  return true;
}

std::string Quote(const std::string& text) {
  if (ShellSafe(text)) return text;
  std::string quoted = "'";
  // Nothing can be escaped inside POSIX single quotes, so the string is closed, an escaped quote
  // added and the string reopened: a'b becomes 'a'\''b'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string FishQuote(const std::string& text) {
  if (ShellSafe(text)) return text;
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\\' || c == '\'') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

std::string Errors(const std::vector<std::string>& messages) {
  std::string text = messages.size() == 1
                         ? "1 error occurred:\n\t"
                         : std::to_string(messages.size()) + " errors occurred:\n\t";
  for (size_t i = 0; i < messages.size(); ++i) text += (i == 0 ? "* " : "\n\t* ") + messages[i];
  return text + "\n\n\n";
}

// Each search starts again at the front, so a value must not contain its own key. It may hold a
// key that sorts later, which is then replaced in its turn.
std::string Fill(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [key, value] : values) {
    for (size_t at; (at = text.find(key)) != std::string::npos;)
      text.replace(at, key.size(), value);
  }
  return text;
}

ino_t Inode(const std::filesystem::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The line must hold at least one word, because the first is erased unconditionally.
std::vector<std::string> HelmArgs(const std::string& line) {
  std::vector<std::string> words = Words(line);
  words.erase(words.begin());
  for (auto& word : words) std::erase(word, '"');
  return words;
}

std::string Visible(const std::string& bytes) {
  auto escaped = [](const std::string& part) {
    std::ostringstream out;
    // Unsigned, so that byte 0x80 prints as \x80 instead of being widened from a negative number.
    for (unsigned char c : part) {
      if (c == '\n') {
        out << "\\n";
      } else if (c == '\r') {
        out << "\\r";
      } else if (c == '\t') {
        out << "\\t";
      } else if (c < 0x20 || c >= 0x7f) {
        out << "\\x" << std::hex << static_cast<int>(c) << std::dec;
      } else {
        out << c;
      }
    }
    return out.str();
  };
  std::ostringstream out;
  if (bytes.size() <= 120) {
    out << "\"" << escaped(bytes) << "\"";
  } else {
    // Only texts of 121 bytes or more get here, so the two ends of 60 never overlap.
    out << bytes.size() << " bytes \"" << escaped(bytes.substr(0, 60)) << "\"...\""
        << escaped(bytes.substr(bytes.size() - 60)) << "\"";
  }
  return out.str();
}

std::string Visible(const std::vector<std::string>& args) {
  std::string shown;
  for (const auto& arg : args) shown += "[" + arg + "]";
  return shown.empty() ? "(no arguments)" : shown;
}

}  // namespace e2e
