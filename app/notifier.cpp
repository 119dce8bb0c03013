#include "app/notifier.h"

#include <gio/gio.h>

#include <algorithm>

#include "model/i18n.h"
#include "platform/notification_center_gio.h"

namespace trellisbay::app {

namespace {

// The product name, the same in every language.
constexpr const char* kTestTitle = "Trellisbay";

std::string subtitleOf(const Notifier::Content& content)
{
    return content.serviceName + " \u00B7 " + content.realmName;
}

} // namespace

Notifier::Notifier(std::unique_ptr<platform::NotificationCenter> center, const platform::Clock& clock)
    : center_(std::move(center))
    , clock_(clock)
{
    // The centre is owned, so it never calls back after the notifier is gone.
    if (center_)
        center_->setClickHandler(
            [this](const platform::NotificationCenter::Target& target) { handleClick(target); });
}

std::unique_ptr<Notifier> Notifier::makeStandard(GApplication* application)
{
    std::unique_ptr<platform::NotificationCenter> center;
    if (application)
        center = std::make_unique<platform::GioNotificationCenter>(application);
    return std::make_unique<Notifier>(std::move(center), platform::SystemClock::shared());
}

Notifier::Wording Notifier::wording(const Content& content)
{
    const std::string titleOrName = content.title.empty() ? content.serviceName : content.title;
    switch (content.preview) {
    case model::NotificationPreview::full:
        return { titleOrName, subtitleOf(content), content.body.empty() ? tr("New message") : content.body };
    case model::NotificationPreview::senderOnly:
        return { titleOrName, subtitleOf(content), tr("New message") };
    case model::NotificationPreview::hidden:
        break;
    }
    return { content.serviceName, content.realmName, tr("New message") };
}

bool Notifier::isAvailable() const
{
    return center_ && center_->isAvailable();
}

void Notifier::activate()
{
    if (!isAvailable())
        return;
    requestAuthorization([](bool) {});
}

void Notifier::requestAuthorization(std::function<void(bool)> done)
{
    if (!isAvailable()) {
        if (done)
            done(false);
        return;
    }
    center_->queryAuthorization([this, done = std::move(done)](Status answer) {
        setStatus(answer);
        if (done)
            done(answer == Status::authorized);
    });
}

void Notifier::setStatus(Status status)
{
    if (status_ == status)
        return;
    status_ = status;
    statusChanged_.emit();
}

bool Notifier::allowPost(const model::Uuid& serviceID)
{
    const auto now = clock_.steady();
    std::vector<std::chrono::nanoseconds> kept;
    if (auto found = recent_.find(serviceID); found != recent_.end()) {
        std::copy_if(found->second.begin(), found->second.end(), std::back_inserter(kept),
            [&](std::chrono::nanoseconds time) { return now - time < rateWindow; });
    }
    if (kept.size() >= maxPerWindow)
        return false;
    kept.push_back(now);
    recent_[serviceID] = std::move(kept);
    return true;
}

void Notifier::post(const Content& content)
{
    if (!isAvailable())
        return;
    // A notification over the limit is dropped without a trace.
    if (!allowPost(content.serviceID))
        return;
    // Wording and presence are decided when the permission has come back, so that a lock that came on
    // in between hides the content of what is sent.
    requestAuthorization([this, content](bool granted) {
        if (!granted)
            return;
        // Stands in for the desktop's in-front presentation: the service on screen gets no notification.
        if (shouldPresent_ && !shouldPresent_(content.serviceID))
            return;
        Content sent = content;
        if (hidesContent_ && hidesContent_())
            sent.preview = model::NotificationPreview::hidden;
        const Wording text = wording(sent);
        platform::NotificationCenter::Notification notification {
            model::Uuid::random().str(),
            text.title,
            text.subtitle,
            text.body,
            { content.serviceID.str(), content.pageNotificationID },
        };
        center_->add(notification);
        remember(content.serviceID, notification.id);
    });
}

void Notifier::remember(const model::Uuid& serviceID, std::string id)
{
    auto& ids = sent_[serviceID];
    ids.push_back(std::move(id));
    // Servers close old notifications long before this many pile up.
    if (ids.size() > maxRemembered)
        ids.pop_front();
}

void Notifier::sendTest()
{
    if (!isAvailable())
        return;
    // No service: a click on it brings nothing up.
    platform::NotificationCenter::Notification notification {
        model::Uuid::random().str(),
        kTestTitle,
        {},
        tr("Notifications work."),
        {},
    };
    requestAuthorization([this, notification = std::move(notification)](bool granted) {
        if (granted)
            center_->add(notification);
    });
}

void Notifier::removeDelivered(const model::Uuid& serviceID)
{
    if (!isAvailable())
        return;
    auto found = sent_.find(serviceID);
    if (found == sent_.end())
        return;
    const auto ids = std::move(found->second);
    sent_.erase(found);
    for (const auto& id : ids)
        center_->withdraw(id);
}

void Notifier::handleClick(const platform::NotificationCenter::Target& target)
{
    // Anything on the session bus can activate the action: only a well-formed service id counts.
    const auto serviceID = model::Uuid::parse(target.service);
    if (!serviceID)
        return;
    center_->activateApplication();
    if (onClick_)
        onClick_(Click { *serviceID, target.page });
}

} // namespace trellisbay::app
