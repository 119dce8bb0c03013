// AppModel: which reports of pages and mailboxes become system notifications, what a click on one does,
// and the unread counts of the sidebar and the launcher badge.
#include "app/app_model.h"

#include <vector>

#include "model/app_settings.h"
#include "model/service_type.h"

namespace trellisbay::app {

using model::DockBadge;
using model::Realm;
using model::ServiceInstance;
using model::Unread;
using model::Uuid;

void AppModel::pageNotification(const Uuid& serviceId, const std::string& title, const std::string& body,
    std::optional<std::string> pageNotificationId)
{
    const ServiceInstance* service = findService(serviceId);
    const Realm* realm = service ? findRealmOf(serviceId) : nullptr;
    if (!service || !realm)
        return;

    using Settings = model::AppSettings;
    if (!Settings::notificationPopups() || Settings::doNotDisturb() || service->isMuted || realm->isMuted)
        return;
    if (Settings::popupsSelectedRealmOnly()) {
        // selectedRealmIndex falls back to the first realm, as the realm bar shows it.
        auto selected = selectedRealmIndex();
        if (!selected || config_.realms[*selected].id != realm->id)
            return;
    }
    if (!notifier_)
        return;

    Notifier::Content content;
    content.serviceID = serviceId;
    content.serviceName = service->name;
    content.realmName = realm->name;
    content.title = title;
    content.body = body;
    // Behind the lock screen nothing of the message may show on the desktop.
    content.preview = lock_->isLocked() ? model::NotificationPreview::hidden : service->notificationPreview;
    content.pageNotificationID = std::move(pageNotificationId);
    notifier_->post(content);
}

void AppModel::mailNotification(const mail::Mailbox& mailbox, const mail::MailSummary& summary)
{
    std::string title;
    if (summary.from)
        title = summary.from->name.empty() ? summary.from->email : summary.from->name;
    pageNotification(mailbox.instance().id, title, summary.subject, std::nullopt);
}

void AppModel::handleNotificationClick(const Notifier::Click& click)
{
    select(click.serviceID);
    if (!click.pageNotificationID)
        return;
    if (auto session = sessions_->session(click.serviceID))
        session->notificationClicked(*click.pageNotificationID);
}

bool AppModel::shouldPresentNotification(const Uuid& serviceId) const
{
    if (!applicationActive_)
        return true;
    const ServiceInstance* selected = findSelectedService();
    if (!selected || selected->id != serviceId)
        return true;
    // The service on screen needs no banner, unless the lock screen hides it.
    return lock_->isLocked();
}

Unread AppModel::unreadCount(const ServiceInstance& service) const
{
    if (!service.showsBadge)
        return Unread::none();
    if (model::typeOf(service).kind == model::ServiceType::Kind::imap) {
        auto mailbox = mail_->mailbox(service.id);
        return mailbox ? mailbox->unread() : Unread::none();
    }
    auto session = sessions_->session(service.id);
    return session ? session->unread() : Unread::none();
}

Unread AppModel::unreadCount(const Realm& realm) const
{
    std::vector<Unread> states;
    states.reserve(realm.services.size());
    for (const auto& service : realm.services)
        states.push_back(unreadCount(service));
    return Unread::total(states);
}

std::string AppModel::badgeText(const Unread& unread)
{
    switch (unread.kind()) {
    case Unread::Kind::none:
        return {};
    case Unread::Kind::dot:
        return "\u2022";
    case Unread::Kind::count:
        break;
    }
    if (unread.number() >= 1000)
        return "999+";
    return std::to_string(unread.number());
}

void AppModel::updateDockBadge()
{
    if (syncing_)
        return;
    // The realms the badge counts.
    std::vector<const Realm*> realms;
    switch (model::AppSettings::dockBadge()) {
    case DockBadge::currentRealm:
        // The realm on screen counts whatever its flags.
        if (auto index = selectedRealmIndex())
            realms.push_back(&config_.realms[*index]);
        break;
    case DockBadge::off:
        break;
    case DockBadge::all:
        realms.reserve(config_.realms.size());
        for (const auto& realm : config_.realms)
            if (!realm.isMuted && !realm.isPaused)
                realms.push_back(&realm);
        break;
    }

    std::size_t serviceCount = 0;
    for (const Realm* realm : realms)
        serviceCount += realm->services.size();
    std::vector<Unread> states;
    states.reserve(serviceCount);
    for (const Realm* realm : realms)
        for (const auto& service : realm->services)
            if (!service.isMuted)
                states.push_back(unreadCount(service));

    const Unread total = Unread::total(states);
    dockBadgeText_ = badgeText(total);
    if (launcherBadge_) {
        // The launcher entry shows numbers only: a dot has no count to show, so the badge is hidden.
        if (total.kind() == Unread::Kind::count && total.number() > 0)
            launcherBadge_->setCount(total.number());
        else
            launcherBadge_->setCount(std::nullopt);
    }
    unreadChanged_.emit();
}

} // namespace trellisbay::app
