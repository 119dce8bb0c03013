/*
 * Works out what a sidebar row shows for a service, a group or a realm and keeps it in a GObject
 * item. A service's state is a plain value drawn from the service, its realm and, through the
 * model, its live session. Handing a state to an item stores it, updates the item's properties and
 * emits its change signal, unless it equals the state already shown. The kind given at
 * construction decides which overload of show takes effect and which stored state the label is
 * read from.
 */
#include "ui/sidebar_item.h"

#include "app/app_model.h"
#include "model/i18n.h"
#include "model/service_type.h"
#include "web/text_helper.h"

namespace trellisbay::ui {

namespace {

// An unknown type id falls back to the custom type, so callers can read the result without a null
// check.
const model::ServiceType& typeOf(const std::string& typeID)
{
    const auto* type = model::ServiceType::find(typeID);
    return type ? *type : model::ServiceType::custom();
}

CaptureState captureOf(web::CaptureState state)
{
    switch (state) {
    case web::CaptureState::active:
        return CaptureState::active;
    case web::CaptureState::muted:
        return CaptureState::muted;
    case web::CaptureState::none:
        break;
    }
    return CaptureState::none;
}

} // namespace

// The first rule that applies decides: turned off, then the mail address, then the tenant, then
// the variant. A mail service that is turned off therefore shows “Turned off” and not its address.
std::optional<std::string> ServiceRowState::stateLabelOf(const model::ServiceInstance& service)
{
    if (!service.isEnabled)
        return std::string(tr("Turned off"));
    const auto& type = typeOf(service.typeID);
    if (type.kind == model::ServiceType::Kind::imap) {
        if (service.mail)
            return service.mail->email;
        // A mail service without an account has no line; the tenant and variant are not tried for
        // it.
        return std::nullopt;
    }
    // A tenant that nonEmptyTrimmed turns down does not end the search: the variant is tried next.
    if (service.tenant)
        if (auto tenant = web::nonEmptyTrimmed(*service.tenant))
            return tenant;
    // With a single variant there is nothing to tell apart, so its label is left out.
    if (type.variants.size() >= 2)
        if (const auto* variant = type.variant(service.variantID))
            return variant->label;
    return std::nullopt;
}

ServiceRowState ServiceRowState::of(const model::ServiceInstance& service, const model::Realm& realm,
    model::Unread unread, CaptureState camera, CaptureState microphone)
{
    ServiceRowState state;
    state.name = service.name;
    state.typeID = service.typeID;
    state.stateLabel = stateLabelOf(service);
    state.dimmed = !service.isEnabled || realm.isPaused;
    state.muted = service.isMuted;
    state.privateSession = service.isEphemeral;
    // Wider than `muted`: in a muted realm a service that is not muted itself gets a muted badge
    // but no mute mark.
    state.badgeMuted = service.isMuted || realm.isMuted;
    state.unread = unread;
    state.camera = camera;
    state.microphone = microphone;
    return state;
}

ServiceRowState ServiceRowState::of(
    const app::AppModel& model, const model::ServiceInstance& service, const model::Realm& realm)
{
    auto camera = CaptureState::none;
    auto microphone = CaptureState::none;
    // Without a session both devices stay at none, so the row shows no call.
    if (auto session = model.sessions().session(service.id)) {
        camera = captureOf(session->cameraState());
        microphone = captureOf(session->microphoneState());
    }
    return of(service, realm, model.unreadCount(service), camera, microphone);
}

Glib::RefPtr<SidebarItem> SidebarItem::forService(model::Uuid id, model::Uuid realmId, ServiceRowState state)
{
    // Takes over the reference that `new` gives and adds none of its own.
    auto item = Glib::make_refptr_for_instance(new SidebarItem(Kind::service, id, realmId));
    item->show(state);
    return item;
}

Glib::RefPtr<SidebarItem> SidebarItem::forGroup(model::Uuid id, model::Uuid realmId, GroupHeaderState state)
{
    auto item = Glib::make_refptr_for_instance(new SidebarItem(Kind::group, id, realmId));
    item->show(state);
    return item;
}

Glib::RefPtr<SidebarItem> SidebarItem::forRealm(model::Uuid realmId, RealmHeaderState state)
{
    // A realm's header has the realm's id both as its own and as its realm's.
    auto item = Glib::make_refptr_for_instance(new SidebarItem(Kind::realm, realmId, realmId));
    item->show(state);
    return item;
}

// The name given to ObjectBase makes glibmm register a GType for the class, which the properties
// below need.
SidebarItem::SidebarItem(Kind kind, model::Uuid id, model::Uuid realmId)
    : Glib::ObjectBase("TrellisbaySidebarItem")
    , kind_(kind)
    , id_(id)
    , realmId_(realmId)
    , name_(*this, "name", "")
    , accessibleLabel_(*this, "accessible-label", "")
    , collapsed_(*this, "collapsed", false)
{
}

void SidebarItem::show(const ServiceRowState& state)
{
    // shown_ lets the first state through even when it equals a default one, so a new item is
    // published once in any case.
    if (kind_ != Kind::service || (shown_ && state == service_))
        return;
    service_ = state;
    publish(state.name, false);
}

void SidebarItem::show(const GroupHeaderState& state)
{
    if (kind_ != Kind::group || (shown_ && state == group_))
        return;
    group_ = state;
    publish(state.name, state.collapsed);
}

void SidebarItem::show(const RealmHeaderState& state)
{
    if (kind_ != Kind::realm || (shown_ && state == realm_))
        return;
    realm_ = state;
    publish(state.name, false);
}

// The stored state must be set before this call, because accessibleLabel reads it. Each property
// is written only when its value differs, which spares listeners needless notifications. The
// signal goes out even if no property changed, as when only the dimming or a capture mark did.
void SidebarItem::publish(const std::string& name, bool collapsed)
{
    if (name_.get_value().raw() != name)
        name_.set_value(name);
    const auto label = accessibleLabel();
    if (accessibleLabel_.get_value() != label)
        accessibleLabel_.set_value(label);
    if (collapsed_.get_value() != collapsed)
        collapsed_.set_value(collapsed);
    // Set before the signal, so that a handler showing the same state again returns early.
    shown_ = true;
    changed_.emit();
}

Glib::ustring SidebarItem::accessibleLabel() const
{
    if (kind_ == Kind::group)
        return group_.name;
    if (kind_ == Kind::realm)
        return realm_.name;
    using UnreadKind = model::Unread::Kind;
    switch (service_.unread.kind()) {
    case UnreadKind::count:
        // The cast matches the argument to %lld, since a printf format converts nothing by itself.
        return Glib::ustring::sprintf(
            tr("%s, %lld unread"), service_.name, static_cast<long long>(service_.unread.number()));
    case UnreadKind::dot:
        return Glib::ustring::sprintf(tr("%s, new activity"), service_.name);
    case UnreadKind::none:
        break;
    }
    return service_.name;
}

} // namespace trellisbay::ui
