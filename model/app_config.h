// The persisted configuration: realms, their groups and services, mail accounts and the selection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/enum_table.h"
#include "model/uuid.h"

namespace trellisbay::model {

enum class NotificationPreview { full, senderOnly, hidden };
enum class MediaPolicy { ask, allow, deny };

// Stored in the configuration document by their raw texts (enum_table.h).
std::span<const EnumCase<NotificationPreview>> enumCases(NotificationPreview);
std::span<const EnumCase<MediaPolicy>> enumCases(MediaPolicy);

struct MailAccount {
    std::string displayName;
    std::string email;
    std::string username;
    std::string imapHost;
    std::int64_t imapPort = 993;
    std::string smtpHost;
    std::int64_t smtpPort = 465;
    std::int64_t checkInterval = 5; // minutes

    bool operator==(const MailAccount&) const = default;
};

struct ServiceGroup {
    Uuid id = Uuid::random();
    std::string name;
    bool isCollapsed = false;

    bool operator==(const ServiceGroup&) const = default;
};

struct ServiceInstance {
    Uuid id = Uuid::random();
    std::string typeID;
    std::string name;
    std::optional<std::string> variantID;
    std::optional<std::string> customURL;
    std::optional<std::string> tenant;
    std::optional<Uuid> groupID;
    bool isEnabled = true;
    bool isMuted = false;
    bool showsBadge = true;
    NotificationPreview notificationPreview = NotificationPreview::senderOnly;
    bool isEphemeral = false;
    bool blocksTrackers = true;
    MediaPolicy mediaPolicy = MediaPolicy::ask;
    std::optional<std::string> userAgent;
    Uuid dataStoreID = Uuid::random();
    std::optional<MailAccount> mail;

    bool operator==(const ServiceInstance&) const = default;
};

struct Realm {
    Uuid id = Uuid::random();
    std::string name;
    std::string symbol = "briefcase.fill";
    std::string colorHex = "F9A4B4";
    bool isMuted = false;
    bool isPaused = false;
    std::vector<ServiceInstance> services;
    std::vector<ServiceGroup> groups;

    bool operator==(const Realm&) const = default;

    // The services whose groupID equals `group` (nothing: the ungrouped ones), in stored order.
    std::vector<ServiceInstance> servicesInGroup(const std::optional<Uuid>& group) const;
    // Puts the services into group order: ungrouped first, then group by group; stable.
    void sanitize();
};

struct AppConfig {
    std::int64_t version = 1;
    std::vector<Realm> realms;
    std::optional<Uuid> selectedRealmID;
    std::optional<Uuid> selectedServiceID;
    bool acceptedDisclaimer = false;

    // Two realms, "Work" and "Private", named in the current language.
    static AppConfig makeDefault();
};

} // namespace trellisbay::model

// Hashing over every field, nested records included, to match the field-by-field equality.
template <> struct std::hash<trellisbay::model::MailAccount> {
    std::size_t operator()(const trellisbay::model::MailAccount& account) const noexcept;
};
template <> struct std::hash<trellisbay::model::ServiceGroup> {
    std::size_t operator()(const trellisbay::model::ServiceGroup& group) const noexcept;
};
template <> struct std::hash<trellisbay::model::ServiceInstance> {
    std::size_t operator()(const trellisbay::model::ServiceInstance& service) const noexcept;
};
template <> struct std::hash<trellisbay::model::Realm> {
    std::size_t operator()(const trellisbay::model::Realm& realm) const noexcept;
};
