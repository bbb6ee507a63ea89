// GBK conversion through iconv: the codes the tables are keyed by.
#include <gtest/gtest.h>

#include "gbk.h"

namespace {

// Checks the conversions between UTF-8 text, code points and GBK byte pairs against codes written
// out as numbers. Each test also feeds input that cannot be converted and expects an empty result
// for the whole call, not a partial one.
std::string bytes(std::initializer_list<unsigned> list) {
  std::string s;
  for (unsigned b : list) s += static_cast<char>(b);
  return s;
}

TEST(FontsGbk, TextsBecomeTheirGbkBytes) {
  EXPECT_EQ(tools::utf8_to_gbk("中"), bytes({0xD6, 0xD0}));
  EXPECT_EQ(tools::utf8_to_gbk("测试"), bytes({0xB2, 0xE2, 0xCA, 0xD4}));
  // ASCII stays one byte and a Chinese character takes two, so 3 + 2 characters give 7 bytes.
  EXPECT_EQ(tools::utf8_to_gbk("1: 颜色"), bytes({0x31, 0x3A, 0x20, 0xD1, 0xD5, 0xC9, 0xAB}));
  EXPECT_EQ(tools::utf8_to_gbk("😀"), std::nullopt) << "no GBK code";
}

TEST(FontsGbk, KeyedCharactersKeepOrderAndRepeats) {
  std::string err;
  const auto chars = tools::gbk_characters("技术技", &err);
  ASSERT_TRUE(chars) << err;
  ASSERT_EQ(chars->size(), 3u);
  EXPECT_EQ((*chars)[0].code_point, U'技');
  EXPECT_EQ((*chars)[0].lead, 0xBC);
  EXPECT_EQ((*chars)[0].trail, 0xBC);
  EXPECT_EQ((*chars)[1].lead, 0xCA);
  EXPECT_EQ((*chars)[1].trail, 0xF5);
  // The repeated character gets its own entry with the same key; merging duplicates would shift
  // later table positions.
  EXPECT_EQ((*chars)[2].lead, 0xBC);

  EXPECT_FALSE(tools::gbk_characters("中A", &err)) << "a single-byte character has no two-byte key";
  EXPECT_FALSE(tools::gbk_characters("中😀", &err));
  // 0xE4 opens a three-byte sequence, but only two bytes follow in all.
  EXPECT_FALSE(tools::gbk_characters("\xE4\xB8", &err)) << "cut UTF-8";
}

TEST(FontsGbk, DecoderMapsCodesToCharacters) {
  tools::GbkDecoder d;
  EXPECT_EQ(d.decode(0xD6, 0xD0), U'中');
  EXPECT_EQ(d.decode(0x81, 0x40), U'丂');  // the first position of the code space
  EXPECT_EQ(d.decode(0xA1, 0xA1), U'\u3000');
  EXPECT_EQ(d.decode(0x81, 0x7F), std::nullopt) << "0x7F is no trail byte";
  EXPECT_EQ(d.decode(0xAA, 0xA1), std::nullopt) << "user-defined area";
  // This is the same decoder object that has just refused two codes, so no state may linger from
  // them.
  EXPECT_EQ(d.decode(0xD6, 0xD0), U'中') << "a failed code leaves the decoder usable";
}

TEST(FontsGbk, Utf8Decoding) {
  EXPECT_EQ(tools::decode_utf8("a中"), (std::vector<char32_t>{U'a', U'中'}));
  EXPECT_EQ(tools::decode_utf8("\xE4\xB8"), std::nullopt);
  EXPECT_EQ(tools::decode_utf8("\xFF"), std::nullopt);
  EXPECT_EQ(tools::encode_utf8(U'中'), "中");
}

}  // namespace
