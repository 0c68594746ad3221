/*
 * Keeps string values by key, either in the desktop's Secret Service or in a map in memory.
 * system_credentials hands out a FirstUse, which forwards get, set and remove to one of those two
 * backends through chosen(). The first such call makes the choice, and it holds for the life of
 * the object, so a service that starts later is not picked up. A get without a match is a success
 * holding an empty optional; the error side is for a Secret Service call that failed.
 */
#include "shell/plugins/credentials.hpp"

#include <libsecret/secret.h>

#include <future>

#include "runtime/log.hpp"

namespace quorvanel::shell {

std::expected<std::optional<std::string>, std::string> MemoryCredentials::get(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) return std::optional<std::string>();
    return found->second;
}

std::expected<void, std::string> MemoryCredentials::set(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    values_[key] = value;
    return {};
}

std::expected<void, std::string> MemoryCredentials::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    // Erasing an absent key does nothing and still counts as success.
    values_.erase(key);
    return {};
}

namespace {

// Lookups match on the schema name as well as the attributes, so changing either leaves items
// stored earlier unfound. The static keeps the returned pointer valid after the call, and the
// entry with the null name ends the attribute list.
const SecretSchema* schema() {
    static const SecretSchema value = {"com.quorvanel.app.Credential",
                                       SECRET_SCHEMA_NONE,
                                       {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                       0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &value;
}

// Takes ownership: the message is copied out before the error is freed, so the caller must not use
// the GError afterwards.
std::string take_error(GError* error) {
    std::string text = error && error->message ? error->message : "the secret service failed";
    if (error) g_error_free(error);
    return text;
}

class SecretService : public CredentialBackend {
  public:
    explicit SecretService(std::string application) : application_(std::move(application)) {}

    [[nodiscard]] std::expected<std::optional<std::string>, std::string> get(const std::string& key) override {
        GError* error = nullptr;
        gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "application", application_.c_str(),
                                                   "key", key.c_str(), nullptr);
        // Null comes back both for a failure and for no match, so the error has to be checked
        // first.
        if (error) return std::unexpected(take_error(error));
        if (!value) return std::optional<std::string>();
        std::string out(value);
        secret_password_free(value);
        return out;
    }
    [[nodiscard]] std::expected<void, std::string> set(const std::string& key, const std::string& value) override {
        GError* error = nullptr;
        auto label = application_ + " " + key;
        // Storing again under the same application and key replaces the earlier item.
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &error,
                                   "application", application_.c_str(), "key", key.c_str(), nullptr);
        if (error) return std::unexpected(take_error(error));
        return {};
    }
    [[nodiscard]] std::expected<void, std::string> remove(const std::string& key) override {
        GError* error = nullptr;
        secret_password_clear_sync(schema(), nullptr, &error, "application", application_.c_str(), "key", key.c_str(),
                                   nullptr);
        // Finding nothing to clear sets no error, so removing an absent key succeeds here as it
        // does in MemoryCredentials.
        if (error) return std::unexpected(take_error(error));
        return {};
    }

  private:
    std::string application_;
};

// Chooses on first use: a look-up that the Secret Service answers (found or not) proves it is there.
class FirstUse : public CredentialBackend {
  public:
    explicit FirstUse(std::string application) : application_(std::move(application)) {}

    [[nodiscard]] std::expected<std::optional<std::string>, std::string> get(const std::string& key) override {
        return chosen().get(key);
    }
    [[nodiscard]] std::expected<void, std::string> set(const std::string& key, const std::string& value) override {
        return chosen().set(key, value);
    }
    [[nodiscard]] std::expected<void, std::string> remove(const std::string& key) override { return chosen().remove(key); }

  private:
    CredentialBackend& chosen() {
        std::call_once(once_, [&] {
            // Without a session bus, libsecret would try to start one; there is nothing to find then.
            auto service = std::make_unique<SecretService>(application_);
            // This tests the expected, not the optional inside it: an empty "probe" result still
            // selects the service, and only an error falls through to memory.
            if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr && service->get("probe")) {
                backend_ = std::move(service);
                return;
            }
            runtime::logger("shell::plugins")
                ->warn("no Secret Service answers: the sign-in is kept in memory for this run only");
            backend_ = std::make_unique<MemoryCredentials>();
        });
        return *backend_;
    }

    std::string application_;
    std::once_flag once_;
    std::unique_ptr<CredentialBackend> backend_;
};

}  // namespace

std::shared_ptr<CredentialBackend> system_credentials(const std::string& application) {
    return std::make_shared<FirstUse>(application);
}

}  // namespace quorvanel::shell
