#pragma once
// A sound for pages of the GUI tests to play.
#include <cmath>
#include <cstdint>
#include <string>

namespace nimbra::testing {

// One second of a quiet 440 Hz tone, 8 kHz mono 16-bit PCM.
inline std::string tone_wav() {
  constexpr uint32_t kRate = 8000;
  std::string samples;
  for (uint32_t i = 0; i < kRate; ++i) {
    const auto value = static_cast<int16_t>(2000 * std::sin(2 * M_PI * 440 * i / kRate));
    samples.push_back(static_cast<char>(value & 0xff));
    samples.push_back(static_cast<char>((value >> 8) & 0xff));
  }
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  return "RIFF" + le32(36 + samples.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(kRate) +
         le32(kRate * 2) + le16(2) + le16(16) + "data" + le32(samples.size()) + samples;
}

}  // namespace nimbra::testing
