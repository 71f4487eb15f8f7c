#pragma once
// Hands addresses to the desktop's default handler through GIO.
#include "platform/system_opener.h"

namespace nimbra {

class GioSystemOpener final : public SystemOpener {
 public:
  Status open(std::string_view url) override;
};

}  // namespace nimbra
