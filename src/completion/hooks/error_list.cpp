/*
 * Joins the collected failures, in the order they were appended, under a heading that counts them.
 */
#include "completion/hooks/error_list.h"

namespace completion::hooks {

std::string ErrorList::Text() const {
  std::string text;
  if (errors_.size() == 1) {
    text = "1 error occurred:\n\t";
  } else {
    // An empty list also lands here, giving "0 errors occurred:".
    text = std::to_string(errors_.size()) + " errors occurred:\n\t";
  }
  for (size_t i = 0; i < errors_.size(); ++i) {
    if (i > 0) text += "\n\t";
    text += "* " + errors_[i];
  }
  return text + "\n\n";
}

}  // namespace completion::hooks
