#ifndef QUARN_BASE_TEXT_STD_H_
#define QUARN_BASE_TEXT_STD_H_

// The core's text types beside the standard library's, for what may use
// it freely (the lexer, the printer, tests, tools, fuzzers and benchmarks);
// the core itself never includes this.

#include <ostream>
#include <string>
#include <string_view>

#include "base/text.h"
#include "base/text_view.h"

namespace quarn {

inline std::string_view std_view(TextView text) {
  return {text.data(), text.size()};
}

inline std::ostream& operator<<(std::ostream& out, TextView text) {
  return out << std_view(text);
}

inline std::ostream& operator<<(std::ostream& out, const Text& text) {
  return out << std_view(text);
}

inline std::string& operator+=(std::string& out, TextView text) {
  return out.append(text.data(), text.size());
}

}  // namespace quarn

#endif  // QUARN_BASE_TEXT_STD_H_
