#pragma once
// Protected storage of the sign-in token: the desktop's Secret Service (libsecret) where one answers;
// where none does, memory for the run, with one warning in the log. Never a plain file, never a log
// line: values pass through here and nowhere else.

#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quorvanel::shell {

class CredentialBackend {
  public:
    virtual ~CredentialBackend() = default;
    [[nodiscard]] virtual std::expected<std::optional<std::string>, std::string> get(const std::string& key) = 0;
    [[nodiscard]] virtual std::expected<void, std::string> set(const std::string& key, const std::string& value) = 0;
    [[nodiscard]] virtual std::expected<void, std::string> remove(const std::string& key) = 0;
};

class MemoryCredentials : public CredentialBackend {
  public:
    [[nodiscard]] std::expected<std::optional<std::string>, std::string> get(const std::string& key) override;
    [[nodiscard]] std::expected<void, std::string> set(const std::string& key, const std::string& value) override;
    [[nodiscard]] std::expected<void, std::string> remove(const std::string& key) override;

  private:
    std::mutex mutex_;
    std::map<std::string, std::string> values_;
};

// The Secret Service under the application's identifier when one answers on the session bus (asked
// on first use), else memory for the run with one warning.
[[nodiscard]] std::shared_ptr<CredentialBackend> system_credentials(const std::string& application);

}  // namespace quorvanel::shell
