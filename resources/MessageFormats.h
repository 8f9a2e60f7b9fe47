#pragma once
// Inside resources/ and its tests only: the format texts behind the
// functions of Messages.h. Everything else takes its texts from those.

#include <string_view>
#include <vector>

#include "resources/Messages.h"

namespace mendora {

// Every id of the table, in the table's order.
[[nodiscard]] std::vector<MessageId> MessageIds();

// The printf-style format text of `id` in `language`; empty for an unknown
// id.
[[nodiscard]] std::string_view MessageFormat(Language language, MessageId id);

}  // namespace mendora
