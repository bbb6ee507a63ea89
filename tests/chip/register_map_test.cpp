// Every register address and bit field of the chip layer against the chip's
// SVD description; the core registers against the architecture's addresses.
#include <gtest/gtest.h>
#include <tinyxml2.h>
#include <zlib.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "regs_table.h"

namespace {

namespace fs = std::filesystem;
using tinyxml2::XMLElement;

// Position in bits as the description gives it, not a mask; the field test shifts these two
// numbers into a mask when it has to compare parts.
struct SvdField {
  unsigned offset;
  unsigned width;
};

// The address is absolute, base plus offset, so the tests compare it directly with the table and
// never need the base again.
struct SvdRegister {
  std::uint32_t address;
  std::map<std::string, SvdField> fields;
};

// peripheral -> register -> layout, with derivedFrom peripherals resolved.
using SvdMap = std::map<std::string, std::map<std::string, SvdRegister>>;

// Base 0 lets stoul follow the prefix, so "0x1C" and "28" both give 28. The element must exist and
// hold text that starts with a number; otherwise the pointer is null or stoul throws.
std::uint32_t number(const XMLElement* e) { return static_cast<std::uint32_t>(std::stoul(e->GetText(), nullptr, 0)); }

// Applied both when load_svd stores a peripheral and when a test looks one up, so a difference in
// letter case does not matter. The cast to unsigned char is needed because toupper is undefined
// for negative char values.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The layout and the base come in separately so that a derived peripheral can use its parent's
// register list at its own base. With base 0x40000400 and offset 0x24 the stored address is
// 0x40000424.
std::map<std::string, SvdRegister> registers_of(const XMLElement* periph, std::uint32_t base) {
  std::map<std::string, SvdRegister> out;
  const XMLElement* regs = periph->FirstChildElement("registers");
  // A peripheral without a register list stays in the map, empty; it only matters when a test
  // looks for one of its registers.
  if (regs == nullptr) return out;
  for (auto* r = regs->FirstChildElement("register"); r; r = r->NextSiblingElement("register")) {
    SvdRegister reg{base + number(r->FirstChildElement("addressOffset")), {}};
    // A register without fields is kept too, since its address is still checked.
    if (auto* fields = r->FirstChildElement("fields")) {
      for (auto* f = fields->FirstChildElement("field"); f; f = f->NextSiblingElement("field")) {
        reg.fields[f->FirstChildElement("name")->GetText()] = {number(f->FirstChildElement("bitOffset")),
                                                              number(f->FirstChildElement("bitWidth"))};
      }
    }
    out[r->FirstChildElement("name")->GetText()] = reg;
  }
  return out;
}

// The description ships with the tests, compressed (see svd/NOTICE).
std::optional<SvdMap> load_svd(std::string& where) {
  where = SVD_FILE;
  // The custom deleter closes the file on each return path below; it is not run when gzopen
  // returned null.
  const std::unique_ptr<gzFile_s, int (*)(gzFile)> in(gzopen(SVD_FILE, "rb"), gzclose);
  if (!in) return std::nullopt;
  std::string text;
  char buf[1 << 16];
  // gzread returns 0 at the end and a negative number on an error, and both stop the loop. Text
  // cut short by an error is then left for the XML parser to reject.
  for (int n; (n = gzread(in.get(), buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  tinyxml2::XMLDocument doc;
  if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return std::nullopt;
  // All names are indexed before any layout is read, because derivedFrom may name a peripheral
  // that comes later in the document. The pointers belong to doc and end with this function; the
  // returned map holds copies.
  std::map<std::string, const XMLElement*> by_name;
  const XMLElement* list = doc.FirstChildElement("device")->FirstChildElement("peripherals");
  for (auto* p = list->FirstChildElement("peripheral"); p; p = p->NextSiblingElement("peripheral")) {
    by_name[p->FirstChildElement("name")->GetText()] = p;
  }
  SvdMap map;
  for (const auto& [name, p] : by_name) {
    const XMLElement* layout = p;
    // One step of derivation is followed, so the parent must carry its own register list. A parent
    // that is not in the document makes at() throw.
    if (const char* parent = p->Attribute("derivedFrom")) layout = by_name.at(parent);
    // The base is read from p, not from layout: a derived peripheral shares the parent's registers
    // but not its address.
    map[upper(name)] = registers_of(layout, number(p->FirstChildElement("baseAddress")));
  }
  return map;
}

// The description is unpacked and parsed once for the whole suite, and the tests only read it. The
// check sits in SetUp so that an unreadable file fails every test with the path in the message.
class RegisterMap : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { svd_ = load_svd(path_); }
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, which is why the bodies
    // dereference svd_ without checking it.
    ASSERT_TRUE(svd_) << "chip description unreadable: " << path_;
  }
  static std::optional<SvdMap> svd_;
  static std::string path_;
};
std::optional<SvdMap> RegisterMap::svd_;
std::string RegisterMap::path_;

// A name missing from the description ends the test, since there is nothing to compare; a wrong
// address is only recorded, so one run lists all of them up to that point.
TEST_F(RegisterMap, PeripheralRegisterAddressesMatchTheDescription) {
  for (const auto& r : chip::map::kRegisters) {
    // Core registers are compared with a separate list in CoreRegisters.
    if (r.core) continue;
    SCOPED_TRACE(std::string(r.peripheral) + "_" + std::string(r.name));
    const auto periph = svd_->find(upper(r.peripheral));
    ASSERT_NE(periph, svd_->end());
    const auto reg = periph->second.find(std::string(r.name));
    ASSERT_NE(reg, periph->second.end());
    EXPECT_EQ(reg->second.address, r.address);
  }
}

TEST_F(RegisterMap, InstanceBasesMatchTheDescription) {
  for (const auto& b : chip::map::kBases) {
    SCOPED_TRACE(std::string(b.peripheral));
    // The first register of each of our units sits at offset 0.
    const auto& regs = svd_->at(std::string(b.peripheral));
    // Starting at the maximum makes a peripheral without registers fail the comparison instead of
    // passing by accident.
    std::uint32_t lowest = UINT32_MAX;
    for (const auto& [name, reg] : regs) lowest = std::min(lowest, reg.address);
    EXPECT_EQ(lowest, b.address);
  }
}

// Field names where the description is known to differ from the manual.
const std::map<std::string, std::string> kSvdNameOf = {
    {"SPI_CFG1_FTHLV", "FTHVL"},  // the description misspells the FIFO threshold
    {"USART_ISR_NE", "NF"},       // noise flag
};

TEST_F(RegisterMap, FieldPositionsAndWidthsMatchTheDescription) {
  for (const auto& f : chip::map::kFields) {
    // The same four names select the core fields in CoreRegisters. Keep both lists equal: a name
    // found only here would leave its fields unchecked.
    const bool core = f.peripheral == "SysTick" || f.peripheral == "SCB" || f.peripheral == "CoreDebug" ||
                      f.peripheral == "DWT";
    if (core) continue;  // checked below
    SCOPED_TRACE(std::string(f.macro));
    const auto& reg = svd_->at(upper(f.peripheral)).at(std::string(f.reg));
    // For mask 0x0700 the position is 8 and the width 3. The mask must not be zero, as countr_zero
    // would give 32 and the shift below would be undefined.
    const unsigned pos = static_cast<unsigned>(std::countr_zero(f.mask));
    const unsigned width = static_cast<unsigned>(std::popcount(f.mask));
    // Mask 0x0500 has two bits set but shifts down to 5, not 3, and is refused here. Width 32 is
    // handled apart because 1U << 32 is undefined.
    ASSERT_EQ(f.mask >> pos, (width == 32 ? 0xFFFFFFFFU : (1U << width) - 1)) << "mask is not one run of bits";
    const auto renamed = kSvdNameOf.find(std::string(f.macro));
    const std::string name = renamed != kSvdNameOf.end() ? renamed->second : std::string(f.name);
    if (auto exact = reg.fields.find(name); exact != reg.fields.end()) {
      EXPECT_EQ(exact->second.offset, pos);
      EXPECT_EQ(exact->second.width, width);
      continue;
    }
    // The description splits some fields (BRR_0_3 and BRR_4_15) and shows the
    // 16-bit TIM3 counter as the low half of a 32-bit one (CNT_L): our field
    // must then be exactly the union of the parts it overlaps.
    std::uint32_t covered = 0;
    // Example: parts at bits 0 to 3 and 4 to 15 have the masks 0x000F and 0xFFF0, which join to
    // 0xFFFF, the mask of a 16-bit field.
    for (const auto& [part, layout] : reg.fields) {
      const std::uint32_t part_mask =
          (layout.width == 32 ? 0xFFFFFFFFU : ((1U << layout.width) - 1)) << layout.offset;
      if ((part_mask & f.mask) == 0) continue;
      // rfind with position 0 can match only at the start, so this asks whether the part's name
      // begins with ours and an underscore.
      EXPECT_EQ(part.rfind(name + "_", 0), 0U) << "overlaps " << part;
      // The whole part is added, not just the overlap, so a part that reaches beyond our field
      // makes the final comparison fail.
      covered |= part_mask;
    }
    EXPECT_EQ(covered, f.mask) << "no field " << name << " in the description";
  }
}

// Cortex-M7 system control space (ARMv7-M architecture; listed in the
// register reference of the chip, section 10).
TEST(CoreRegisters, AddressesAndFieldsAreTheArchitecturalOnes) {
  // Keyed by peripheral and register name joined with an underscore, as the loop below builds it.
  // A new core register in the table needs an entry here.
  const std::map<std::string, std::uint32_t> addresses = {
      {"SysTick_CTRL", 0xE000E010}, {"SysTick_LOAD", 0xE000E014}, {"SysTick_VAL", 0xE000E018},
      {"SysTick_CALIB", 0xE000E01C}, {"NVIC_ISER0", 0xE000E100},  {"NVIC_ICER0", 0xE000E180},
      {"NVIC_ISPR0", 0xE000E200},   {"NVIC_ICPR0", 0xE000E280},  {"NVIC_IPR0", 0xE000E400},
      {"SCB_CPUID", 0xE000ED00},    {"SCB_ICSR", 0xE000ED04},    {"SCB_VTOR", 0xE000ED08},
      {"SCB_AIRCR", 0xE000ED0C},    {"SCB_CCR", 0xE000ED14},     {"SCB_SHPR1", 0xE000ED18},
      {"SCB_SHPR2", 0xE000ED1C},    {"SCB_SHPR3", 0xE000ED20},   {"SCB_SHCSR", 0xE000ED24},
      {"SCB_CCSIDR", 0xE000ED80},   {"SCB_CSSELR", 0xE000ED84},  {"SCB_CPACR", 0xE000ED88},
      {"SCB_ICIALLU", 0xE000EF50},  {"SCB_DCISW", 0xE000EF60},   {"SCB_CACR", 0xE000EF9C},
      {"CoreDebug_DEMCR", 0xE000EDFC}, {"DWT_CTRL", 0xE0001000},  {"DWT_CYCCNT", 0xE0001004},
      {"DWT_LAR", 0xE0001FB0},
  };
  // Keyed by macro name, with masks already in place: 3U << 20 is 0x00300000.
  const std::map<std::string, std::uint32_t> fields = {
      {"SysTick_CTRL_ENABLE", 1U << 0},      {"SysTick_CTRL_TICKINT", 1U << 1},
      {"SysTick_CTRL_CLKSOURCE", 1U << 2},   {"SysTick_CTRL_COUNTFLAG", 1U << 16},
      {"SysTick_LOAD_RELOAD", 0x00FFFFFF},   {"SysTick_VAL_CURRENT", 0x00FFFFFF},
      {"SCB_AIRCR_SYSRESETREQ", 1U << 2},    {"SCB_AIRCR_PRIGROUP", 7U << 8},
      {"SCB_AIRCR_VECTKEY", 0xFFFFU << 16},  {"SCB_CCR_DC", 1U << 16},
      {"SCB_CCR_IC", 1U << 17},              {"SCB_CCSIDR_LINESIZE", 7U},
      {"SCB_CCSIDR_ASSOCIATIVITY", 0x3FFU << 3}, {"SCB_CCSIDR_NUMSETS", 0x7FFFU << 13},
      {"SCB_CPACR_CP10", 3U << 20},          {"SCB_CPACR_CP11", 3U << 22},
      {"SCB_CACR_FORCEWT", 1U << 2},         {"CoreDebug_DEMCR_TRCENA", 1U << 24},
      {"DWT_CTRL_CYCCNTENA", 1U << 0},
  };
  std::set<std::string> seen;
  for (const auto& r : chip::map::kRegisters) {
    if (!r.core) continue;
    const std::string name = std::string(r.peripheral) + "_" + std::string(r.name);
    ASSERT_TRUE(addresses.contains(name)) << name << " has no reference address here";
    EXPECT_EQ(addresses.at(name), r.address) << name;
    seen.insert(name);
  }
  for (const auto& f : chip::map::kFields) {
    if (f.peripheral != "SysTick" && f.peripheral != "SCB" && f.peripheral != "CoreDebug" && f.peripheral != "DWT")
      continue;
    ASSERT_TRUE(fields.contains(std::string(f.macro))) << f.macro << " has no reference layout here";
    EXPECT_EQ(fields.at(std::string(f.macro)), f.mask) << f.macro;
  }
  // The loop proved that each core register of the table has a reference; equal sizes prove the
  // reverse, that no reference is missing from the table. The set keeps a repeated table entry
  // from hiding a gap.
  EXPECT_EQ(seen.size(), addresses.size());
  // One priority byte per interrupt: 0xE000E400 + 37 is 0xE000E425.
  EXPECT_EQ(chip::reg::NVIC_IPR(37), 0xE000E425U);  // USART1's priority byte
  // One enable bit per interrupt, 32 to a word: 37 / 32 = 1, so the second word, 4 bytes on.
  EXPECT_EQ(chip::reg::NVIC_ISER(37), 0xE000E104U);
  // The system handler bytes start with number 4 at 0xE000ED18, so 15 lies 11 bytes further, at
  // 0xE000ED23.
  EXPECT_EQ(chip::reg::SCB_SHPR_BYTE(15), 0xE000ED23U);  // SysTick's priority byte
}

// A bit macro added to regs.h but left out of the table would escape the
// checks above: every one of them must be listed.
TEST(RegisterTable, ListsEveryBitMacroOfTheRegisterHeader) {
  std::ifstream in(fs::path(CHIP_SOURCE_DIR) / "registers/include/registers/regs.h");
  ASSERT_TRUE(in) << "regs.h not found";
  std::set<std::string> listed;
  for (const auto& f : chip::map::kFields) listed.insert(std::string(f.macro));
  // Bit macros are the lines "#define NAME (value)"; the X-macro lists and
  // helpers of the header take arguments and have no space before "(".
  std::string line;
  int macros = 0;
  while (std::getline(in, line)) {
    constexpr std::string_view kDefine = "#define ";
    if (!line.starts_with(kDefine)) continue;
    const auto name_end = line.find(' ', kDefine.size());
    // Exactly one space must stand between name and parenthesis for a line to count, so keep that
    // spacing in the header.
    if (name_end == std::string::npos || line.compare(name_end, 2, " (") != 0) continue;
    const std::string name = line.substr(kDefine.size(), name_end - kDefine.size());
    // A helper such as "#define F(x) (x)" passes the test above with "F(x)" as its name, and is
    // dropped here.
    if (name.find('(') != std::string::npos) continue;
    ++macros;
    EXPECT_TRUE(listed.contains(name)) << name << " is not in CHIP_FIELDS";
  }
  // Without this floor the test would pass with nothing checked if the header's layout changed and
  // no line matched any more.
  EXPECT_GT(macros, 100);
}

}  // namespace
