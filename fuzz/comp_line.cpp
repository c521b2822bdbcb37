// Completion requests: the input is the shell's COMP_LINE. SplitLine gets all of it; the request
// itself, which comes from an environment variable, gets the bytes before the first NUL.
//
// The split is compared with a second split made from the Unicode tables, and the answer with the
// candidates worked out from that split: one per line, each beginning with the word being
// completed, in the tree's order, for the tool's own command table and for a deeper tree.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "completion/answer.h"
#include "completion/line.h"
#include "completion/tree.h"
#include "fuzz_support.h"
#include "sys/output.h"

namespace {

using completion::CompletionLine;
using completion::CompletionNode;

// Each word with its length in front, so that no two lists of words look alike.
std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += std::to_string(word.size()) + ":" + word + " ";
  return text;
}

CompletionLine ExpectedSplit(std::string_view text) {
  bool ends_white = false;
  std::vector<std::string> words = fuzz::RefWords(text, &ends_white);
  if (!text.empty() && ends_white) words.emplace_back();
  if (!words.empty() && words.back().find('=') != std::string::npos) {
    const std::string last = words.back();
    words.pop_back();
    size_t start = 0;
    for (size_t eq = last.find('='); eq != std::string::npos; eq = last.find('=', start)) {
      words.push_back(last.substr(start, eq - start));
      start = eq + 1;
    }
    words.push_back(last.substr(start));
  }
  CompletionLine split;
  if (words.empty()) return split;
  split.CurrentWord = words.back();
  split.Words.assign(words.begin() + 1, words.end());
  if (!split.Words.empty()) {
    split.FinishedWords.assign(split.Words.begin(), split.Words.end() - 1);
  }
  if (!split.FinishedWords.empty()) split.PreviousWord = split.FinishedWords.back();
  return split;
}

void ExpectSameWords(const std::vector<std::string>& expected,
                     const std::vector<std::string>& actual, std::string_view what) {
  if (expected != actual) fuzz::Fail(what, Joined(expected), Joined(actual));
}

void CheckSplit(std::string_view text) {
  const CompletionLine expected = ExpectedSplit(text);
  const CompletionLine actual = completion::SplitLine(text);
  ExpectSameWords(expected.Words, actual.Words, "SplitLine: Words");
  ExpectSameWords(expected.FinishedWords, actual.FinishedWords, "SplitLine: FinishedWords");
  fuzz::ExpectEqual(expected.CurrentWord, actual.CurrentWord, "SplitLine: CurrentWord");
  fuzz::ExpectEqual(expected.PreviousWord, actual.PreviousWord, "SplitLine: PreviousWord");
}

// Each finished word that names a command at the level reached so far descends into it; what is
// offered is that level's commands, then its flags (those with a dash only after a dash).
std::vector<std::string> ExpectedCandidates(const CompletionNode& root,
                                            const CompletionLine& line) {
  const CompletionNode* node = &root;
  for (const std::string& word : line.FinishedWords) {
    const auto child = node->Children.find(word);
    if (child != node->Children.end()) node = &child->second;
  }
  std::vector<std::string> offered;
  for (const auto& entry : node->Children) offered.push_back(entry.first);
  for (const std::string& flag : node->FlagWords) {
    if (flag[0] != '-' || (!line.CurrentWord.empty() && line.CurrentWord[0] == '-')) {
      offered.push_back(flag);
    }
  }
  std::vector<std::string> kept;
  for (const std::string& word : offered) {
    if (word.compare(0, line.CurrentWord.size(), line.CurrentWord) == 0) kept.push_back(word);
  }
  return kept;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "complete YYYY/MM/DD HH:MM:SS " before every debug line.
void CheckDebugStamp(std::string_view log) {
  static constexpr std::string_view kShape = "complete 0000/00/00 00:00:00 ";
  fuzz::Expect(log.size() >= kShape.size(), "a debug line is shorter than its stamp");
  for (size_t i = 0; i < kShape.size(); ++i) {
    fuzz::Expect(kShape[i] == '0' ? IsDigit(log[i]) : log[i] == kShape[i],
                 "a debug line's stamp has the wrong shape");
  }
}

// The answer to the request `request` from `tree`, checked line by line and as a whole.
void CheckAnswer(const std::string& request, const std::string& answer,
                 const CompletionNode& tree) {
  const CompletionLine line = completion::SplitLine(request);
  std::string expected;
  for (const std::string& word : ExpectedCandidates(tree, line)) expected += word + "\n";
  size_t start = 0;
  while (start < answer.size()) {
    const size_t end = answer.find('\n', start);
    fuzz::Expect(end != std::string::npos, "the answer's last line has no line feed");
    const std::string_view candidate = std::string_view(answer).substr(start, end - start);
    fuzz::Expect(!candidate.empty(), "the answer holds an empty line");
    fuzz::Expect(candidate.starts_with(line.CurrentWord),
                 "a candidate does not begin with the word being completed");
    start = end + 1;
  }
  fuzz::ExpectEqual(expected, answer, "the candidates answered");
}

CompletionNode DeeperTree() {
  CompletionNode root = completion::BuildTree({"install", "upgrade", "mesh"});
  CompletionNode& mesh = root.Children["mesh"];
  mesh.Children["add"].FlagWords = {"-x", "-y"};
  mesh.Children["remove"];
  mesh.FlagWords = {"-all", "plain"};
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view data(reinterpret_cast<const char*>(bytes), size);
  CheckSplit(data);

  // What the environment can carry: the bytes before the first NUL.
  const std::string request(data.substr(0, data.find('\0')));

  static const std::vector<std::string> command_words = {"install", "upgrade"};
  static const CompletionNode tool_tree = completion::BuildTree({"install", "upgrade"});
  static const CompletionNode deeper_tree = DeeperTree();

  std::string answer;
  std::string log;
  sys::Output out(&answer);
  sys::Output err(&log);
  const completion::DebugLog debug(&err);
  const bool is_request = completion::AnswerCompletion(request.c_str(), command_words, out, debug);
  fuzz::Expect(is_request == !request.empty(), "AnswerCompletion's idea of a request");
  if (is_request) {
    CheckDebugStamp(log);
    fuzz::Expect(log.find("Completing line: " + request + "\n") != std::string::npos,
                 "the debug log lacks the request");
    CheckAnswer(request, answer, tool_tree);
  } else {
    fuzz::ExpectEqual("", answer, "an answer to no request");
    fuzz::ExpectEqual("", log, "a debug log of no request");
  }

  std::string deeper_answer;
  sys::Output deeper_out(&deeper_answer);
  const completion::DebugLog silent(nullptr);
  completion::Respond(request.c_str(), deeper_tree, &deeper_out, silent);
  if (is_request) {
    CheckAnswer(request, deeper_answer, deeper_tree);
  } else {
    fuzz::ExpectEqual("", deeper_answer, "an answer to no request");
  }

  // KeepMatching on its own: the candidates that begin with the prefix, in order, byte for byte.
  const CompletionLine split = completion::SplitLine(data);
  std::vector<std::string> everything = split.Words;
  everything.push_back("");
  std::vector<std::string> expected_kept;
  for (const std::string& word : everything) {
    if (word.size() >= split.CurrentWord.size() &&
        std::memcmp(word.data(), split.CurrentWord.data(), split.CurrentWord.size()) == 0) {
      expected_kept.push_back(word);
    }
  }
  ExpectSameWords(expected_kept, completion::KeepMatching(everything, split.CurrentWord),
                  "KeepMatching");
  return 0;
}
