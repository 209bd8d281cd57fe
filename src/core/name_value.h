// NameValueList: ordered (name, value) pairs, as a request's parameters and
// server variables arrive. A name may occur more than once and either half
// may be empty; lookups ignore ASCII letter case and the first match wins.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrix {

using NameValueList = std::vector<std::pair<std::string, std::string>>;
using ParamList = NameValueList;
// The server variables' names are fixed texts of the program's own.
using EnvList = std::vector<std::pair<std::string_view, std::string>>;

}  // namespace tavrix
