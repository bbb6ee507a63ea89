/*
 * Converts between UTF-8 text and double-byte GBK codes, leaving the character tables to iconv.
 * Towards GBK, gbk_characters splits the text into code points, encodes each one again as UTF-8
 * and converts it alone, so that an error can name the character at fault. Back from GBK,
 * GbkDecoder holds one iconv descriptor open across its decode calls. Input that iconv rejects
 * gives nullopt.
 */
#include "gbk.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace tools {
namespace {

// One conversion of a whole buffer; nullopt when iconv rejects any byte.
std::optional<std::string> convert(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // The output buffer is sized generously from the input length, four bytes for each input byte
  // plus eight, as iconv fails when the space runs out.
  std::string out(in.size() * 4 + 8, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  const std::size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1) || src_left != 0) return std::nullopt;
  // iconv lowers dst_left as it writes, so the difference is the number of bytes produced.
  out.resize(out.size() - dst_left);
  return out;
}

bool private_use(char32_t cp) {
  return (cp >= 0xE000 && cp <= 0xF8FF) || (cp >= 0xF0000 && cp <= 0x10FFFF);
}

}  // namespace

// The lead byte gives the length and the top bits, and each continuation byte adds six more: E4 B8
// AD starts with 4, becomes 0x138 and ends as 0x4E2D.
std::optional<std::vector<char32_t>> decode_utf8(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    int extra;
    char32_t cp;
    if (b0 < 0x80) {
      extra = 0;
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      extra = 1;
      cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2;
      cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3;
      cp = b0 & 0x07;
    } else {
      return std::nullopt;
    }
    // The last continuation byte sits at i + extra, so a sequence cut short by the end of the text
    // is refused before it is read.
    if (i + static_cast<std::size_t>(extra) >= text.size() && extra > 0) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (b & 0x3F);
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string encode_utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

std::optional<std::string> utf8_to_gbk(std::string_view text) { return convert("GBK", "UTF-8", text); }

std::optional<std::vector<GbkChar>> gbk_characters(std::string_view utf8, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::vector<GbkChar>> {
    if (error) *error = why;
    return std::nullopt;
  };
  const auto cps = decode_utf8(utf8);
  if (!cps) return fail("the text is not valid UTF-8");
  std::vector<GbkChar> out;
  for (char32_t cp : *cps) {
    const std::string ch = encode_utf8(cp);
    const auto gbk = utf8_to_gbk(ch);
    if (!gbk) return fail("'" + ch + "' has no GBK code");
    // ASCII passes the conversion but yields a single byte, so it is refused here.
    if (gbk->size() != 2) return fail("'" + ch + "' is not a double-byte GBK character");
    out.push_back({cp, static_cast<std::uint8_t>((*gbk)[0]), static_cast<std::uint8_t>((*gbk)[1])});
  }
  return out;
}

GbkDecoder::GbkDecoder() : cd_(iconv_open("UTF-32LE", "GBK")) {
  // Throwing here means the destructor never runs on an invalid descriptor.
  if (cd_ == reinterpret_cast<void*>(-1)) throw std::runtime_error("iconv has no GBK converter");
}

GbkDecoder::~GbkDecoder() { iconv_close(static_cast<iconv_t>(cd_)); }

std::optional<char32_t> GbkDecoder::decode(std::uint8_t lead, std::uint8_t trail) {
  char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  unsigned char out[8] = {};
  char* src = in;
  std::size_t src_left = 2;
  char* dst = reinterpret_cast<char*>(out);
  std::size_t dst_left = sizeof out;
  auto cd = static_cast<iconv_t>(cd_);
  const std::size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset the shift state for the next code
  // Exactly four bytes means one code point: the pair 0x41 0x42 would give two letters, eight
  // bytes, and is refused.
  if (r == static_cast<std::size_t>(-1) || src_left != 0 || sizeof out - dst_left != 4) return std::nullopt;
  // Building the value byte by byte from UTF-32LE gives the same result on any host byte order.
  const char32_t cp = static_cast<char32_t>(out[0]) | (static_cast<char32_t>(out[1]) << 8) |
                      (static_cast<char32_t>(out[2]) << 16) | (static_cast<char32_t>(out[3]) << 24);
  if (private_use(cp)) return std::nullopt;
  return cp;
}

}  // namespace tools
