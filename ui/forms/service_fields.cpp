/*
 * Shows one service's settings as rows and collects the edits in service_, the form's own copy.
 * The constructor fills the rows from that copy and then connects handlers that write each edit
 * back and call edited(), which refreshes the dependent rows and emits changed_. Web types get the
 * address, privacy and user agent rows; other kinds get MailAccountFields instead. acceptable()
 * tells whether the present state can be saved.
 */
#include "ui/forms/service_fields.h"

#include <adwaita.h>

#include "model/i18n.h"
#include "ui/forms/form_rows.h"
#include "ui/forms/mail_account_fields.h"
#include "ui/forms/service_forms.h"
#include "ui/view_template.h"
#include "web/user_agent.h"

namespace trellisbay::ui {

namespace rows = form_rows;
using model::MediaPolicy;
using model::NotificationPreview;

namespace {

// The order must match the texts given to the preview row, since the row's position is the index
// here: position 1 is "Sender only" and senderOnly. kMediaPolicies is tied to the media row in the
// same way.
constexpr NotificationPreview kPreviews[] { NotificationPreview::full, NotificationPreview::senderOnly,
    NotificationPreview::hidden };
constexpr MediaPolicy kMediaPolicies[] { MediaPolicy::ask, MediaPolicy::allow, MediaPolicy::deny };

// Turns a stored value into a row position, so MediaPolicy::deny gives 2. A value missing from the
// table gives 0, which shows the first choice.
template <typename T, std::size_t N> guint indexIn(const T (&values)[N], T value)
{
    for (std::size_t i = 0; i < N; ++i)
        if (values[i] == value)
            return static_cast<guint>(i);
    return 0;
}

void titleSwitchRow(
    const Glib::RefPtr<Gtk::Builder>& builder, const char* row, Gtk::Switch& toggle, const char* title)
{
    // The switch carries the name; the row's title shows it.
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(rows::widget(builder, row)), title);
    rows::name(toggle, title);
}

} // namespace

ServiceFields* ServiceFields::create(model::ServiceInstance service, bool isNew)
{
    return buildView<ServiceFields>(
        "/de/pellworth/trellisbay/ui/service_fields.ui", "service_fields", std::move(service), isNew);
}

