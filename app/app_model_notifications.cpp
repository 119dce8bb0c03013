// AppModel: which reports of pages and mailboxes become system notifications, what a click on one does,
// and the unread counts of the sidebar and the launcher badge.
#include "app/app_model.h"

#include "model/app_settings.h"

namespace trellisbay::app {

using model::Realm;
using model::ServiceInstance;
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

void AppModel::updateDockBadge()
{
    if (syncing_)
        return;
    unread_.update(config_, selectedRealmIndex(), model::AppSettings::dockBadge());
}

} // namespace trellisbay::app
