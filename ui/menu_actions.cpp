/*
 * Turns menu activations into changes of the model. install() registers the actions, and an
 * activation passes through up to three layers: add() checks the variant's type and unpacks it,
 * addOnId(), addOnFlag() and addOnPair() turn id text into ids and drop what does not parse, and
 * the last lambda calls the model. The target() overloads at the end are the opposite direction,
 * packing the same tuples for the menu items. An action's type string, its tuple alias and its
 * target() overload therefore have to change together.
 */
#include "ui/menu_actions.h"

#include <functional>
#include <optional>
#include <tuple>

#include "app/app_model.h"

namespace trellisbay::ui {

namespace {

using IdPair = std::tuple<Glib::ustring, Glib::ustring>;
using IdFlag = std::tuple<Glib::ustring, bool>;
using IdPairOffset = std::tuple<Glib::ustring, Glib::ustring, int>;

// Empty when the text is not an id, which the callers treat as a reason to do nothing.
std::optional<model::Uuid> idOf(const Glib::ustring& text)
{
    return model::Uuid::parse(text.raw());
}

// `type` has to be the variant type of Value, as "(sb)" is for IdFlag. The compiler cannot check
// this, and on a mismatch no activation would ever reach `run`.
template <class Value>
void add(Gio::ActionMap& map, const char* name, const char* type, std::function<void(const Value&)> run)
{
    auto action = Gio::SimpleAction::create(name, Glib::VariantType(type));
    // The handler takes `run` over by move, because it lives on in the action after this call has
    // returned.
    action->signal_activate().connect([run = std::move(run)](const Glib::VariantBase& parameter) {
        // cast_dynamic throws on a variant of another type, so the type is tested first and a
        // wrong parameter ends here.
        if (!parameter.is_of_type(Glib::VariantType(Glib::Variant<Value>::variant_type())))
            return;
        run(Glib::VariantBase::cast_dynamic<Glib::Variant<Value>>(parameter).get());
    });
    map.add_action(action);
}

// Actions on one id.
void addOnId(Gio::ActionMap& map, const char* name, std::function<void(const model::Uuid&)> run)
{
    add<Glib::ustring>(map, name, "s", [run = std::move(run)](const Glib::ustring& text) {
        if (auto id = idOf(text))
            run(*id);
    });
}

void addOnFlag(Gio::ActionMap& map, const char* name, std::function<void(const model::Uuid&, bool)> run)
{
    add<IdFlag>(map, name, "(sb)", [run = std::move(run)](const IdFlag& value) {
        if (auto id = idOf(std::get<0>(value)))
            run(*id, std::get<1>(value));
    });
}

// The second id may be "" for none.
void addOnPair(Gio::ActionMap& map, const char* name,
    std::function<void(const model::Uuid&, const std::optional<model::Uuid>&)> run)
{
    add<IdPair>(map, name, "(ss)", [run = std::move(run)](const IdPair& value) {
        auto first = idOf(std::get<0>(value));
        if (!first)
            return;
        const auto& text = std::get<1>(value);
        auto second = idOf(text);
        // Only empty text counts as none. Text that is neither empty nor an id stops the action,
        // since it would otherwise reach the handler as "none" and be carried out with a different
        // meaning.
        if (!text.empty() && !second)
            return;
        run(*first, second);
    });
}

// A menu can be older than the model it was drawn from, so the realm is looked up again before a
// sheet or a confirmation opens for it.
bool hasRealm(const app::AppModel& model, const model::Uuid& id)
{
    for (const auto& realm : model.config().realms)
        if (realm.id == id)
            return true;
    return false;
}

} // namespace

void MenuActions::install(Gio::ActionMap& map, app::AppModel& model)
{
    // The pointer is copied into the handlers, so they keep nothing of this call's frame.
    auto* m = &model;
    addOnId(map, openServiceSettings, [m](const model::Uuid& id) {
        if (m->service(id))
            m->setSheet(app::AppSheet::editService(id));
    });
    // Acts on a running session only; a service without one is not started by this.
    addOnId(map, reloadService, [m](const model::Uuid& id) {
        if (auto session = m->sessions().session(id))
            session->reload();
    });
    // Clears nothing itself: it only raises the confirmation, as do the removal of a service and
    // of a realm below.
    addOnId(map, clearServiceData, [m](const model::Uuid& id) {
        if (m->service(id))
            m->setConfirmation(app::Confirmation::clearData(id));
    });
    addOnId(map, removeService, [m](const model::Uuid& id) {
        if (m->service(id))
            m->setConfirmation(app::Confirmation::deleteService(id));
    });
    // The stored service with the one flag set: edits made since the menu was drawn stay.
    addOnFlag(map, setServiceMuted, [m](const model::Uuid& id, bool muted) {
        // When the flag already has the wanted value, no update is sent. An item drawn as "mute"
        // and activated after the service was muted elsewhere thus changes nothing.
        if (auto service = m->service(id); service && service->isMuted != muted) {
            service->isMuted = muted;
            m->updateService(*service);
        }
    });
    addOnFlag(map, setServiceEnabled, [m](const model::Uuid& id, bool enabled) {
        if (auto service = m->service(id); service && service->isEnabled != enabled) {
            service->isEnabled = enabled;
            m->updateService(*service);
        }
    });
    // An empty group is a valid request here and is passed on as such.
    addOnPair(
        map, moveServiceToGroup, [m](const model::Uuid& service, const std::optional<model::Uuid>& group) {
            m->moveServiceToGroup(service, group);
        });
    // Uses the pair form too, but here an empty second id does nothing, as a service cannot be
    // moved to no realm.
    addOnPair(
        map, moveServiceToRealm, [m](const model::Uuid& service, const std::optional<model::Uuid>& realm) {
            if (realm)
                m->moveServiceToRealm(service, *realm, std::nullopt);
        });
    // The realm comes first and the service second, the reverse of the two moves above. The
    // service is optional and goes to the sheet as it came.
    addOnPair(map, newGroup, [m](const model::Uuid& realm, const std::optional<model::Uuid>& service) {
        if (hasRealm(*m, realm))
            m->setSheet(app::AppSheet::newGroup(realm, service));
    });
    addOnPair(map, renameGroup, [m](const model::Uuid& realm, const std::optional<model::Uuid>& group) {
        if (group && m->groupIndex(*group, realm))
            m->setSheet(app::AppSheet::editGroup(realm, *group));
    });
    // The target holds realm then group, while the model's call takes group then realm. Both are
    // the same type, so a swap would compile.
    addOnPair(map, removeGroup, [m](const model::Uuid& realm, const std::optional<model::Uuid>& group) {
        if (group)
            m->deleteGroup(*group, realm);
    });
    // The only target with three parts, so it parses both ids itself; if either fails, nothing
    // moves.
    add<IdPairOffset>(map, moveGroup, "(ssi)", [m](const IdPairOffset& value) {
        auto realm = idOf(std::get<0>(value));
        auto group = idOf(std::get<1>(value));
        if (realm && group)
            m->moveGroup(*group, *realm, std::get<2>(value));
    });
    addOnId(map, openRealmSettings, [m](const model::Uuid& id) {
        if (hasRealm(*m, id))
            m->setSheet(app::AppSheet::editRealm(id));
    });
    addOnId(map, deleteRealm, [m](const model::Uuid& id) {
        if (hasRealm(*m, id))
            m->setConfirmation(app::Confirmation::deleteRealm(id));
    });
    // setRealmFlags() takes both flags. Each action passes nullopt for the one its item says
    // nothing about, so muting brings no old pause value along.
    addOnFlag(map, setRealmMuted,
        [m](const model::Uuid& id, bool muted) { m->setRealmFlags(id, muted, std::nullopt); });
    addOnFlag(map, setRealmPaused,
        [m](const model::Uuid& id, bool paused) { m->setRealmFlags(id, std::nullopt, paused); });
}

Glib::VariantBase MenuActions::target(const model::Uuid& id)
{
    return Glib::Variant<Glib::ustring>::create(id.str());
}

Glib::VariantBase MenuActions::target(const model::Uuid& id, bool flag)
{
    return Glib::Variant<IdFlag>::create({ id.str(), flag });
}

// A missing second id is written as "", which addOnPair() reads back as none.
Glib::VariantBase MenuActions::target(const model::Uuid& first, const std::optional<model::Uuid>& second)
{
    return Glib::Variant<IdPair>::create({ first.str(), second ? second->str() : std::string() });
}

Glib::VariantBase MenuActions::target(const model::Uuid& realm, const model::Uuid& group, int offset)
{
    return Glib::Variant<IdPairOffset>::create({ realm.str(), group.str(), offset });
}

} // namespace trellisbay::ui
