#pragma once
// The host's state file: the class-info dictionary written as key: value
// lines, the state block in base64, so a saved state can be read, compared
// and edited by hand.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vhost {

struct ClassInfoState {
  int32_t version = 0;
  int32_t type = 0;
  int32_t subtype = 0;
  int32_t manufacturer = 0;
  std::string name;
  std::optional<std::vector<uint8_t>> data;  // absent when the plug-in gave none
};

// Largest state file read.
constexpr int64_t kMaxStateFileBytes = int64_t{64} << 20;

std::string FormatStateFile(const ClassInfoState& state);
// Throws HostError naming the line that cannot be read.
ClassInfoState ParseStateFile(const std::string& text);

void SaveStateFile(const std::string& path, const ClassInfoState& state);
ClassInfoState LoadStateFile(const std::string& path);

std::string Base64Encode(const std::vector<uint8_t>& bytes);
bool Base64Decode(const std::string& text, std::vector<uint8_t>& out);

// 'Vlmt' <-> 0x566c6d74; a code with bytes outside printable ASCII is shown in hex.
std::string FourCharText(int32_t code);

}  // namespace vhost
