// A key file of the font tables: the characters of a table as UTF-8 text,
// line breaks ignored. Returns them GBK-encoded, or nothing when a character
// has no GBK code (or the file cannot be read as text).
#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "gbk.h"

namespace fonts_test {

inline std::optional<std::string> gbk_key_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text;
  for (char c : ss.str())
    if (c != '\n') text += c;
  return tools::utf8_to_gbk(text);
}

}  // namespace fonts_test