ServiceFields::ServiceFields(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder,
    model::ServiceInstance service, bool isNew)
    : Gtk::Box(box)
    , service_(std::move(service))
    , isNew_(isNew)
    , nameRow_(rows::widget(builder, "name_row"))
    , typeRow_(rows::widget(builder, "type_row"))
    , tenantRow_(rows::widget(builder, "tenant_row"))
    , addressRow_(rows::widget(builder, "address_row"))
    , warningRow_(rows::widget(builder, "warning_row"))
    , hint_(builder->get_widget<Gtk::Label>("service_hint"))
    , mailSlot_(builder->get_widget<Gtk::Box>("mail_slot"))
    , notifySwitch_(builder->get_widget<Gtk::Switch>("notify_switch"))
    , previewRow_(rows::widget(builder, "preview_row"))
    , badgeSwitch_(builder->get_widget<Gtk::Switch>("badge_switch"))
    , privacySection_(builder->get_widget<Gtk::Widget>("privacy_section"))
    , privateSwitch_(builder->get_widget<Gtk::Switch>("private_switch"))
    , trackersSwitch_(builder->get_widget<Gtk::Switch>("trackers_switch"))
    , mediaRow_(rows::widget(builder, "media_row"))
    , advancedSection_(builder->get_widget<Gtk::Widget>("advanced_section"))
    , userAgentRow_(rows::widget(builder, "user_agent_row"))
{
    // The this-> is needed: inside its own initialiser the bare name type already means the new
    // variable.
    const auto& type = this->type();
    const bool web = type.kind == model::ServiceType::Kind::web;

    rows::setTitle(nameRow_, tr("Name"));
    gtk_widget_set_tooltip_text(nameRow_, tr("e.g. Teams \u2013 Contoso"));
    rows::setText(nameRow_, service_.name);

    rows::setTitle(typeRow_, tr("Type"));
    std::vector<std::string> variants;
    for (const auto& variant : type.variants)
        variants.push_back(variant.label);
    guint chosen = 0;
    // variant() must return a pointer into type.variants, because the subtraction turns it into a
    // position: the third entry gives 2. With no match the row stays at the first.
    if (const auto* variant = type.variant(service_.variantID))
        chosen = static_cast<guint>(variant - type.variants.data());
    rows::setChoices(typeRow_, variants, chosen);
    // With fewer than two variants there is nothing to choose, so the row is hidden.
    gtk_widget_set_visible(typeRow_, type.variants.size() >= 2);

    rows::setTitle(tenantRow_, tr("Tenant (optional)"));
    gtk_widget_set_tooltip_text(tenantRow_, tr("contoso.onmicrosoft.com or tenant ID"));
    rows::setText(tenantRow_, service_.tenant.value_or(""));
    rows::setText(addressRow_, service_.customURL.value_or(""));
    gtk_widget_set_visible(addressRow_, web);
    rows::setTitle(warningRow_, tr("Not encrypted: everything you send can be read on the way."));

    const std::string hint = ServiceFields::hint(type);
    hint_->set_text(hint);
    hint_->set_visible(!hint.empty());

    // mailFields_ stays null for web types; password() and acceptable() rely on that to tell the
    // kinds apart.
    if (!web) {
        mailFields_ = MailAccountFields::create(service_, isNew_, [this] { edited(); });
        mailSlot_->append(*mailFields_);
    }
    mailSlot_->set_visible(!web);

    titleSwitchRow(builder, "notify_row", *notifySwitch_, tr("Show notifications"));
    // Stored the other way round: a muted service shows the switch off, and the handler below
    // inverts it again.
    notifySwitch_->set_active(!service_.isMuted);
    rows::setTitle(previewRow_, tr("Notifications show"));
    rows::setChoices(previewRow_,
        { tr("Sender and message"), tr("Sender only"), tr("Nothing, only \u201cNew message\u201d") },
        indexIn(kPreviews, service_.notificationPreview));
    titleSwitchRow(builder, "badge_row", *badgeSwitch_, tr("Unread badge"));
    badgeSwitch_->set_active(service_.showsBadge);

    privacySection_->set_visible(web);
    titleSwitchRow(builder, "private_row", *privateSwitch_, tr("Private session"));
    privateSwitch_->set_active(service_.isEphemeral);
    titleSwitchRow(builder, "trackers_row", *trackersSwitch_, tr("Block trackers"));
    trackersSwitch_->set_active(service_.blocksTrackers);
    rows::setTitle(mediaRow_, tr("Camera and microphone"));
    rows::setChoices(mediaRow_, { tr("Ask every time"), tr("Allow"), tr("Never") },
        indexIn(kMediaPolicies, service_.mediaPolicy));

    advancedSection_->set_visible(web);
    rows::setTitle(userAgentRow_, tr("User agent"));
    // What an empty field sends: the same Safari-on-a-Mac agent on every system, which services accept
    // from WebKit.
    gchar* defaultAgent = g_strdup_printf(
        tr("Leave empty for the default, the user agent of Safari on a Mac: %s"), web::kDefaultUserAgent);
    gtk_widget_set_tooltip_text(userAgentRow_, defaultAgent);
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(userAgentRow_), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, defaultAgent, -1);
    // GTK has taken its own copies for the tooltip and the description, so the formatted string
    // can be released.
    g_free(defaultAgent);
    rows::setText(userAgentRow_, service_.userAgent.value_or(""));
    // Checked once at the start, since the handler runs only on edits; a stored agent that fails
    // keeps a web service from being acceptable until the text is changed.
    userAgentAcceptable_ = service_forms::isAcceptableUserAgent(rows::text(userAgentRow_));

    // Called directly and not through edited(), so that building the form does not emit changed_.
    showVariantRows();

    // Handlers are connected only after every row has its first value, so that filling the rows is
    // not taken for an edit.
    rows::onTextChanged(nameRow_, [this] {
        service_.name = rows::text(nameRow_);
        edited();
    });
    rows::onSelected(typeRow_, [this] { variantPicked(); });
    rows::onTextChanged(tenantRow_, [this] {
        service_.tenant = rows::text(tenantRow_);
        edited();
    });
    rows::onTextChanged(addressRow_, [this] {
        service_.customURL = rows::text(addressRow_);
        edited();
    });
    rows::onActive(*notifySwitch_, [this] {
        service_.isMuted = !notifySwitch_->get_active();
        edited();
    });
    rows::onSelected(previewRow_, [this] {
        // GTK reports no selection as the largest guint, which fails this bound, so the stored
        // value is kept and no change is announced.
        if (const guint at = rows::selected(previewRow_); at < std::size(kPreviews)) {
            service_.notificationPreview = kPreviews[at];
            edited();
        }
    });
    rows::onActive(*badgeSwitch_, [this] {
        service_.showsBadge = badgeSwitch_->get_active();
        edited();
    });
    rows::onActive(*privateSwitch_, [this] {
        service_.isEphemeral = privateSwitch_->get_active();
        edited();
    });
    rows::onActive(*trackersSwitch_, [this] {
        service_.blocksTrackers = trackersSwitch_->get_active();
        edited();
    });
    rows::onSelected(mediaRow_, [this] {
        if (const guint at = rows::selected(mediaRow_); at < std::size(kMediaPolicies)) {
            service_.mediaPolicy = kMediaPolicies[at];
            edited();
        }
    });
    rows::onTextChanged(userAgentRow_, [this] {
        const std::string text = rows::text(userAgentRow_);
        // A line break or another control character would break the request header: refused, and the
        // stored value stays as it was until the text is acceptable again.
        userAgentAcceptable_ = service_forms::isAcceptableUserAgent(text);
        rows::markInvalid(userAgentRow_, !userAgentAcceptable_);
        if (userAgentAcceptable_)
            service_.userAgent = service_forms::storedUserAgent(text);
        // Also runs for refused text: service_ is unchanged then, but acceptable() now answers
        // differently and listeners need to ask again.
        edited();
    });
}

