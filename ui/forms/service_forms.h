// The rules the service sheets share: when a service may be saved, what a typed port, host or user
// agent stores, when an address warrants the plain-http warning, and how the catalogue search matches.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/app_config.h"
#include "model/service_type.h"

namespace trellisbay::ui::service_forms {

// Whether the confirming button may run: a name that is not blank and, for web services, a usable
// start address; for mail services a valid address, both servers, ports in range and, when the service
// is new, a password (an existing one keeps the stored password when the field is empty).
bool canSave(const model::ServiceInstance& service, const std::string& password, bool isNew);

// Ports of the mail servers: 1 to 65535.
bool isValidPort(std::int64_t port);
// Digits only (no sign, no blanks), in range; nothing otherwise.
std::optional<std::int64_t> parsePort(std::string_view text);

// Host names are stored without the white space and line ends around them.
std::string storedHost(std::string_view text);

// A user agent goes into an HTTP header: after trimming it holds no control character (line breaks
// included) and is valid UTF-8.
bool isAcceptableUserAgent(std::string_view text);
// The stored value of an acceptable field: trimmed, nothing when blank.
std::optional<std::string> storedUserAgent(std::string_view text);

// The start address of a web service uses plain http (the scheme compared without regard to case).
bool showsPlainHttpWarning(const model::ServiceInstance& service);

// The catalogue search: an empty search matches every type; otherwise the name or else the summary
// contains the search, both case-folded (so "STRASSE" finds "Straße"). The search is not trimmed.
bool matchesSearch(const model::ServiceType& type, std::string_view search);
// Canonical composition, then GLib's case folding: the form in which texts are compared above.
std::string foldedForSearch(std::string_view text);

// Stores a mail password in the keyring on a worker, since the secret store may block; `done` gets
// whether it was stored, on the main loop.
void storeMailPassword(std::string password, model::Uuid serviceId, std::function<void(bool)> done);
// Removes it again the same way; nothing is told.
void removeMailPassword(model::Uuid serviceId);

} // namespace trellisbay::ui::service_forms
