#pragma once
// The little JSON the host writes: escaped strings and numbers that stay
// valid JSON (non-finite values become null).
#include <string>

namespace vhost {

std::string JsonString(const std::string& text);
std::string JsonNumber(double value);

}  // namespace vhost
