// An environment variable set, or unset, for one scope.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// The host's part (posix_host.cc, windows_host.cc): sets name to value, or
// removes it for std::nullopt.
void set_environment_variable(const std::string& name, const std::optional<std::string>& value);

// Sets name to value (unsets it for std::nullopt) until the end of the scope,
// then puts back what was there before.
class scoped_environment {
 public:
  scoped_environment(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    set_environment_variable(name_, value);
  }
  ~scoped_environment() { set_environment_variable(name_, previous_); }
  scoped_environment(const scoped_environment&) = delete;
  scoped_environment& operator=(const scoped_environment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};
