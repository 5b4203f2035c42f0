#include "cli-communicator.h"

#include <gio/gio.h>
#include <glibmm/error.h>

#include <vector>

#include "common/log.h"
#include "helper-process.h"
#include "permission.h"
#include "power-paths.h"

namespace Power {

namespace {
constexpr const char* words[] = {"ignore", "poweroff", "lock", "suspend", "halt", "NOT_SUPPORTED"};
constexpr const char* names[] = {
    "POWER_CLI_COMMUNICATOR_ACTION_IGNORE", "POWER_CLI_COMMUNICATOR_ACTION_POWEROFF",
    "POWER_CLI_COMMUNICATOR_ACTION_LOCK",   "POWER_CLI_COMMUNICATOR_ACTION_SUSPEND",
    "POWER_CLI_COMMUNICATOR_ACTION_HALT",   "POWER_CLI_COMMUNICATOR_ACTION_NOT_SUPPORTED"};

std::vector<std::string> split_fields(const std::string& text) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  for (;;) {
    auto colon = text.find(':', start);
    fields.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) return fields;
    start = colon + 1;
  }
}

std::string i_or_empty(const std::vector<std::string>& fields, std::size_t i) {
  return i < fields.size() ? fields[i] : std::string();
}

bool contains(const std::vector<std::string>& fields, std::size_t i, const char* word) {
  return i < fields.size() && fields[i].find(word) != std::string::npos;
}

void log_failure(const Glib::Error& e) {
  if (e.domain() == G_SPAWN_ERROR || e.domain() == G_IO_ERROR)
    HLOG_WARNING("%s", e.what().c_str());
  else
    HLOG_CRITICAL("file %s: line %d: uncaught error: %s (%s, %d)", __FILE__, __LINE__, e.what().c_str(),
                  g_quark_to_string(e.domain()), e.code());
}
}  // namespace

const char* action_to_string(int action) { return action >= 0 && action <= 5 ? words[action] : words[5]; }

Action string_to_action(std::string_view word) {
  for (int i = 0; i < 5; ++i)
    if (word == words[i]) return static_cast<Action>(i);
  return Action::NOT_SUPPORTED;
}

const char* action_name(Action action) { return names[static_cast<int>(action)]; }

std::shared_ptr<CliCommunicator> CliCommunicator::create_unread() {
  return std::shared_ptr<CliCommunicator>(new CliCommunicator());
}

std::shared_ptr<CliCommunicator> CliCommunicator::create() {
  auto self = create_unread();
  // The frame holds its communicator: the task gets its own reference.
  Halcyra::spawn(
      [](std::shared_ptr<CliCommunicator> c) -> Halcyra::Task<void> { co_await c->get_state(); }(self),
      "lid helper show");
  return self;
}

void CliCommunicator::apply_state(const std::string& output) {
  // The helper ends its answer with a line break, which is no part of the last word.
  auto end = output.find_last_not_of(" \t\r\n");
  auto fields = split_fields(output.substr(0, end == std::string::npos ? 0 : end + 1));
  if (contains(fields, 0, "not supported"))
    supported_ = false;
  else if (contains(fields, 0, "supported"))
    supported_ = true;
  auto action_field = [&](std::size_t i) {
    if (i < fields.size()) return string_to_action(fields[i]);
    HLOG_CRITICAL("the lid helper's answer has no field %zu", i);
    return Action::IGNORE;
  };
  if (contains(fields, 1, "dock")) {
    HLOG_DEBUG("lid_close_dock:%s", i_or_empty(fields, 2).c_str());
    lid_close_dock_ = action_field(2);
  }
  if (contains(fields, 3, "lid")) {
    HLOG_DEBUG("lid_close:%s", i_or_empty(fields, 4).c_str());
    lid_close_ = action_field(4);
  }
}

Halcyra::Task<void> CliCommunicator::get_state() {
  auto self = shared_from_this();
  try {
    std::vector<std::string> argv{helper_path(), "show"};
    auto result = co_await run_program(std::move(argv), true);
    if (result.out.empty())
      HLOG_CRITICAL("the lid helper gave no answer to \"show\"");
    else
      apply_state(result.out);
  } catch (const Glib::Error& e) {
    log_failure(e);
  }
  state_read_.emit();
}

bool CliCommunicator::is_success_reply(const std::string& output) {
  // The helper answers one word; "unsuccessful" or a refusal that mentions success is not it.
  auto begin = output.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return false;
  auto end = output.find_last_not_of(" \t\r\n");
  return output.compare(begin, end - begin + 1, "success") == 0;
}

Halcyra::Task<void> CliCommunicator::set_action_state(Action action, bool docked) {
  auto self = shared_from_this();
  auto permission = current_permission();
  if (!permission || !permission->get_allowed()) co_return;
  const char* argument = docked ? "dock_action" : "lid_action";
  const char* word = action_to_string(static_cast<int>(action));
  std::string helper = helper_path();
  HLOG_DEBUG("%s %s %s", helper.c_str(), argument, word);
  ProcessResult result;
  try {
    std::vector<std::string> argv{"pkexec", helper, argument, word};
    result = co_await run_program(std::move(argv), true);
  } catch (const Glib::Error& e) {
    log_failure(e);
    co_return;
  }
  if (!is_success_reply(result.out)) {
    HLOG_WARNING("setting new state not succeded output:%s", result.out.c_str());
    co_return;
  }
  (docked ? lid_close_dock_ : lid_close_) = action;
  changed_.emit();
}

}  // namespace Power
