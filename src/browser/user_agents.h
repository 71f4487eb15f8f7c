#pragma once
// What a window's page tells sites it is shown in. The engine is WebKit either way, so
// both are Safari's: sites then serve what they test on this engine.
namespace nimbra {

// A desktop Safari, which sites serve their full layout to.
inline constexpr const char* kContentUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
    "Gecko) Version/18.0 Safari/605.1.15";
// An iPhone's Safari, for a window in mobile mode: "Mobile" in it is what sites look for
// to serve their phone layout.
inline constexpr const char* kMobileUserAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 18_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, "
    "like Gecko) Version/18.0 Mobile/15E148 Safari/604.1";

inline const char* content_user_agent(bool mobile_mode) {
  return mobile_mode ? kMobileUserAgent : kContentUserAgent;
}

}  // namespace nimbra
