#include "ui/service_row.h"

#include <string>

#include "model/service_type.h"
#include "ui/service_icon.h"
#include "ui/symbol_icons.h"
#include "ui/unread_badge.h"
#include "ui/view_template.h"

namespace trellisbay::ui {

namespace {

constexpr int kIconSize = 26;

void setIcon(Gtk::Image& image, std::string_view symbol)
{
    image.set_from_icon_name(std::string(iconForSymbol(symbol)));
}

// The camera or microphone mark: hidden without capture, red while the device is live.
void showCapture(Gtk::Image& image, CaptureState state, const char* activeSymbol, const char* mutedSymbol)
{
    image.set_visible(state != CaptureState::none);
    if (state == CaptureState::none)
        return;
    setIcon(image, state == CaptureState::active ? activeSymbol : mutedSymbol);
}

const model::ServiceType& typeOf(const std::string& typeID)
{
    const auto* type = model::ServiceType::find(typeID);
    return type ? *type : model::ServiceType::custom();
}

} // namespace

ServiceRow* ServiceRow::create()
{
    return buildView<ServiceRow>("/de/pellworth/trellisbay/ui/service_row.ui", "service_row");
}

ServiceRow::ServiceRow(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Box(box)
    , iconSlot_(builder->get_widget<Gtk::Box>("icon_slot"))
    , name_(builder->get_widget<Gtk::Label>("name"))
    , state_(builder->get_widget<Gtk::Label>("state"))
    , capture_(builder->get_widget<Gtk::Box>("capture"))
    , camera_(builder->get_widget<Gtk::Image>("camera"))
    , microphone_(builder->get_widget<Gtk::Image>("microphone"))
    , muted_(builder->get_widget<Gtk::Image>("muted"))
    , private_(builder->get_widget<Gtk::Image>("private"))
    , badgeSlot_(builder->get_widget<Gtk::Box>("badge_slot"))
{
    icon_ = ServiceIcon::create(model::ServiceType::custom(), kIconSize);
    iconSlot_->append(*icon_);
    badge_ = UnreadBadge::create();
    badgeSlot_->append(*badge_);
    setIcon(*muted_, "bell.slash");
    setIcon(*private_, "eye.slash");
}

ServiceRow::~ServiceRow()
{
    itemChanged_.disconnect();
}

void ServiceRow::bind(const Glib::RefPtr<SidebarItem>& item)
{
    itemChanged_.disconnect();
    item_ = item;
    if (!item_)
        return;
    itemChanged_ = item_->signalChanged().connect(sigc::mem_fun(*this, &ServiceRow::refresh));
    refresh();
}

void ServiceRow::unbind()
{
    itemChanged_.disconnect();
    item_.reset();
}

void ServiceRow::refresh()
{
    const auto& state = item_->service();
    icon_->show(typeOf(state.typeID), kIconSize, state.dimmed);
    // Names and states are the user's text: the labels never parse markup or mnemonics.
    name_->set_text(state.name);
    state_->set_visible(state.stateLabel.has_value());
    state_->set_text(state.stateLabel.value_or(""));

    const bool inCall = state.camera != CaptureState::none || state.microphone != CaptureState::none;
    capture_->set_visible(inCall);
    showCapture(*camera_, state.camera, "video.fill", "video.slash.fill");
    showCapture(*microphone_, state.microphone, "mic.fill", "mic.slash.fill");
    // Red while either device is live: then every mark shown is a call in progress.
    const bool live = state.camera == CaptureState::active || state.microphone == CaptureState::active;
    for (Gtk::Image* image : { camera_, microphone_ }) {
        if (live) {
            image->add_css_class("capture-active");
            image->remove_css_class("service-row-secondary");
        } else {
            image->remove_css_class("capture-active");
            image->add_css_class("service-row-secondary");
        }
    }

    muted_->set_visible(state.muted);
    private_->set_visible(state.privateSession);
    badge_->show(state.unread, state.badgeMuted);
    // The list row around the view reads the item's name ("Mail, 3 unread"); a name here as well would
    // be read a second time.
}

} // namespace trellisbay::ui
