// The points the first-run disclaimer and the About page show, in order, translated.
#pragma once

#include <string>
#include <vector>

namespace trellisbay::ui {
std::vector<std::string> disclaimerPoints();
}
