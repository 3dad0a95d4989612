#include "zinthctl/commands/rollback.hpp"

#include <fmt/format.h>

#include <ostream>

#include "zinth_client/json_value.hpp"
#include "zinth_commons/terminal_text.hpp"
#include "zinth_commons/try.hpp"
#include "zinthctl/output/output.hpp"
#include "zinthctl/output/records.hpp"
#include "zinthctl/session.hpp"

namespace zinthctl::commands::rollback {

std::expected<void, CliError> run(api::ZinthClient& client, cli::ResourceKind kind,
                                  const std::string& name, const std::optional<std::string>& tenant,
                                  const zinth_commons::Uuid& history_id, Console& console) {
    ZINTH_TRY(require_history(kind, "rollback"));
    auto answer = client.rollback(tenant, kind, name, history_id);
    if (!answer) return std::unexpected(std::move(answer.error()));
    output::print_success(console,
                          fmt::format("{}/{} rolled back to {}", kind_word(kind),
                                      zinth_commons::printable(name), history_id.to_string()));
    console.out << output::json_for_reading(*answer) << '\n';
    return {};
}

}  // namespace zinthctl::commands::rollback