ServiceFields::~ServiceFields() = default;

// Returns a reference, so the empty answer for a web service must be a static string that outlives
// the call.
const std::string& ServiceFields::password() const
{
    static const std::string none;
    return mailFields_ ? mailFields_->password() : none;
}

// canSave() judges the service as a whole first, then comes the check for its kind: the ports for
// mail, the user agent for web. The user agent's state is not consulted for mail, where its row is
// hidden.
bool ServiceFields::acceptable() const
{
    if (!service_forms::canSave(service_, password(), isNew_))
        return false;
    if (mailFields_)
        return mailFields_->portsAcceptable();
    return userAgentAcceptable_;
}

// The rows are refreshed before the signal, so listeners find the form already up to date. Any
// edit may matter here, as the address decides the warning and the variant decides the tenant row.
void ServiceFields::edited()
{
    showVariantRows();
    changed_.emit();
}

void ServiceFields::variantPicked()
{
    const auto& type = this->type();
    const guint at = rows::selected(typeRow_);
    if (at >= type.variants.size())
        return;
    // Nothing is written until the user picks: an unset variant means the first.
    if (type.variant(service_.variantID) == &type.variants[at])
        return;
    // The id is stored, not the position, so the choice does not depend on the order of the list.
    service_.variantID = type.variants[at].id;
    edited();
}

// With no matching variant the tenant row is hidden and the address is titled as required. A
// variant with its own url makes the address optional. Hiding the tenant row does not clear
// service_.tenant, so text typed earlier is there again when a variant with a tenant is picked.
void ServiceFields::showVariantRows()
{
    const auto& type = this->type();
    const auto* variant = type.variant(service_.variantID);
    gtk_widget_set_visible(tenantRow_, variant && variant->tenantParameter.has_value());
    const bool ownAddressOptional = variant && variant->url.has_value();
    rows::setTitle(addressRow_, ownAddressOptional ? tr("Own address (optional)") : tr("Address"));
    gtk_widget_set_tooltip_text(
        addressRow_, ownAddressOptional ? tr("replaces the standard address") : "https://chat.example.org");
    gtk_widget_set_visible(warningRow_, service_forms::showsPlainHttpWarning(service_));
}

// Ids must match exactly. Types not named here fall back to their catalogue summary, and if that
// is empty the constructor hides the label.
std::string ServiceFields::hint(const model::ServiceType& type)
{
    const std::string& id = type.id;
    if (id == "teams" || id == "outlook" || id == "outlookCalendar")
        return tr("Add the service once per tenant or account. Each copy has its own cookies, so you stay "
                  "signed in to all of them at once.");
    if (id == "whatsapp")
        return tr("Open WhatsApp on your phone \u2192 Linked devices to scan the code.");
    if (id == "gmail" || id == "googleCalendar")
        return tr("If Google says the browser is not secure, try again in a moment; sign-in runs in the "
                  "WebKit engine with Safari\u2019s user agent.");
    if (id == "matrix")
        return tr("On app.element.io, choose Edit next to the homeserver to sign in to your own server, or "
                  "enter the address of your own Element or Cinny.");
    if (id == "irc")
        return tr("A public web client forgets you when the window closes. Your own The Lounge stays "
                  "connected.");
    return type.summary;
}

} // namespace trellisbay::ui
