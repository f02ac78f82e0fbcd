// Times as text, in English whatever the locale. The conversions resemble those of the C library but are not the same.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zop-core/time/calendar.h"

namespace zop {

/// Writes the fields as they are; `zone` only says which zone they are in. An unknown conversion is copied.
std::string strftime_core(const BrokenDownTime& time, std::string_view format, ZoneOffset zone);

/// None unless the whole of `text` fits `format`. A zone is read and not applied.
std::optional<BrokenDownTime> strptime_core(std::string_view text, std::string_view format);

}  // namespace zop
