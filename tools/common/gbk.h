// GBK through the C library's iconv: texts typed in UTF-8 become the GBK
// bytes the firmware stores, and GBK codes become the Unicode characters a
// font file is indexed by. No code is ever typed by hand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// UTF-8 -> code points; nullopt for malformed input.
std::optional<std::vector<char32_t>> decode_utf8(std::string_view text);
std::string encode_utf8(char32_t code_point);

// A whole text in GBK; nullopt if a character has no GBK code.
std::optional<std::string> utf8_to_gbk(std::string_view text);

struct GbkChar {
  char32_t code_point;
  std::uint8_t lead;
  std::uint8_t trail;
};

// Each character of a text of double-byte characters with its GBK code.
// Fails (nullopt, reason in *error) for a character that GBK lacks or that
// GBK stores in one byte.
std::optional<std::vector<GbkChar>> gbk_characters(std::string_view utf8, std::string* error);

// Decodes single two-byte GBK codes; keeps one conversion descriptor open,
// so decoding all 23 940 positions of the code space is quick.
class GbkDecoder {
 public:
  GbkDecoder();
  ~GbkDecoder();
  GbkDecoder(const GbkDecoder&) = delete;
  GbkDecoder& operator=(const GbkDecoder&) = delete;

  // The character of a two-byte code, or nullopt when the code maps to no
  // character (unassigned, or only to the private use area).
  std::optional<char32_t> decode(std::uint8_t lead, std::uint8_t trail);

 private:
  void* cd_;  // iconv_t
};

}  // namespace tools
